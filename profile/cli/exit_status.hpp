// The exit statuses of quendrix-profile: a constant for each, and the table
// from which --help, compare --help and ab --help list them (the docs test
// reads it too). A new status is a constant and its row.
#pragma once

#include <array>
#include <string_view>

namespace quendrix {

inline constexpr int PROFILE_SUCCESS = 0;
// The command line is wrong, a file to compare cannot be read or is no
// result, or a program of ab cannot be started: one line on standard
// error, nothing on standard output.
inline constexpr int PROFILE_USAGE_ERROR = 2;
// The runs' checksums differ although every run starts from the same state.
inline constexpr int PROFILE_CHECKSUM_MISMATCH = 3;
// Standard output or a file could not be written.
inline constexpr int PROFILE_OUTPUT_FAILURE = 4;
// The run could not be done: the CPU could not be pinned, the clock
// reported an error, memory ran out, or the platform's sine could not be
// found; of compare and ab, memory ran out.
inline constexpr int PROFILE_RUN_FAILURE = 5;
// With --fail-if-unstable: the profile was written, and it warns of noise.
inline constexpr int PROFILE_UNSTABLE = 6;
// compare or ab with --fail-above: the 95% interval of a ratio to the base
// lies above 1 + the percentage.
inline constexpr int PROFILE_SLOWER = 7;
// The system refused --priority, --mlock or --cpu-dma-latency (no
// permission, a limit): one line names the option, the system's message and
// what to change; nothing was run.
inline constexpr int PROFILE_SYSTEM_REFUSED = 8;
// A step was above --break-above: the profile stopped after it, and the
// outputs were written with the steps before it.
inline constexpr int PROFILE_BROKE_ABOVE = 9;
// The first interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break) stopped
// the runs (of ab: the rounds, after the run under way) early: the outputs
// were written with the steps (the rounds) done, marked so.
inline constexpr int PROFILE_INTERRUPTED = 10;
// compare or ab with --fail-above: an interval spans 1 + the percentage, or
// there are too few runs or rounds for one; more of them may decide.
inline constexpr int PROFILE_INCONCLUSIVE = 11;
// ab: a program could not start, failed, printed no result or ran past its
// time limit; the rounds before it were written.
inline constexpr int PROFILE_PROGRAM_FAILED = 12;

// ab --bisect: the statuses git bisect run reads. Good is 0, as above; the
// new program slower than the gate is bad; an answer that cannot be had of
// this commit (inconclusive, a program that failed to run, which a build
// that failed gives, or different arithmetic) is skip; anything that makes
// the question itself wrong (the command line, an output, an interrupt)
// aborts the bisection rather than mark a commit.
inline constexpr int BISECT_BAD = 1;
inline constexpr int BISECT_SKIP = 125;
inline constexpr int BISECT_ABORT = 128;

// The status of ab --bisect for ab's own `status`.
constexpr int bisect_status(int status) noexcept {
  switch (status) {
    case PROFILE_SUCCESS:
      return PROFILE_SUCCESS;
    case PROFILE_SLOWER:
      return BISECT_BAD;
    case PROFILE_INCONCLUSIVE:
    case PROFILE_PROGRAM_FAILED:
    case PROFILE_CHECKSUM_MISMATCH:
    case PROFILE_UNSTABLE:
      return BISECT_SKIP;
    default:
      return BISECT_ABORT;
  }
}

// A status as the help lists it: --help lists every status of the program,
// compare --help, ab --help and history --help those their command ends
// with, in words of their own (empty: not that command's).
struct ExitStatus {
  int code;
  std::string_view meaning;               // in --help
  std::string_view compare_meaning;       // in compare --help
  std::string_view ab_meaning;            // in ab --help
  std::string_view history_meaning = {};  // in history --help
};

inline constexpr auto EXIT_STATUSES = std::to_array<ExitStatus>({
    {PROFILE_SUCCESS, "the profile (or the comparison) was written", "the comparison was written",
     "the rounds and their comparison were written",
     "done: the results added, listed, shown or checked (and --fail-above passed)"},
    {BISECT_BAD, "ab --bisect: the new program is slower than --fail-above (git bisect: bad)", "",
     "--bisect: the new program is slower than --fail-above (git bisect: bad)"},
    {PROFILE_USAGE_ERROR,
     "the command line is wrong, a file to compare is no result or ab's program cannot start (nothing is "
     "written to standard output)",
     "the command line is wrong, or a file cannot be read or is no result",
     "the command line is wrong, or a program cannot be started",
     "the command line is wrong, a file is no result (nothing was added), or the store cannot be used"},
    {PROFILE_CHECKSUM_MISMATCH, "the runs' checksums differ",
     "--fail-above of ab's rounds: two programs do different arithmetic",
     "--fail-above: two programs do different arithmetic"},
    {PROFILE_OUTPUT_FAILURE, "standard output or a file could not be written",
     "standard output or the plot could not be written", "standard output or a file could not be written",
     "standard output or a file could not be written"},
    {PROFILE_RUN_FAILURE, "the run could not be done (CPU not pinned, clock failed, out of memory)",
     "memory ran out (nothing was written)", "memory ran out"},
    {PROFILE_UNSTABLE, "--fail-if-unstable: the profile was written and warns of noise",
     "--fail-if-unstable: the comparison was written and warns of noise",
     "--fail-if-unstable: the comparison was written and warns of noise"},
    {PROFILE_SLOWER, "compare, ab or history check --fail-above: a ratio's interval lies above it",
     "--fail-above: a ratio's interval lies above it", "--fail-above: a ratio's interval lies above it",
     "check --fail-above: a change's interval lies above it"},
    {PROFILE_SYSTEM_REFUSED, "the system refused --priority, --mlock or --cpu-dma-latency (nothing ran)", "",
     ""},
    {PROFILE_BROKE_ABOVE, "a step was above --break-above: the profile stopped there and was written", "",
     ""},
    {PROFILE_INTERRUPTED, "an interrupt stopped the runs (or ab's rounds) early; what was done was written",
     "", "an interrupt stopped the rounds after the run under way; the rounds done were written"},
    {PROFILE_INCONCLUSIVE,
     "compare, ab or history check --fail-above: an interval spans it, or too few to tell",
     "--fail-above: an interval spans it, or too few runs to tell",
     "--fail-above: an interval spans it, or too few rounds to tell",
     "check --fail-above: a change's interval spans it, or it has none"},
    {PROFILE_PROGRAM_FAILED, "ab: a program failed or printed no result (the rounds done were written)", "",
     "a program failed, printed no result or ran past --time-limit"},
    {BISECT_SKIP, "ab --bisect: no answer of this commit: 3, 6, 11 or 12 without it (git bisect: skip)", "",
     "--bisect: no answer of this commit: 3, 6, 11 or 12 without it (git bisect: skip)"},
    {BISECT_ABORT, "ab --bisect: any other status without it (git bisect run stops)", "",
     "--bisect: any other status without it (git bisect run stops)"},
});

}  // namespace quendrix
