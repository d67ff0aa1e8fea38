# nlohmann/json (header-only; Debian: nlohmann-json3-dev) for the profile's
# result files and the tests that read them; quendrix-bench does without.
#
# A native build takes the package's own CMake configuration. A cross build
# cannot: the package is the build machine's, outside the target's find
# root, and putting the build machine's /usr/include on the cross compiler's
# path would shadow the target's own C and C++ headers with the host's. So
# there the package's headers alone are copied into the build tree, and an
# imported target of the package's name points at that copy.
set(QUENDRIX_NLOHMANN_JSON_MIN_VERSION 3.10)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json ${QUENDRIX_NLOHMANN_JSON_MIN_VERSION} REQUIRED)
  return()
endif()

find_path(QUENDRIX_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The build machine's directory holding nlohmann/json.hpp, copied for the cross build")
if(NOT QUENDRIX_NLOHMANN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR
    "nlohmann/json.hpp not found: install nlohmann/json (Debian: apt-get install "
    "nlohmann-json3-dev) or set QUENDRIX_NLOHMANN_JSON_INCLUDE_DIR")
endif()

set(quendrix_json_copy ${CMAKE_BINARY_DIR}/nlohmann-json/include)
file(COPY ${QUENDRIX_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${quendrix_json_copy})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${quendrix_json_copy})
