// What a Linux system tells the profile about itself, read from a prepared
// folder that stands for / (the readers take it as their root): the
// processor, the system's name and SMT for the provenance, the notes on a
// CPU, real-time throttling and the frequency governor. And what the
// profile asks of the system for the calling thread, checked against the
// system's own calls: its scheduling, its pinning, its CPU time, the clock
// and the periodic timer's sleep and slack.
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "bench/clock.hpp"
#include "profile/measure/platform.hpp"
#include "profile/measure/profile_clock.hpp"
#include "profile/measure/provenance.hpp"
#include "profile/measure/realtime.hpp"
#include "profile/measure/runs.hpp"
#include "profile/measure/timer.hpp"
#include "profile/results/notes.hpp"
#include "report/os_error.hpp"
#include "scratch_folder.hpp"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

// A folder that stands for /: the files written into it, nothing else.
class SystemFiles : public testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    root_ = path("root");
    fs::create_directory(root_);
  }

  // Writes `text` to `name` (an absolute path such as /proc/cpuinfo) under
  // the root; a null `text` leaves the file out.
  void put(const std::string& name, const char* text) const {
    if (text == nullptr) {
      return;
    }
    const fs::path file = root_ + name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Empties the root for the next case.
  void clear() const {
    fs::remove_all(root_);
    fs::create_directory(root_);
  }

  [[nodiscard]] const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// A case of the files the provenance reads, and what it tells of them.
struct ProvenanceFilesCase {
  const char* name = nullptr;
  const char* cpuinfo = nullptr;
  const char* os_release = nullptr;
  const char* smt_active = nullptr;
  const char* smt_control = nullptr;
  std::string cpu_model;
  std::string os;  // empty: the system's name from uname
  std::string smt;
};

TEST_F(SystemFiles, TheProcessorTheSystemsNameAndSmtForTheProvenance) {
  // (std::to_array: clang-tidy 14 takes a range-for over a plain array of
  // such cases for a decay to a pointer.)
  const auto cases = std::to_array<ProvenanceFilesCase>({
      {"the first model name, its blanks trimmed; SMT active",
       "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13 64-Core Processor  \n"
       "flags\t\t: fpu vme\n\nprocessor\t: 1\nmodel name\t: the second one\n",
       "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "1\n",
       "on\n", "AMD EPYC 7B13 64-Core Processor", "Debian GNU/Linux 12 (bookworm)", "on"},
      {"single quotes; SMT turned off", "model name : Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n",
       "PRETTY_NAME='Fedora Linux 39'\n", "0\n", "off\n", "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz",
       "Fedora Linux 39", "off"},
      {"no quotes; SMT forced off", "model name\t: ARMv8 Processor\n", "PRETTY_NAME=Alpine Linux v3.19\n",
       "0", "forceoff", "ARMv8 Processor", "Alpine Linux v3.19", "off"},
      {"a processor without SMT", "model name\t: x\n", "PRETTY_NAME=\"x\"\n", "0\n", "notsupported\n", "x",
       "x", "not supported"},
      {"a kernel without SMT control", "model name\t: x\n", "PRETTY_NAME=\"x\"\n", nullptr,
       "notimplemented\n", "x", "x", "not supported"},
      {"nothing told: no model name, no os-release, no SMT files", "processor\t: 0\n", nullptr, nullptr,
       nullptr, "unknown", "", "not reported"},
  });
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  const std::string system = static_cast<const char*>(names.sysname);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    put("/proc/cpuinfo", c.cpuinfo);
    put("/etc/os-release", c.os_release);
    put("/sys/devices/system/cpu/smt/active", c.smt_active);
    put("/sys/devices/system/cpu/smt/control", c.smt_control);
    const Provenance provenance = describe_run({}, system_facts(root()), 1, std::nullopt, std::nullopt, {});
    EXPECT_EQ(provenance.cpu_model, c.cpu_model);
    EXPECT_EQ(provenance.os, c.os.empty() ? system : c.os);
    EXPECT_EQ(provenance.smt, c.smt);
    // What uname and the C library tell, whatever the files say.
    EXPECT_EQ(provenance.kernel, system + " " + static_cast<const char*>(names.release));
    EXPECT_EQ(provenance.host, static_cast<const char*>(names.nodename));
#if defined(__GLIBC__)
    EXPECT_EQ(provenance.c_library, std::string("glibc ") + ::gnu_get_libc_version());
#endif
    // The load over 1, 5 and 15 minutes, each with two decimals.
    std::istringstream loads(provenance.load_average);
    std::vector<std::string> each{std::istream_iterator<std::string>(loads), {}};
    ASSERT_EQ(each.size(), 3U) << provenance.load_average;
    for (const std::string& load : each) {
      EXPECT_EQ(load.find_first_not_of("0123456789."), std::string::npos) << load;
      EXPECT_EQ(load.find('.'), load.size() - 3) << load;
    }
    EXPECT_EQ(provenance.load_average, each[0] + " " + each[1] + " " + each[2]);
  }
}

