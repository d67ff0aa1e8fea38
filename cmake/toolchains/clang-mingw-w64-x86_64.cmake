# Cross build for 64-bit Windows with Clang (Debian: clang) on the MinGW-w64
# headers and libraries: the C runtime of mingw-w64-x86-64-dev and the C++
# library of the MinGW-w64 GCC (g++-mingw-w64-x86-64, posix thread model, as
# in mingw-w64-x86_64.cmake), linked by LLVM's lld (Debian: lld). The
# programs and tests run under Wine, as with GCC.
set(QUENDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${QUENDRIX_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${QUENDRIX_MINGW_TRIPLE})

# Clang finds the MinGW-w64 C headers and libraries by itself, but not the
# C++ library in Debian's versioned GCC directory (.../12-posix), so the GCC
# of the posix thread model is asked for its C++ header directories and for
# the directory of its libraries.
set(quendrix_mingw_gxx ${QUENDRIX_MINGW_TRIPLE}-g++-posix)
execute_process(
  COMMAND ${quendrix_mingw_gxx} -print-libgcc-file-name
  OUTPUT_VARIABLE quendrix_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE quendrix_status)
if(NOT quendrix_status EQUAL 0 OR NOT EXISTS "${quendrix_libgcc}")
  message(FATAL_ERROR
    "Clang for MinGW-w64 needs the C++ library of ${quendrix_mingw_gxx} "
    "(Debian: g++-mingw-w64-x86-64)")
endif()
cmake_path(GET quendrix_libgcc PARENT_PATH quendrix_gcc_library_dir)
execute_process(
  COMMAND ${quendrix_mingw_gxx} -x c++ -E -v -
  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE quendrix_search)
string(REGEX MATCHALL "\n [^\n]*/c\\+\\+[^\n]*" quendrix_cxx_dirs "${quendrix_search}")

set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES)
foreach(dir IN LISTS quendrix_cxx_dirs)
  string(STRIP "${dir}" dir)
  cmake_path(NORMAL_PATH dir)
  list(APPEND CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${dir})
endforeach()

# -femulated-tls: the C++ library was built by GCC, which keeps thread-local
# variables in emulated TLS on this target; its headers declare some of them.
# -pthread links winpthreads, on which that library's threads are built.
# lld rather than the binutils' ld, which warns about every type name that
# Clang's objects and GCC's library both define with different padding.
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${quendrix_gcc_library_dir} -pthread")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
