// The build's version and configuration, as the build system passed them.
#include "profile/build_info.hpp"

#ifndef QUENDRIX_VERSION
#error "the build defines QUENDRIX_VERSION"
#endif
#ifndef QUENDRIX_BUILD_TYPE
#error "the build defines QUENDRIX_BUILD_TYPE"
#endif

namespace quendrix {

BuildInfo build_info() {
  BuildInfo info;
  info.version = QUENDRIX_VERSION;
  info.build_type = QUENDRIX_BUILD_TYPE;
  // GCC and Clang define __OPTIMIZE__ at -O1 and above; a build type names
  // what was asked for, this what the compiler did.
#if defined(__OPTIMIZE__)
  info.optimized = true;
#else
  info.optimized = false;
#endif
  return info;
}

}  // namespace quendrix
