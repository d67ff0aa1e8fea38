// The options of quendrix-profile, one row each.
#include "profile/cli/option_table.hpp"

#include <array>
#include <cstdint>
#include <variant>

#include "model/elapsed_time.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/measure/realtime.hpp"

namespace quendrix {
namespace {

// The most CPUs --cpu accepts when the machine does not say how many it has.
constexpr std::uint64_t MAX_CPU_WITHOUT_COUNT = 1023;
// Bounds the four step counts that are typed by hand: --iterations and --warmup, of a profile and
// of ab alike. The rows differ in their lower end: a run may go without warm-up (0) but not
// without a timed step (1). With the 1000 runs that --repetitions allows, a profile times at most
// 10^9 x 1000 = 10^12 steps this way. It is no bound on what a counter must hold, though: a run
// under --duration goes on for its time instead, and the 8.64 x 10^13 steps worked out below are
// 86400 times this limit.
constexpr std::uint64_t MAX_STEPS = 1000000000;
// Bounds ab's --rounds alone. A round is a run of every program, so the number of processes
// started grows with the programs too: two programs at this limit are 20000 runs, and at MAX_STEPS
// timed steps a run, each program would take 10^4 x 10^9 = 10^13 steps. Under --until-decided the
// same value is the most rounds rather than the exact number, and --budget can end the rounds
// sooner, so code that reads the option must not take it for the number of rounds that were run.
constexpr std::uint64_t MAX_ROUNDS = 10000;
// The longest period, deadline and break threshold, and the longest
// duration: 1000 days, a soak of almost three years. At a period of 1 us
// that is 8.64 x 10^13 steps, and their times sum to at most 2^64 ns x
// steps: the counts are 64 bits and the sums 128 (histogram.hpp), and a test
// works the limits out.
constexpr std::uint64_t MAX_PERIOD_NS = 60 * std::uint64_t{NANOS_PER_SECOND};
// Comes to 8.64 x 10^16 ns, about 1/213 of what 64 unsigned bits hold. The first factor is written
// as std::uint64_t so that the product, worked out from the left, is in 64 bits at each step; in
// 32 bits it would not fit. One duration therefore leaves room to add a clock reading, but a total
// over 1000 repetitions, 8.64 x 10^19 ns, is past 64 bits and needs a wider sum. The limit also
// holds for ab's --budget and --time-limit, and all three rows start at 1 ns, so that a duration
// of zero is out of range.
constexpr std::uint64_t MAX_DURATION_NS = std::uint64_t{1000} * 86400 * NANOS_PER_SECOND;

// The help's groups: the options of every command (group 0, a row's
// default), a control loop as it runs, and the help and the version.
constexpr unsigned LOOP_GROUP = 1;
// A group is a plain number, one per row, and not a set of bits as a row's commands are combined.
// The table keeps its rows in rising group order: those that leave the group out (0), then the
// loop's (1), then these (2), so each group is one unbroken stretch. A new row goes inside the
// stretch of its group, and one that forgets to name its group counts as group 0 wherever it
// stands. The group says nothing about which commands take the option: --help is for all of them,
// while --version leaves its commands at the row's default.
constexpr unsigned PROGRAM_GROUP = 2;

// A name alone does not pick a row: --cpu stands here twice, once storing into RunOptions and
// once, for ab, into AbOptions, and --fail-above is one row for history and another for the
// comparing commands. A lookup needs the command as well, and no command may get two rows of one
// name. Designated initializers must follow the order in which OptionRow declares its members, and
// whatever a row leaves out keeps its default. The rows for --format, the FILE options, --help and
// --version name no field, so their kind alone tells what to do with them.
constexpr auto OPTIONS = std::to_array<OptionRow>({
    {.name = "--repetitions",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 1,
     .max = 1000,
     .field = &RunOptions::repetitions,
     .help = "runs of warm-up plus timed phase, each from a fresh model\n({min} to {max}; default {default})",
     .cases = "profile_program.run-settings"},
    {.name = "--iterations",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 1,
     .max = MAX_STEPS,
     .field = &RunOptions::iterations,
     .help = "timed steps per run ({min} to {max}; default {default})",
     .cases = "profile_program.run-settings"},
    {.name = "--warmup",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_STEPS,
     .field = &RunOptions::warmup,
     .help = "untimed steps before each timed phase ({min} to {max};\ndefault {default})",
     .cases = "profile_program.run-settings"},
    {.name = "--cpu",
     .placeholder = "K",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &RunOptions::cpu,
     .help = "pin the thread to CPU K ({min} to the number of CPUs - 1)",
     .cases = "profile_program.pinned"},
    {.name = "--cpus",
     .placeholder = "LIST",
     .kind = ValueKind::cpu_list,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &RunOptions::cpus,
     .help = "one loop per CPU of LIST (0-3,8), each a thread pinned to\n"
             "its CPU, their runs together; the outputs show each CPU and\n"
             "all of them",
     .cases = "profile_program.cpu-loops"},
    {.name = "--smp",
     .field = &ProfileOptions::smp,
     .help = "one loop per CPU the program may run on, as --cpus",
     .cases = "profile_program.cpu-loops"},
    {.name = "--launcher",
     .placeholder = "WORD",
     .kind = ValueKind::word,
     .field = &AbOptions::launcher,
     .commands = AB_COMMAND,
     .help = "run the next PROGRAM through WORD (wine, say); given\n"
             "again, the launcher's next word (--launcher ssh\n"
             "--launcher host PROGRAM)",
     .cases = "ab_program.launcher"},
    {.name = "--rounds",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 1,
     .max = MAX_ROUNDS,
     .field = &AbOptions::rounds,
     .commands = AB_COMMAND,
     .help = "rounds, each a run of every program ({min} to {max};\ndefault {default})",
     .cases = "ab_program.real"},
    {.name = "--cpu",
     .placeholder = "K",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &AbOptions::cpu,
     .commands = AB_COMMAND,
     .help = "pin every run to CPU K from its start ({min} to the\nnumber of CPUs - 1)",
     .cases = "ab_program.real"},
    {.name = "--cpus",
     .placeholder = "LIST",
     .kind = ValueKind::cpu_list,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &AbOptions::cpus,
     .commands = AB_COMMAND,
     .help = "pin the runs of each round to the next CPU of LIST\n"
             "(10-12), so that the rounds see each CPU in turn",
     .cases = "ab_program.sittings"},
    {.name = "--duet",
     .placeholder = "LIST",
     .kind = ValueKind::cpu_list,
     .min = 0,
     .max = MAX_CPU_WITHOUT_COUNT,
     .limit = RangeLimit::cpu_count,
     .field = &AbOptions::duet,
     .commands = AB_COMMAND,
     .help = "run a round's programs at once, each pinned to a CPU\n"
             "of LIST (3,11: one per program at least), the CPUs\n"
             "swapped from round to round",
     .cases = "ab_program.duet"},
    {.name = "--rotate",
     .field = &AbOptions::rotate,
     .commands = AB_COMMAND,
     .help = "rotate the order of the programs from round to round,\nrather than shuffle it",
     .cases = "ab_program.orders"},
    {.name = "--seed",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 0,
     .max = UINT64_MAX,
     .field = &AbOptions::seed,
     .commands = AB_COMMAND,
     .help = "shuffle the order from seed N (default: a new seed,\nwhich the outputs record)",
     .cases = "ab_program.orders"},
    {.name = "--budget",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_DURATION_NS,
     .field = &AbOptions::budget_ns,
     .commands = AB_COMMAND,
     .help = "start no round that would end after D, at the pace of\nthe rounds so far (up to {max}; default "
             "{default})",
     .cases = "ab_program.budget"},
    {.name = "--time-limit",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_DURATION_NS,
     .field = &AbOptions::time_limit_ns,
     .commands = AB_COMMAND,
     .help = "end a run that takes longer than D, and the rounds\n"
             "with it (status {status}; default {default})",
     .status = PROFILE_PROGRAM_FAILED,
     .cases = "ab_program.time-limit"},
    {.name = "--until-decided",
     .field = &AbOptions::until_decided,
     .commands = AB_COMMAND,
     .help = "stop once the verdict is settled, by a confidence\n"
             "sequence that holds at every round (--rounds is then\n"
             "the most)",
     .cases = "ab_program.until-decided"},
    {.name = "--bisect",
     .field = &AbOptions::bisect,
     .commands = AB_COMMAND,
     .help = "end as git bisect run reads it: 0 when the programs pass\n"
             "--fail-above (good), 1 when one is slower (bad), 125 when\n"
             "this commit gives no answer (skip: inconclusive, a program\n"
             "that failed or is missing), 128 to stop the bisection",
     .cases = "ab_program.bisect"},
    {.name = "--iterations",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 1,
     .max = MAX_STEPS,
     .field = &AbOptions::iterations,
     .commands = AB_COMMAND,
     .help = "timed steps of a profile's run ({min} to {max};\ndefault {default}; a quendrix-bench runs its "
             "own 100000)",
     .cases = "ab_program.real"},
    {.name = "--warmup",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_STEPS,
     .field = &AbOptions::warmup,
     .commands = AB_COMMAND,
     .help = "untimed steps before a profile's run ({min} to {max};\ndefault {default})",
     .cases = "ab_program.real"},
    {.name = "--store",
     .placeholder = "ADDRESS",
     .kind = ValueKind::text,
     .field = &HistoryOptions::store,
     .commands = HISTORY_COMMAND,
     .help = "the store: an SQLite file (default\n"
             "$XDG_DATA_HOME/quendrix-profile/history.sqlite), or a lab's\n"
             "PostgreSQL server, postgresql://USER@HOST/DATABASE; its\n"
             "password is best left to PGPASSWORD or ~/.pgpass, and no\n"
             "message shows it",
     .cases = "history_program.add"},
    {.name = "--host",
     .placeholder = "NAME",
     .kind = ValueKind::text,
     .field = &HistoryOptions::host,
     .commands = HISTORY_COMMAND,
     .help = "only the results of the host NAME",
     .cases = "history_program.filters"},
    {.name = "--build",
     .placeholder = "TEXT",
     .kind = ValueKind::text,
     .field = &HistoryOptions::build,
     .commands = HISTORY_COMMAND,
     .help = "only the results of the build TEXT: its compiler, build type\n"
             "and flags, as list shows them (\"GNU 12.2.0 Release -O3\n"
             "-ffp-contract=off\")",
     .cases = "history_program.filters"},
    {.name = "--command",
     .placeholder = "KIND",
     .kind = ValueKind::text,
     .field = &HistoryOptions::kind,
     .commands = HISTORY_COMMAND,
     .help = "only the results of profiles (profile) or of ab's rounds (ab)",
     .cases = "history_program.filters"},
    {.name = "--setting",
     .placeholder = "KEY=VALUE",
     .kind = ValueKind::text,
     .field = &HistoryOptions::settings,
     .commands = HISTORY_COMMAND,
     .help = "only the results of that run setting, by its key in the\n"
             "files (iterations=100000, period_ns=1000000); given again,\n"
             "each must match",
     .cases = "history_program.filters"},
    {.name = "--since",
     .placeholder = "COMMIT",
     .kind = ValueKind::text,
     .field = &HistoryOptions::since,
     .commands = HISTORY_COMMAND,
     .help = "from the first result of COMMIT (its start is enough) on:\n"
             "of list's results by start time, of a series' points in\n"
             "its order",
     .cases = "history_program.filters"},
    {.name = "--until",
     .placeholder = "COMMIT",
     .kind = ValueKind::text,
     .field = &HistoryOptions::until,
     .commands = HISTORY_COMMAND,
     .help = "up to the last result of COMMIT, as --since",
     .cases = "history_program.filters"},
    {.name = "--figure",
     .placeholder = "NAME",
     .kind = ValueKind::text,
     .field = &HistoryOptions::figure,
     .commands = HISTORY_COMMAND,
     .help = "the figure of the series, of those below (default: steady\n"
             "for a profile, ratio for ab)",
     .cases = "history_program.show"},
    {.name = "--order",
     .placeholder = "ORDER",
     .kind = ValueKind::text,
     .field = &HistoryOptions::order,
     .commands = HISTORY_COMMAND,
     .help = "the points of a series: each result at its start (time, the\n"
             "default) or one per commit, the median of its results, the\n"
             "commits in the order of their first result (commit)",
     .cases = "history_program.show"},
    {.name = "--fail-above",
     .placeholder = "PCT",
     .kind = ValueKind::percentage,
     .min = 0,
     .max = 1000,
     .field = &HistoryOptions::fail_above_percent,
     .commands = HISTORY_COMMAND,
     .help = "check: end with status {status} when the 95% interval of a\n"
             "change's ratio (or of the first stretch to the last) lies\n"
             "above 1 + PCT/100, {other_status} when one spans it or has none\n"
             "({min} to {max})",
     .status = PROFILE_SLOWER,
     .other_status = PROFILE_INCONCLUSIVE,
     .cases = "history_program.check"},
    {.name = "--format",
     .placeholder = "F",
     .kind = ValueKind::format,
     .commands = ALL_COMMANDS,
     .help = "standard output as {formats} (default {default})",
     .cases = "profile_program.json compare_program.outputs ab_program.outputs history_program.outputs"},
    {.name = "--fail-above",
     .placeholder = "PCT",
     .kind = ValueKind::percentage,
     .min = 0,
     .max = 1000,
     .field = &VerdictOptions::fail_above_percent,
     .commands = COMPARING_COMMANDS,
     .help = "end with status {status} when the 95% interval of a {side}'s\n"
             "ratio to the base lies above 1 + PCT/100, {other_status} when it\n"
             "spans it or the {units} are too few ({min} to {max})",
     .status = PROFILE_SLOWER,
     .other_status = PROFILE_INCONCLUSIVE,
     .cases = "compare_program.gate ab_program.statuses"},
    {.name = "--threshold",
     .placeholder = "PCT",
     .kind = ValueKind::percentage,
     .min = 0,
     .max = 1000,
     .field = &VerdictOptions::threshold_percent,
     .commands = COMPARING_COMMANDS,
     .help = "a verdict of three: slower or faster by more than PCT\n"
             "percent, within it, or inconclusive ({min} to {max})",
     .cases = "compare_program.threshold ab_program.threshold"},
    {.name = "--vs",
     .field = &CompareOptions::next_side,
     .commands = COMPARE_COMMAND,
     .help = "the files after it are one more side, pooled (each file\n"
             "one unit): compare A1.json A2.json --vs B1.json B2.json",
     .cases = "compare_program.vs"},
    {.name = "--fail-if-unstable",
     .field = &VerdictOptions::fail_if_unstable,
     .commands = COMPARING_COMMANDS,
     .help = "end with status {status} when {noisy} warns of noise",
     .status = PROFILE_UNSTABLE,
     .cases = "compare_program.unstable ab_program.unstable"},
    {.placeholder = "FILE",
     .kind = ValueKind::files,
     .commands = ALL_COMMANDS,
     .help = "also write that format to FILE (text still goes to standard\n"
             "output unless --format says otherwise); each FILE is\n"
             "written whole or left as it was",
     .cases = "profile_program.files compare_program.outputs ab_program.outputs history_program.outputs"},
    {.name = "--verbose",
     .field = &AbOptions::verbose,
     .commands = AB_COMMAND,
     .help = "the text in full: after the answer, the figure compared,\n"
             "the test and the interval",
     .cases = "ab_program.outputs"},
    {.name = "--no-progress",
     .field = &AbOptions::no_progress,
     .commands = AB_COMMAND,
     .help = "draw no progress line on standard error, even on a terminal",
     .cases = "ab_program.progress"},
    {.name = "--verbose",
     .field = &ProfileOptions::verbose,
     .help = "the text report in full: after the answer, the setup, the\n"
             "clock, every percentile, the histogram and each run",
     .cases = "profile_program.text"},
    {.name = "--no-progress",
     .field = &ProfileOptions::no_progress,
     .help = "draw no live line on standard error, even on a terminal",
     .cases = "profile_program.live-line"},
    {.name = "--fail-if-unstable",
     .field = &ProfileOptions::fail_if_unstable,
     .help = "end with status {status} when the profile warns of noise",
     .status = PROFILE_UNSTABLE,
     .cases = "profile_program.stopped"},
    {.name = "--histogram-cap",
     .placeholder = "US",
     .kind = ValueKind::integer,
     .min = 1,
     .max = MAX_HISTOGRAM_CAP_US,
     .field = &RunOptions::histogram_cap_us,
     .help = "--histogram-file's lines: 0 to US - 1 microseconds, each\n"
             "step counted exactly; a time of US or more is an overflow, as\n"
             "in cyclictest -h US ({min} to {max}; default 1000)",
     .cases = "profile_program.periodic"},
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
             "(from the clock's granularity to {max})",
     .cases = "profile_program.periodic"},
    {.name = "--deadline",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_PERIOD_NS,
     .field = &RunOptions::deadline_ns,
     .group = LOOP_GROUP,
     .help = "a step misses its deadline when its response time is above D\n"
             "(with --period; default: the period)",
     .cases = "profile_program.periodic"},
    {.name = "--duration",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_DURATION_NS,
     .field = &RunOptions::duration_ns,
     .group = LOOP_GROUP,
     .help = "each run's timed steps go on for D, not for --iterations\n"
             "steps (up to {max}; m, h and d too: 12h, 3d)",
     .cases = "profile_program.duration"},
    {.name = "--offset",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 0,
     .max = MAX_PERIOD_NS,
     .field = &RunOptions::offset_ns,
     .group = LOOP_GROUP,
     .help = "with --cpus and --period: loop i's releases come i x D after\n"
             "the common schedule's (default 0: all at once)",
     .cases = "profile_program.cpu-loops"},
    {.name = "--break-above",
     .placeholder = "D",
     .kind = ValueKind::duration,
     .min = 1,
     .max = MAX_PERIOD_NS,
     .field = &RunOptions::break_above_ns,
     .group = LOOP_GROUP,
     .help = "stop at the first step whose response time (back to back:\n"
             "its compute time) is above D; show the steps before it",
     .cases = "profile_program.break-above"},
    {.name = "--break-on",
     .placeholder = "TIME",
     .kind = ValueKind::choice,
     .field = &RunOptions::break_on,
     .group = LOOP_GROUP,
     .help = "the time --break-above holds each step to: response (the\n"
             "default) or wakeup (with --period)",
     .cases = "profile_program.break-above"},
    {.name = "--trace-break",
     .field = &RunOptions::trace_break,
     .group = LOOP_GROUP,
     .help = "at a break, write a marker into the kernel's trace and stop\n"
             "it (Linux tracefs), so the trace shows what came before",
     .cases = "profile_program.break-above"},
    {.name = "--priority",
     .placeholder = "N",
     .kind = ValueKind::integer,
     .min = MIN_PRIORITY,
     .max = MAX_PRIORITY,
     .field = &RunOptions::priority,
     .group = LOOP_GROUP,
     .help = "real-time scheduling ({min} to {max}): Linux SCHED_FIFO at N;\n"
             "Windows the real-time class and a time-critical thread",
     .cases = "profile_program.realtime-obtained"},
    {.name = "--mlock",
     .field = &RunOptions::mlock,
     .group = LOOP_GROUP,
     .help = "keep the pages the program touches resident, and have each loop\n"
             "lock its histograms, ring and stack before its runs",
     .cases = "profile_program.realtime-obtained"},
    {.name = "--cpu-dma-latency",
     .placeholder = "US",
     .kind = ValueKind::integer,
     .min = 0,
     .max = MAX_CPU_DMA_LATENCY_US,
     .field = &RunOptions::cpu_dma_latency_us,
     .group = LOOP_GROUP,
     .help = "hold the CPUs' idle wake-up limit at US microseconds ({min} to\n"
             "{max}; Linux /dev/cpu_dma_latency); 0 keeps the CPUs out of\n"
             "idle states slow to leave. Default: not held, so that a\n"
             "periodic profile answers for the machine as it is set up, as\n"
             "the controller would find it; cyclictest holds 0 unless told\n"
             "otherwise: give --cpu-dma-latency 0 to run as it does",
     .cases = "profile_program.realtime-obtained"},
    {.name = "--help",
     .alias = "-h",
     .kind = ValueKind::help,
     .commands = ALL_COMMANDS,
     .group = PROGRAM_GROUP,
     .help = "print this help and exit",
     .cases = "profile_program.help compare_program.outputs ab_program.outputs history_program.outputs"},
    {.name = "--version",
     .kind = ValueKind::version,
     .group = PROGRAM_GROUP,
     .help = "print the version and the source commit, and exit",
     .cases = "profile_program.help"},
});

}  // namespace