TEST_F(SystemFiles, TheNotesOnACpu) {
  const struct {
    const char* name = nullptr;
    const char* isolated = nullptr;
    const char* nohz_full = nullptr;
    const char* siblings = nullptr;  // of CPU 3
    std::optional<bool> is_isolated;
    std::optional<bool> is_tickless;
    std::optional<std::vector<unsigned>> siblings_online;
  } cases[] = {
      {"isolated, tickless, one sibling", "2-3\n", "3\n", "3,11\n", true, true, std::vector<unsigned>{11}},
      {"none isolated, no adaptive tick, no sibling", "\n", nullptr, "3\n", false, false,
       std::vector<unsigned>{}},
      {"others isolated and tickless; siblings around it", "0-1\n", "0-1,5\n", "2-3,10-11\n", false, false,
       std::vector<unsigned>{2, 10, 11}},
      {"no list of isolated CPUs: neither is told", nullptr, "3\n", nullptr, std::nullopt, std::nullopt,
       std::nullopt},
      {"lists that are no CPU lists", "3x\n", "x\n", "3,\n", std::nullopt, std::nullopt, std::nullopt},
      {"a tickless list that is no CPU list", "3\n", "three\n", "3\n", true, std::nullopt,
       std::vector<unsigned>{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    put("/sys/devices/system/cpu/isolated", c.isolated);
    put("/sys/devices/system/cpu/nohz_full", c.nohz_full);
    put("/sys/devices/system/cpu/cpu3/topology/thread_siblings_list", c.siblings);
    // Another CPU's list, which is not CPU 3's.
    put("/sys/devices/system/cpu/cpu2/topology/thread_siblings_list", "2,12\n");
    const CpuNotes notes = cpu_notes(3, root());
    EXPECT_EQ(notes.isolated, c.is_isolated);
    EXPECT_EQ(notes.nohz_full, c.is_tickless);
    EXPECT_EQ(notes.smt_siblings_online, c.siblings_online);
  }
}

// With one loop per CPU the notes are of the loops' CPUs, each named, read
// from the stand-in /sys: CPUs that share a finding in one note.
TEST_F(SystemFiles, TheNotesOfEachLoopsCpu) {
  put("/sys/devices/system/cpu/isolated", "7\n");
  put("/sys/devices/system/cpu/nohz_full", "\n");
  put("/sys/devices/system/cpu/cpu7/topology/thread_siblings_list", "7,19\n");
  put("/sys/devices/system/cpu/cpu8/topology/thread_siblings_list", "8\n");
  ProfileSetup setup;
  setup.realtime.scheduling = {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"};
  setup.realtime.memory_locked = true;
  setup.realtime.cpu_dma_latency_us = 0;
  for (const unsigned cpu : {7U, 8U}) {
    setup.realtime.cpus.push_back({cpu, cpu_notes(cpu, root())});
  }
  EXPECT_EQ(realtime_notes(setup),
            (std::vector<std::string>{
                "CPU 8 is not isolated from the scheduler (isolcpus): other tasks may run on it.",
                "CPUs 7 and 8 keep the periodic timer tick (they are not in nohz_full).",
                "CPU 7 shares its core with CPU 19 (SMT), online: work there slows the steps here."}));
  // What may help is what either lacks.
  DeadlineCounts counts;
  counts.misses = 1;
  counts.longest_missed_periods = 1;
  const std::string verdict =
      deadline_verdict(summarize_deadline(counts, 100, 1000000, 1000000), 2000000, setup, true);
  EXPECT_TRUE(
      verdict.ends_with(" What may help, as the notes below say: isolcpus, nohz_full and its SMT siblings "
                        "offline."))
      << verdict;
}

TEST_F(SystemFiles, RealTimeThrottlingAndTheGovernor) {
  const struct {
    const char* name = nullptr;
    const char* runtime = nullptr;
    const char* period = nullptr;
    std::optional<RealtimeThrottling> throttling;
  } cases[] = {
      {"on", "950000\n", "1000000\n", RealtimeThrottling{950000, 1000000}},
      {"off", "-1\n", "1000000\n", RealtimeThrottling{-1, 1000000}},
      {"no period", "950000\n", nullptr, std::nullopt},
      {"no runtime", nullptr, "1000000\n", std::nullopt},
      {"not a number", "950000us\n", "1000000\n", std::nullopt},
      {"empty", "", "1000000\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    put("/proc/sys/kernel/sched_rt_runtime_us", c.runtime);
    put("/proc/sys/kernel/sched_rt_period_us", c.period);
    EXPECT_EQ(realtime_throttling(root()), c.throttling);
  }

  clear();
  put("/sys/devices/system/cpu/cpu7/cpufreq/scaling_governor", "powersave\n");
  put("/sys/devices/system/cpu/cpu8/cpufreq/scaling_governor", "\n");
  EXPECT_EQ(cpu_frequency_governor(7, root()), "powersave");
  EXPECT_EQ(cpu_frequency_governor(8, root()), std::nullopt);  // an empty file tells nothing
  EXPECT_EQ(cpu_frequency_governor(9, root()), std::nullopt);  // no cpufreq driver
}

// Runs `body` on a thread of its own, so that what it changes of its
// thread (scheduling, pinning, timer slack) goes with it.
void on_own_thread(const std::function<void()>& body) { std::thread(body).join(); }

TEST(SchedulingObtained, TellsThePolicyAndTheNiceOrThePriorityOfTheThread) {
  const struct {
    const char* name = nullptr;
    int policy = 0;
    int priority = 0;  // of a real-time policy
    int nice = 0;      // of another
    bool needs_privilege = false;
    Scheduling expected;
  } cases[] = {
      {"ordinary", SCHED_OTHER, 0, 3, false, {"SCHED_OTHER", std::nullopt, "SCHED_OTHER, nice 3"}},
      {"batch", SCHED_BATCH, 0, 7, false, {"SCHED_BATCH", std::nullopt, "SCHED_BATCH, nice 7"}},
      {"batch, reset on fork",
       SCHED_BATCH | SCHED_RESET_ON_FORK,
       0,
       5,
       false,
       {"SCHED_BATCH", std::nullopt, "SCHED_BATCH, nice 5"}},
      {"idle", SCHED_IDLE, 0, 9, false, {"SCHED_IDLE", std::nullopt, "SCHED_IDLE, nice 9"}},
      {"first in, first out", SCHED_FIFO, 12, 0, true, {"SCHED_FIFO", 12, "SCHED_FIFO at priority 12"}},
      {"round robin", SCHED_RR, 7, 0, true, {"SCHED_RR", 7, "SCHED_RR at priority 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Scheduling> obtained;
    int error = 0;
    on_own_thread([&] {
      sched_param parameters{};
      parameters.sched_priority = c.priority;
      // Process id 0: the calling thread, whose nice value Linux keeps apart.
      if (::sched_setscheduler(0, c.policy, &parameters) != 0 ||
          (c.priority == 0 && ::setpriority(PRIO_PROCESS, 0, c.nice) != 0)) {
        error = errno;
        return;
      }
      obtained = scheduling_obtained();
    });
    if (error != 0 && c.needs_privilege) {
      std::cout << c.name << ": skipped, the system refuses it to this user: " << os_error_text(error).view()
                << "\n";
      continue;
    }
    ASSERT_EQ(error, 0) << os_error_text(error).view();
    EXPECT_EQ(obtained, c.expected);
  }
}

TEST(PinThreadToCpu, RunsTheThreadOnThatCpuOrSaysWhyNot) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed) == 0) {
      continue;
    }
    SCOPED_TRACE(cpu);
    std::string failure = "not run";
    std::optional<unsigned> on;
    on_own_thread([&] {
      failure = pin_thread_to_cpu(static_cast<unsigned>(cpu));
      on = current_cpu();
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(on, static_cast<unsigned>(cpu));
  }
  on_own_thread([] { EXPECT_EQ(pin_thread_to_cpu(CPU_SETSIZE), os_error_text(EINVAL).view()); });
}

// The machine's CPUs are those online, whatever the thread's affinity:
// narrowed to its highest CPU (as taskset narrows it), the count still has
// that CPU's number below it, and a pin that fails names the CPUs it may
// run on when the CPU asked is not one of them.
TEST(MachineCpus, AreAllOnlineWhateverTheAffinityAndAFailedPinNamesTheAllowedOnes) {
  on_own_thread([] {
    const std::vector<unsigned> allowed = allowed_cpus();
    ASSERT_FALSE(allowed.empty());
    const unsigned highest = allowed.back();
    ASSERT_EQ(pin_thread_to_cpu(highest), "");
    EXPECT_EQ(allowed_cpus(), std::vector<unsigned>{highest});
    EXPECT_EQ(machine_cpu_count(), static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(machine_cpu_count(), highest);
    const std::string refused(os_error_text(EINVAL).view());
    EXPECT_EQ(pin_failure_text(CPU_SETSIZE, refused),
              refused + "; the process may run only on CPUs " + std::to_string(highest) +
                  " (the affinity it was started with, as taskset sets it)");
    EXPECT_EQ(pin_failure_text(highest, refused), refused);
    EXPECT_EQ(pin_failure_text(CPU_SETSIZE, ""), "");
  });
}

std::uint64_t system_clock_ns(clockid_t clock) {
  timespec time{};
  EXPECT_EQ(::clock_gettime(clock, &time), 0);
  return static_cast<std::uint64_t>(time.tv_sec) * NANOS_PER_SECOND +
         static_cast<std::uint64_t>(time.tv_nsec);
}

// The profile's clocks are the system's monotonic clock and the thread's CPU
// time: each reading lies between the system's readings around it.
TEST(ProfileClocks, AreTheMonotonicClockAndTheThreadsCpuTime) {
  const MonotonicClock clock;
  const ProfileClock steps;
  const struct {
    const char* name;
    clockid_t system;
    std::function<std::optional<std::uint64_t>()> read;
  } cases[] = {
      {"the run", CLOCK_MONOTONIC, [&clock] { return clock.now().nanoseconds; }},
      {"steps", CLOCK_MONOTONIC, [&steps] { return steps.now().nanoseconds; }},
      {"CPU time", CLOCK_THREAD_CPUTIME_ID, [] { return thread_cpu_time_ns(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = system_clock_ns(c.system);
    const std::optional<std::uint64_t> reading = c.read();
    const std::uint64_t after = system_clock_ns(c.system);
    ASSERT_TRUE(reading);
    EXPECT_LE(before, *reading);
    EXPECT_LE(*reading, after);
  }
}

// The calling thread's timer slack, as prctl reads it (-1 on failure), or
// set to `nanoseconds` (0 on success).
int timer_slack() {
  // prctl is the system's own variadic call.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
}
int set_timer_slack(unsigned long nanoseconds) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): as above
  return ::prctl(PR_SET_TIMERSLACK, nanoseconds, 0UL, 0UL, 0UL);
}

// The periodic timer holds the thread's timer slack at 1 ns while it lives
// and gives back the slack it found; its sleep ends on the steps' own clock,
// never before the release, and at once for a release that has passed.
TEST(SystemTimer, SleepsUntilTheReleaseOnTheStepsClockWithASlackOf1Ns) {
  const ProfileClock clock;
  // The releases below are readings of this clock: were it another than the
  // monotonic one, a sleep until them would not end for years.
  const std::uint64_t before = system_clock_ns(CLOCK_MONOTONIC);
  const ClockReading start = clock.now();
  ASSERT_LE(before, start.nanoseconds);
  ASSERT_LE(start.nanoseconds, system_clock_ns(CLOCK_MONOTONIC));
  on_own_thread([&clock] {
    constexpr unsigned long FOUND_SLACK_NS = 70000;
    ASSERT_EQ(set_timer_slack(FOUND_SLACK_NS), 0);
    {
      SystemTimer timer(clock);
      EXPECT_EQ(timer_slack(), 1);
      EXPECT_EQ(timer.mechanism(), "clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME), timer slack 1 ns");
      for (const std::uint64_t ahead_ns : {2000000ULL, 100000ULL, 1ULL}) {
        SCOPED_TRACE(ahead_ns);
        const ClockReading release{timer.now().nanoseconds + ahead_ns};
        EXPECT_TRUE(timer.sleep_until(release));
        EXPECT_GE(system_clock_ns(CLOCK_MONOTONIC), release.nanoseconds);
        EXPECT_GE(timer.now().nanoseconds, release.nanoseconds);
      }
      // A release long past.
      EXPECT_TRUE(timer.sleep_until(ClockReading{timer.now().nanoseconds - NANOS_PER_SECOND}));
    }
    EXPECT_EQ(timer_slack(), static_cast<int>(FOUND_SLACK_NS));
  });
}

}  // namespace
}  // namespace quendrix
