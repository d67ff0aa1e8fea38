# Three INTERFACE targets that every target of the project links.
#
# quendrix::arithmetic pins the floating-point arithmetic: the checksum is a
# bit-exact fingerprint of the loop, so the compiler may neither fuse a
# multiply and an add into an FMA (GCC does so by default whenever the target
# has FMA, for example with -march=native; Clang does so within an
# expression) nor reassociate or otherwise relax IEEE semantics.
# -ffp-contract=off forbids the first; the second is the default as long as
# nothing adds -ffast-math or -Ofast, which the check below refuses. With
# Microsoft's compiler /fp:precise does both (since Visual Studio 2022 it
# contracts nothing unless /fp:contract is given, which the check refuses
# with /fp:fast).
#
# quendrix::warnings carries the warning set. QUENDRIX_WARNINGS_AS_ERRORS
# (set by the CI presets) turns them into errors.
#
# quendrix::sanitizers instruments the build with AddressSanitizer and
# UndefinedBehaviorSanitizer when QUENDRIX_SANITIZE is on (the ci-sanitize
# preset), and for libFuzzer too when QUENDRIX_FUZZ is (the ci-fuzz preset);
# it is empty otherwise.
#
# QUENDRIX_PORTABLE_FORMS builds the standard-C++ forms of the optimisation
# barrier and of the 128-bit integer, which every compiler without the GNU
# forms uses (model/compiler_forms.hpp), with GCC or Clang as well.

option(QUENDRIX_PORTABLE_FORMS
  "Use the standard-C++ barrier and 128-bit integer, as Microsoft's compiler does" OFF)

# Microsoft's compiler and clang-cl take its options.
if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  set(QUENDRIX_MSVC_OPTIONS ON)
else()
  set(QUENDRIX_MSVC_OPTIONS OFF)
endif()

add_library(quendrix_arithmetic INTERFACE)
add_library(quendrix::arithmetic ALIAS quendrix_arithmetic)

if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19.30)
    message(FATAL_ERROR
      "Microsoft's compiler ${CMAKE_CXX_COMPILER_VERSION} may contract a*b+c into an FMA "
      "under /fp:precise; the arithmetic is pinned from Visual Studio 2022 (19.30) on")
  endif()
  target_compile_options(quendrix_arithmetic INTERFACE /fp:precise)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QUENDRIX_MSVC_OPTIONS)
  # clang-cl: /fp:precise alone lets Clang contract within an expression.
  target_compile_options(quendrix_arithmetic INTERFACE /fp:precise /clang:-ffp-contract=off)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(quendrix_arithmetic INTERFACE -ffp-contract=off)
else()
  message(FATAL_ERROR
    "Unsupported compiler ${CMAKE_CXX_COMPILER_ID}: the arithmetic is pinned "
    "for GCC, Clang and Microsoft's compiler only")
endif()

foreach(flags_var IN ITEMS CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE
                           CMAKE_CXX_FLAGS_DEBUG CMAKE_CXX_FLAGS_RELWITHDEBINFO)
  if("${${flags_var}}" MATCHES
     "-ffast-math|-Ofast|-funsafe-math-optimizations|-ffp-contract=fast|[-/]fp:fast|[-/]fp:contract")
    message(FATAL_ERROR
      "${flags_var} contains a flag that relaxes IEEE arithmetic "
      "(${CMAKE_MATCH_0}); the checksum would no longer be exact")
  endif()
endforeach()

add_library(quendrix_warnings INTERFACE)
add_library(quendrix::warnings ALIAS quendrix_warnings)

option(QUENDRIX_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

if(QUENDRIX_MSVC_OPTIONS)
  # /permissive-: standard conformance; /utf-8: the sources and the
  # program's strings are UTF-8 (the report's "µ").
  target_compile_options(quendrix_warnings INTERFACE
    /W4
    /permissive-
    /utf-8
    $<$<BOOL:${QUENDRIX_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(quendrix_warnings INTERFACE
    -Wall
    -Wextra
    -Wpedantic
    -Wconversion
    -Wsign-conversion
    -Wshadow
    -Wold-style-cast
    -Wcast-qual
    -Wdouble-promotion
    -Wnon-virtual-dtor
    $<$<BOOL:${QUENDRIX_WARNINGS_AS_ERRORS}>:-Werror>)
endif()

add_library(quendrix_sanitizers INTERFACE)
add_library(quendrix::sanitizers ALIAS quendrix_sanitizers)

option(QUENDRIX_SANITIZE
  "Instrument every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Instruments every target with the sanitizers of `-fsanitize=`${ARGV0}:
# -fno-sanitize-recover=all, so that every report ends the process with a
# failure status and a test that triggers one fails instead of printing and
# going on; frame pointers, which give the reports whole stacks; and the
# standard library's checks of operator[], since AddressSanitizer cannot see
# an index that stays inside its object (past the end of a std::array member
# into the next field).
function(quendrix_instrument sanitizers)
  set(flags -fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(quendrix_sanitizers INTERFACE ${flags})
  target_link_options(quendrix_sanitizers INTERFACE ${flags})
  target_compile_definitions(quendrix_sanitizers INTERFACE _GLIBCXX_ASSERTIONS)
endfunction()

if(QUENDRIX_SANITIZE AND QUENDRIX_MSVC_OPTIONS)
  message(FATAL_ERROR "QUENDRIX_SANITIZE is for GCC and Clang")
elseif(QUENDRIX_SANITIZE)
  quendrix_instrument(address,undefined)
endif()

# QUENDRIX_FUZZ builds the fuzz targets of fuzz/ (the ci-fuzz preset): every
# target is instrumented for libFuzzer's coverage and with AddressSanitizer
# and UndefinedBehaviorSanitizer, so that the libraries the fuzzers call are
# seen; only Clang has libFuzzer.
option(QUENDRIX_FUZZ "Build the fuzz targets (Clang's libFuzzer, with the sanitizers)" OFF)

if(QUENDRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR QUENDRIX_MSVC_OPTIONS)
    message(FATAL_ERROR "QUENDRIX_FUZZ needs Clang, whose libFuzzer the fuzz targets use")
  endif()
  if(QUENDRIX_SANITIZE)
    message(FATAL_ERROR "QUENDRIX_FUZZ brings its own sanitizers: leave QUENDRIX_SANITIZE off")
  endif()
  quendrix_instrument(fuzzer-no-link,address,undefined)
endif()

# Shared settings of every project target: C++20 without extensions.
function(quendrix_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_link_libraries(${target} PRIVATE
    quendrix::arithmetic quendrix::warnings quendrix::sanitizers)
  # <windows.h> without the rarely used parts and without the min and max
  # macros that would break std::min and std::max.
  if(WIN32)
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
  # MinGW programs carry their C++ and GCC runtimes, so they need no DLL
  # beyond the system's.
  if(MINGW)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
