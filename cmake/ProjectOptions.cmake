# Three INTERFACE targets that every target of the project links.
#
# quendrix::arithmetic pins the floating-point arithmetic: the checksum is a
# bit-exact fingerprint of the loop, so the compiler may neither fuse a
# multiply and an add into an FMA (GCC does so by default whenever the target
# has FMA, for example with -march=native; Clang does so within an
# expression) nor reassociate or otherwise relax IEEE semantics.
# -ffp-contract=off forbids the first; the second is the default as long as
# nothing adds -ffast-math or -Ofast, which the check below refuses.
#
# quendrix::warnings carries the warning set. QUENDRIX_WARNINGS_AS_ERRORS
# (set by the CI presets) turns them into errors.
#
# quendrix::sanitizers instruments the build with AddressSanitizer and
# UndefinedBehaviorSanitizer when QUENDRIX_SANITIZE is on (the ci-sanitize
# preset); it is empty otherwise.

add_library(quendrix_arithmetic INTERFACE)
add_library(quendrix::arithmetic ALIAS quendrix_arithmetic)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(quendrix_arithmetic INTERFACE -ffp-contract=off)
else()
  message(FATAL_ERROR
    "Unsupported compiler ${CMAKE_CXX_COMPILER_ID}: the arithmetic is pinned "
    "for GCC and Clang only")
endif()

foreach(flags_var IN ITEMS CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE
                           CMAKE_CXX_FLAGS_DEBUG CMAKE_CXX_FLAGS_RELWITHDEBINFO)
  if("${${flags_var}}" MATCHES "-ffast-math|-Ofast|-funsafe-math-optimizations|-ffp-contract=fast")
    message(FATAL_ERROR
      "${flags_var} contains a flag that relaxes IEEE arithmetic "
      "(${CMAKE_MATCH_0}); the checksum would no longer be exact")
  endif()
endforeach()

add_library(quendrix_warnings INTERFACE)
add_library(quendrix::warnings ALIAS quendrix_warnings)

option(QUENDRIX_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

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

add_library(quendrix_sanitizers INTERFACE)
add_library(quendrix::sanitizers ALIAS quendrix_sanitizers)

option(QUENDRIX_SANITIZE
  "Instrument every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(QUENDRIX_SANITIZE)
  # -fno-sanitize-recover=all: every report ends the process with a failure
  # status, so a test that triggers one fails instead of printing and going
  # on. The frame pointers give the reports whole stacks.
  set(quendrix_sanitizer_flags
    -fsanitize=address,undefined
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_compile_options(quendrix_sanitizers INTERFACE ${quendrix_sanitizer_flags})
  target_link_options(quendrix_sanitizers INTERFACE ${quendrix_sanitizer_flags})
  # AddressSanitizer cannot see an index that stays inside its object (past
  # the end of a std::array member into the next field); the standard
  # library's own checks of operator[] can.
  target_compile_definitions(quendrix_sanitizers INTERFACE _GLIBCXX_ASSERTIONS)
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
