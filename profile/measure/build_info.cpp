// What the build baked in, as the build system passed it
// (cmake/Provenance.cmake).
#include <string>

#include "profile/measure/provenance.hpp"

#if !defined(QUENDRIX_VERSION) || !defined(QUENDRIX_BUILD_TYPE) || !defined(QUENDRIX_COMPILER) || \
    !defined(QUENDRIX_TARGET) || !defined(QUENDRIX_FLAGS)
#error "the build defines the build's provenance (cmake/Provenance.cmake)"
#endif

namespace quendrix {

BuildInfo build_info() {
  BuildInfo info;
  info.version = QUENDRIX_VERSION;
  info.commit = std::string(source_commit());
  info.compiler = QUENDRIX_COMPILER;
  info.target = QUENDRIX_TARGET;
  info.build_type = QUENDRIX_BUILD_TYPE;
  info.flags = QUENDRIX_FLAGS;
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
