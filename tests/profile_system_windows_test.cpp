// What the profile asks of Windows about the CPUs, checked against the
// system's own calls, with the process's affinity narrowed as `start
// /affinity` (or Wine under taskset) narrows it: the machine's CPUs are
// still all of them, numbered as --cpu names them, and a pin outside the
// affinity fails with a line that names the CPUs it may use.
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "profile/measure/platform.hpp"
#include "profile/measure/runs.hpp"

namespace quendrix {
namespace {

// The process's affinity narrowed to one CPU while it lives, then restored.
class OneCpuAffinity {
 public:
  explicit OneCpuAffinity(unsigned cpu) {
    DWORD_PTR system = 0;
    ok_ = ::GetProcessAffinityMask(::GetCurrentProcess(), &saved_, &system) != 0 &&
          ::SetProcessAffinityMask(::GetCurrentProcess(), static_cast<DWORD_PTR>(1) << cpu) != 0;
  }
  ~OneCpuAffinity() {
    if (ok_) {
      ::SetProcessAffinityMask(::GetCurrentProcess(), saved_);
    }
  }
  OneCpuAffinity(const OneCpuAffinity&) = delete;
  OneCpuAffinity& operator=(const OneCpuAffinity&) = delete;
  OneCpuAffinity(OneCpuAffinity&&) = delete;
  OneCpuAffinity& operator=(OneCpuAffinity&&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  DWORD_PTR saved_ = 0;
  bool ok_ = false;
};

TEST(WindowsCpus, TheMachinesCpusAreAllOfThemWhateverTheAffinity) {
  const std::vector<unsigned> allowed = allowed_cpus();
  ASSERT_FALSE(allowed.empty());
  if (allowed.back() == 0) {
    GTEST_SKIP() << "the process may run on CPU 0 alone: no CPU above it to narrow the affinity to";
  }
  const unsigned highest = allowed.back();
  const OneCpuAffinity narrowed(highest);
  ASSERT_TRUE(narrowed.ok());
  EXPECT_EQ(allowed_cpus(), std::vector<unsigned>{highest});
  // --cpu accepts 0 to the count less one: the CPU the process may run on
  // is among them.
  EXPECT_GT(machine_cpu_count(), highest);
  // Windows pins a thread only within its process's affinity.
  const std::string failure = pin_failure_text(0, pin_thread_to_cpu(0));
  EXPECT_NE(failure.find("; the process may run only on CPUs " + std::to_string(highest) + " ("),
            std::string::npos)
      << failure;
  EXPECT_EQ(pin_failure_text(highest, pin_thread_to_cpu(highest)), "");
}

}  // namespace
}  // namespace quendrix