// Gives the fixed words that an option's value is chosen from, found from the row's kind and the
// type of its field rather than from its name. Empty means that the row has no such list, not that
// it takes no value: --order is a text row and --format has a kind of its own, so both give an
// empty span here although they accept only certain words. The span does not own the names; it
// points at an array defined elsewhere, so a caller may keep it only as long as that array lives.
std::span<const std::string_view> choice_names(const OptionRow& row) noexcept {
  // Both halves are needed. The kind says that the value is one of a set of words, and the field's
  // type says which set. The variant holds a pointer to member, and the test asks for its type,
  // BreakOn in RunOptions, not for the member break_on itself: a second choice row that stored a
  // BreakOn in RunOptions would get the same words without a change here, while one of another
  // enum, or of another options struct, needs a branch of its own. For a row such as --repetitions
  // the kind already fails and the field is not looked at.
  if (row.kind == ValueKind::choice && std::holds_alternative<BreakOn RunOptions::*>(row.field)) {
    // The array turns into a span, so no name is copied and nothing is allocated, in keeping with
    // noexcept. In this table only --break-on gets here. Its help text spells out response and
    // wakeup by hand, with no {...} to be filled in as --format has with {formats}, so a word
    // added to the names or renamed there has to be changed in that text as well, or the help and
    // the list of choices will disagree.
    return BREAK_ON_NAMES;
  }
  // Reached by rows of any other kind, and by a choice row whose field has a type not tested
  // above. No row of the table is of that second sort today, but a new one would end here without
  // an error and look like an option without choices, so its branch has to be added together with
  // the row. The span has size 0: a loop over it does nothing, but front() or [0] on it is
  // undefined, so a caller checks for empty first.
  return {};
}

// The table has internal linkage, so other files reach it through this view, which copies no row.
// It shows the rows of all commands in the order written above, and picking those of one command
// is left to the caller. The array is a constant with static storage: the span, and a pointer to a
// row such as the one HelpEntry keeps, stay valid for the whole run, threads can read it at once
// without a lock, and it is already filled in when other files' static objects are being set up.
std::span<const OptionRow> option_table() noexcept { return OPTIONS; }

}  // namespace quendrix
