# What both MinGW-w64 cross toolchains (GCC and Clang) share; each toolchain
# file names its compilers, then includes this one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_RC_COMPILER ${QUENDRIX_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the target's tree only; build
# tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine with its own prefix in the build tree, so a test run neither uses
# nor changes the user's ~/.wine. The GoogleTest programs run through the
# same script with --retry-silent-start (cmake/wine-run.sh says why); the
# tests of the programs' standard streams run without it.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH quendrix_cmake_dir)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${quendrix_cmake_dir}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
  set(QUENDRIX_TEST_EMULATOR ${quendrix_cmake_dir}/wine-run.sh --retry-silent-start ${CMAKE_BINARY_DIR}/wineprefix)
endif()
