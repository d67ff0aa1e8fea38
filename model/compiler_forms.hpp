// Which forms of the two compiler-dependent pieces of the model the build
// uses: the optimisation barrier (model/opaque_barrier.hpp) and the exact
// 128-bit integer (model/uint128.hpp). Decided here, once, for both.
//
// GCC and Clang (and clang-cl, which defines __GNUC__ only on request) take
// the GNU forms: an empty asm statement and unsigned __int128. Every other
// compiler, Microsoft's above all, has neither and takes the portable forms,
// written in standard C++. A build may ask for the portable forms with GCC or
// Clang too (the CMake option QUENDRIX_PORTABLE_FORMS defines the macro of
// the same name for every target that includes the model), so that the code
// Microsoft's compiler would compile is built and tested on Linux.
#pragma once

// A macro, not a constant: the headers choose with #if, since the GNU forms
// do not even parse elsewhere.
// NOLINTBEGIN(cppcoreguidelines-macro-usage)
#if defined(__GNUC__) && !defined(QUENDRIX_PORTABLE_FORMS)
#define QUENDRIX_GNU_FORMS 1
#else
#define QUENDRIX_GNU_FORMS 0
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)
