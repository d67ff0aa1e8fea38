# Cross build for 64-bit Windows with the MinGW-w64 GCC toolchain
# (Debian: g++-mingw-w64-x86-64). The programs and tests run under Wine
# through cmake/wine-run.sh, so ctest runs the Windows suite here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers of the posix thread model: GoogleTest on Windows needs
# std::mutex, which the runtime of the win32 thread model (Debian's default
# x86_64-w64-mingw32-g++) does not have. The program itself starts no thread.
set(QUENDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENDRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENDRIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENDRIX_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the target's tree only; build
# tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine with its own prefix in the build tree, so a test run neither uses
# nor changes the user's ~/.wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH quendrix_cmake_dir)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${quendrix_cmake_dir}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()
