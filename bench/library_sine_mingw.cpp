// The sine with MinGW-w64 (GCC and Clang): the C runtime's sin, found at run
// time, in place of the static math library's.
//
// MinGW-w64's static math library defines sin itself, with the x87 fsin
// instruction; under Wine here it costs several times what the C runtime's
// does, so a step would measure that library and not the platform. This
// file defines sin in the program: the link resolves every call of sin to
// this definition before it reaches the library. It is a forwarder through a
// pointer that prepare_library_sine sets, before the first step, to the sin
// of ucrtbase.dll (or, failing that, of msvcrt.dll). The forwarder compiles
// to one indirect jump through the pointer: the same instruction through
// which a call reaches a function imported from a DLL. (Importing sin from
// ucrtbase.dll would do as well where it exists, but this runtime is
// msvcrt.dll's, and a program whose import is missing does not start at all;
// found at run time, a missing sine is a diagnostic and a failure status.)
#include "bench/library_sine_mingw.hpp"

#include <cstdlib>
#include <string>
#include <utility>

#include <windows.h>

#include "bench/library_sine.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {
namespace {

double prepare_and_call(double x);

// The function the calls of sin reach. Until prepare_library_sine has run,
// one that runs it first, for code that calls the model without the run
// (the tests, the independent evaluation).
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the forwarder's pointer
SineFunction active_sine = prepare_and_call;

double prepare_and_call(double x) {
  try {
    prepare_library_sine();
  } catch (const RunFailure& failure) {
    // Nothing on this path can take an exception: end as the run would.
    write_diagnostic(failure.text());
    write_diagnostic("\n");
    std::_Exit(RUN_FAILURE_STATUS);
  }
  return active_sine(x);
}

}  // namespace

FoundSine find_runtime_sine(SineLookupFunction lookup) {
  std::string failures;
  for (const char* module : SINE_MODULES) {
    const SineLookup found = lookup(module);
    if (found.function != nullptr) {
      return FoundSine{found.function, module};
    }
    failures += failures.empty() ? "" : "; ";
    failures += module;
    failures += ": ";
    failures += found.failure;
  }
  throw RunFailure({"the C runtime's sin cannot be found: ", failures});
}

SineLookup look_up_system_sine(const char* module) {
  // Never freed: the program calls into it until it ends.
  const HMODULE handle = ::LoadLibraryExA(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle == nullptr) {
    return SineLookup{nullptr, std::string(last_os_error_text().view())};
  }
  const FARPROC address = ::GetProcAddress(handle, "sin");
  if (address == nullptr) {
    return SineLookup{nullptr, std::string(last_os_error_text().view())};
  }
  // GetProcAddress returns every function as one type; this one is sin.
  // Through void (*)(), which converts to any function type without a
  // warning about the mismatch.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the type GetProcAddress cannot give
  return SineLookup{reinterpret_cast<SineFunction>(reinterpret_cast<void (*)()>(address)), {}};
}

void prepare_library_sine() {
  if (active_sine == prepare_and_call) {
    active_sine = find_runtime_sine(look_up_system_sine).function;
  }
}

SineFunction exchange_library_sine(SineFunction sine) noexcept { return std::exchange(active_sine, sine); }

}  // namespace quendrix

// The program's sin, in place of the static library's: a tail call through
// the pointer, one indirect jump.
extern "C" double sin(double x) { return quendrix::active_sine(x); }
