// What the build of quendrix-profile was: its version and configuration.
#pragma once

#include <string>

namespace quendrix {

struct BuildInfo {
  std::string version;     // the project's version, "1.0.0"
  std::string build_type;  // the configuration ("Release", "Debug", ...), or empty
  bool optimized = true;   // whether the compiler optimised this build
};

BuildInfo build_info();

}  // namespace quendrix
