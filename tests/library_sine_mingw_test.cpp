// With MinGW-w64 the programs' calls of sin reach the C runtime's sin, that
// of ucrtbase.dll, and not the static math library's x87 replacement: every
// call of the benchmark's loop, of the profile's steps and of its bound goes
// through the forwarder to a function that lies in ucrtbase.dll.
#include <array>
#include <cstdint>
#include <cwctype>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "bench/library_sine.hpp"
#include "bench/library_sine_mingw.hpp"
#include "bench/run.hpp"
#include "model/control_loop.hpp"
#include "profile/measure/runs.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

// The file name, in lower case, of the module that holds `function`; empty
// if no module does.
std::wstring module_of(SineFunction function) {
  HMODULE module = nullptr;
  // With this flag the "name" is an address in the module.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the address of the code
  const auto* const address = reinterpret_cast<LPCWSTR>(function);
  if (::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, address,
          &module) == 0) {
    return L"";
  }
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = ::GetModuleFileNameW(module, path.data(), MAX_PATH);
  std::wstring name(path.data(), length);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  for (wchar_t& c : name) {
    c = static_cast<wchar_t>(std::towlower(c));
  }
  return name;
}

SineFunction forward_to = nullptr;
std::uint64_t sine_calls = 0;

double counting_sine(double x) {
  ++sine_calls;
  return forward_to(x);
}

// While it lives, counts the calls that reach the function behind the
// forwarder, runtime().
class SineCallCounter {
 public:
  SineCallCounter() : runtime_(start_counting()) {}
  ~SineCallCounter() { exchange_library_sine(runtime_); }
  SineCallCounter(const SineCallCounter&) = delete;
  SineCallCounter& operator=(const SineCallCounter&) = delete;
  SineCallCounter(SineCallCounter&&) = delete;
  SineCallCounter& operator=(SineCallCounter&&) = delete;

  [[nodiscard]] SineFunction runtime() const { return runtime_; }

 private:
  static SineFunction start_counting() {
    prepare_library_sine();
    forward_to = exchange_library_sine(counting_sine);
    sine_calls = 0;
    return forward_to;
  }

  SineFunction runtime_;
};

TEST(LibrarySine, EveryCallOfTheBenchmarkReachesTheSineOfUcrtbase) {
  SineCallCounter counter;
  const BenchmarkResults results = run_benchmark();
  EXPECT_EQ(sine_calls, SENSOR_COUNT * (WARMUP_ITERATIONS + MEASURED_ITERATIONS));
  EXPECT_EQ(module_of(counter.runtime()), L"ucrtbase.dll");
  // The very function the DLL exports as sin.
  EXPECT_EQ(counter.runtime(), look_up_system_sine("ucrtbase.dll").function);
  EXPECT_GT(results.checksum, 0.0);
}

TEST(LibrarySine, EveryCallOfTheProfilesStepsAndBoundReachesIt) {
  SineCallCounter counter;
  RunOptions options;
  options.repetitions = 2;
  options.warmup = 50;
  options.iterations = 300;
  LiveProgress progress;
  static_cast<void>(run_profile(options, ProfileSetup{}, progress));
  // Two runs of 50 + 300 steps, each with 30 sets of the bound.
  EXPECT_EQ(sine_calls, SENSOR_COUNT * 2 * (50 + 300 + 30));
  EXPECT_EQ(module_of(counter.runtime()), L"ucrtbase.dll");
}

TEST(LibrarySine, LooksUpTheSystemsDlls) {
  const SineLookup ucrtbase = look_up_system_sine("ucrtbase.dll");
  ASSERT_NE(ucrtbase.function, nullptr) << ucrtbase.failure;
  EXPECT_EQ(module_of(ucrtbase.function), L"ucrtbase.dll");
  const SineLookup msvcrt = look_up_system_sine("msvcrt.dll");
  ASSERT_NE(msvcrt.function, nullptr) << msvcrt.failure;
  EXPECT_EQ(module_of(msvcrt.function), L"msvcrt.dll");
  // ERROR_MOD_NOT_FOUND, with the system's text.
  const SineLookup missing = look_up_system_sine("quendrix-no-such-runtime.dll");
  EXPECT_EQ(missing.function, nullptr);
  EXPECT_NE(missing.failure.find("(os error 126)"), std::string::npos) << missing.failure;
  // A DLL without sin: ERROR_PROC_NOT_FOUND.
  const SineLookup kernel32 = look_up_system_sine("kernel32.dll");
  EXPECT_EQ(kernel32.function, nullptr);
  EXPECT_NE(kernel32.failure.find("(os error 127)"), std::string::npos) << kernel32.failure;
}

double fake_sine(double x) { return x; }

TEST(FindRuntimeSine, TakesUcrtbaseFirstThenMsvcrtAndFailsNamingBoth) {
  const struct {
    const char* name;
    SineLookupFunction lookup;
    const char* module;  // null: RunFailure with `failure`
    const char* failure;
  } cases[] = {
      {"both",
       [](const char*) {
         return SineLookup{fake_sine, {}};
       },
       "ucrtbase.dll", nullptr},
      {"msvcrt only",
       [](const char* module) {
         return std::string(module) == "msvcrt.dll" ? SineLookup{fake_sine, {}} : SineLookup{nullptr, "gone"};
       },
       "msvcrt.dll", nullptr},
      {"neither",
       [](const char* module) {
         return SineLookup{nullptr, std::string(module) == "msvcrt.dll" ? "no sin (os error 127)"
                                                                        : "not found (os error 126)"};
       },
       nullptr,
       "the C runtime's sin cannot be found: ucrtbase.dll: not found (os error 126); "
       "msvcrt.dll: no sin (os error 127)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.module != nullptr) {
      const FoundSine found = find_runtime_sine(c.lookup);
      EXPECT_EQ(found.function, fake_sine);
      EXPECT_STREQ(found.module, c.module);
    } else {
      try {
        static_cast<void>(find_runtime_sine(c.lookup));
        ADD_FAILURE() << "no RunFailure";
      } catch (const RunFailure& failure) {
        EXPECT_STREQ(failure.what(), c.failure);
      }
    }
  }
}

}  // namespace
}  // namespace quendrix
