// The MinGW-w64 sine's parts that its test reaches: the DLLs it is looked up
// in, the lookup, and a way to observe the calls (library_sine_mingw.cpp).
#pragma once

#include <array>
#include <string>

namespace quendrix {

using SineFunction = double (*)(double);

// The C runtime DLLs whose sin the program calls, in order of preference:
// the Universal C Runtime, the one that a program built with Microsoft's
// compiler calls, part of every Windows 10 and 11 (and of Windows 7 and 8
// with its update); then the older msvcrt.dll, part of every Windows.
inline constexpr std::array<const char*, 2> SINE_MODULES = {"ucrtbase.dll", "msvcrt.dll"};

// What looking up sin in one DLL gave: the function, or the reason there is
// none (the system's error text).
struct SineLookup {
  SineFunction function = nullptr;
  std::string failure;
};

using SineLookupFunction = SineLookup (*)(const char* module);

struct FoundSine {
  SineFunction function = nullptr;
  const char* module = nullptr;  // one of SINE_MODULES
};

// The sin of the first of SINE_MODULES in which `lookup` finds one. Raises
// RunFailure, naming every DLL and why it gave none, if there is none.
FoundSine find_runtime_sine(SineLookupFunction lookup);

// Loads the DLL `module` from the system directory (never from the
// program's or the current directory) and looks up its sin.
SineLookup look_up_system_sine(const char* module);

// Makes `sine` the function that the program's calls of sin reach and
// returns the one before it, so that a test can observe the calls. Call
// prepare_library_sine first.
SineFunction exchange_library_sine(SineFunction sine) noexcept;

}  // namespace quendrix
