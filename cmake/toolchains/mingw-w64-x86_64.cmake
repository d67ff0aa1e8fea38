# Cross build for 64-bit Windows with the MinGW-w64 GCC toolchain
# (Debian: g++-mingw-w64-x86-64). The programs and tests run under Wine
# through cmake/wine-run.sh, so ctest runs the Windows suite here.

# The compilers of the posix thread model: GoogleTest on Windows needs
# std::mutex, which the runtime of the win32 thread model (Debian's default
# x86_64-w64-mingw32-g++) does not have. The program itself starts no thread.
set(QUENDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENDRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENDRIX_MINGW_TRIPLE}-g++-posix)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
