// The options of quendrix-profile, one row each.
#include "profile/cli/option_table.hpp"

#include <array>

#include "model/elapsed_time.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/measure/realtime.hpp"

namespace quendrix {
namespace {

// The most CPUs --cpu accepts when the machine does not say how many it has.
constexpr std::uint64_t MAX_CPU_WITHOUT_COUNT = 1023;
constexpr std::uint64_t MAX_STEPS = 1000000000;
// The longest period, deadline and break threshold, and the longest
// duration: 1000 days, a soak of almost three years. At a period of 1 us
// that is 8.64 x 10^13 steps, and their times sum to at most 2^64 ns x
// steps: the counts are 64 bits and the sums 128 (histogram.hpp), and a test
// works the limits out.
constexpr std::uint64_t MAX_PERIOD_NS = 60 * std::uint64_t{NANOS_PER_SECOND};
constexpr std::uint64_t MAX_DURATION_NS = std::uint64_t{1000} * 86400 * NANOS_PER_SECOND;

// The help's groups: the options of both commands (group 0, a row's
// default), a control loop as it runs, and the help and the version.
constexpr unsigned LOOP_GROUP = 1;
constexpr unsigned PROGRAM_GROUP = 2;

constexpr auto OPTIONS = std::to_array<OptionRow>({
    {.name = "--repetitions",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 1,
     .max = 1000,
     .field = &RunOptions::repetitions,
     .help =
         "runs of warm-up plus timed phase, each from a fresh model\n({min} to {max}; default {default})"},
    {.name = "--iterations",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 1,
     .max = MAX_STEPS,
     .field = &RunOptions::iterations,
     .help = "timed steps per run ({min} to {max}; default {default})"},
    {.name = "--warmup",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_STEPS,
     .field = &RunOptions::warmup,
     .help = "untimed steps before each timed phase ({min} to {max};\ndefault {default})"},
    {.name = "--cpu",
     .placeholder = "K",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &RunOptions::cpu,
     .help = "pin the thread to CPU K ({min} to the number of CPUs - 1)"},
    {.name = "--cpus",
     .placeholder = "LIST",
     .kind = ValueKind::cpu_list,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &RunOptions::cpus,
     .help = "one loop per CPU of LIST (0-3,8), each a thread pinned to\n"
             "its CPU, their runs together; the outputs show each CPU and\n"
             "all of them"},
    {.name = "--smp",
     .field = &ProfileOptions::smp,
     .help = "one loop per CPU the program may run on, as --cpus"},
    {.name = "--format",
     .placeholder = "F",
     .kind = ValueKind::format,
     .commands = BOTH_COMMANDS,
     .help = "standard output as {formats} (default {default})"},
    {.name = "--fail-above",
     .placeholder = "PCT",
     .kind = ValueKind::percentage,
     .min = 0,
     .max = 1000,
     .field = &CompareOptions::fail_above_percent,
     .commands = COMPARE_COMMAND,
     .help = "end with status {status} when a file is significantly slower than\n"
             "the base by more than PCT percent ({min} to {max}), or has too few runs\n"
             "to tell",
     .status = PROFILE_SLOWER},
    {.placeholder = "FILE",
     .kind = ValueKind::files,
     .commands = BOTH_COMMANDS,
     .help = "also write that format to FILE (text still goes to standard\n"
             "output unless --format says otherwise); each FILE is\n"
             "written whole or left as it was"},
    {.name = "--verbose",
     .field = &ProfileOptions::verbose,
     .help = "the text report in full: after the answer, the setup, the\n"
             "clock, every percentile, the histogram and each run"},
    {.name = "--fail-if-unstable",
     .field = &ProfileOptions::fail_if_unstable,
     .help = "end with status {status} when the profile warns of noise",
     .status = PROFILE_UNSTABLE},
    {.name = "--period",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_PERIOD_NS,
     .limit = RangeLimit::clock_resolution,
     .field = &RunOptions::period_ns,
     .group = LOOP_GROUP,
     .help = "release step k at start + k x D and sleep until then on the\n"
             "monotonic clock, rather than run the steps back to back;\n"
             "each step's wake-up, compute and response time are measured\n"
             "(from the clock's granularity to {max})"},
    {.name = "--deadline",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_PERIOD_NS,
     .field = &RunOptions::deadline_ns,
     .group = LOOP_GROUP,
     .help = "a step misses its deadline when its response time is above D\n"
             "(with --period; default: the period)"},
    {.name = "--duration",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_DURATION_NS,
     .field = &RunOptions::duration_ns,
     .group = LOOP_GROUP,
     .help = "each run's timed steps go on for D, not for --iterations\n"
             "steps (up to {max}; m, h and d too: 12h, 3d)"},
    {.name = "--offset",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 0,
     .max = MAX_PERIOD_NS,
     .field = &RunOptions::offset_ns,
     .group = LOOP_GROUP,
     .help = "with --cpus and --period: loop i's releases come i x D after\n"
             "the common schedule's (default 0: all at once)"},
    {.name = "--break-above",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_PERIOD_NS,
     .field = &RunOptions::break_above_ns,
     .group = LOOP_GROUP,
     .help = "stop at the first step whose response time (back to back:\n"
             "its compute time) is above D; show the steps before it"},
    {.name = "--break-on",
     .placeholder = "TIME",
     .kind = ValueKind::choice,
     .field = &RunOptions::break_on,
     .group = LOOP_GROUP,
     .help = "the time --break-above holds each step to: response (the\n"
             "default) or wakeup (with --period)"},
    {.name = "--trace-break",
     .field = &RunOptions::trace_break,
     .group = LOOP_GROUP,
     .help = "at a break, write a marker into the kernel's trace and stop\n"
             "it (Linux tracefs), so the trace shows what came before"},
    {.name = "--priority",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = MIN_PRIORITY,
     .max = MAX_PRIORITY,
     .field = &RunOptions::priority,
     .group = LOOP_GROUP,
     .help = "real-time scheduling ({min} to {max}): Linux SCHED_FIFO at N;\n"
             "Windows the real-time class and a time-critical thread"},
    {.name = "--mlock",
     .field = &RunOptions::mlock,
     .group = LOOP_GROUP,
     .help = "lock all memory and pre-fault the stack before the runs"},
    {.name = "--cpu-dma-latency",
     .placeholder = "US",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_CPU_DMA_LATENCY_US,
     .field = &RunOptions::cpu_dma_latency_us,
     .group = LOOP_GROUP,
     .help = "hold the CPUs' idle wake-up limit at US microseconds ({min} to\n"
             "{max}; Linux /dev/cpu_dma_latency, as cyclictest\n"
             "does; 0 keeps the CPUs out of idle states slow to leave)"},
    {.name = "--help",
     .alias = "-h",
     .kind = ValueKind::help,
     .commands = BOTH_COMMANDS,
     .group = PROGRAM_GROUP,
     .help = "print this help and exit"},
    {.name = "--version",
     .kind = ValueKind::version,
     .group = PROGRAM_GROUP,
     .help = "print the version and the source commit, and exit"},
});

}  // namespace

std::span<const OptionRow> option_table() noexcept { return OPTIONS; }

}  // namespace quendrix
