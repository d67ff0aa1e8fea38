// Rounds of runs of other builds' programs: each round runs every program
// once, one after the other in an order that changes from round to round,
// or all at once each on a CPU of its own (a duet), every run pinned and
// under a time limit; what each printed is read (program_result.hpp). The
// rounds know nothing of statistics: whoever runs them decides, after each
// complete round, whether they have said enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "profile/measure/stop_request.hpp"
#include "profile/rounds/program_result.hpp"

namespace quendrix {

struct RoundsProgram {
  // The command: a launcher's words, if any, then the program.
  std::vector<std::string> words;
  // The first words are a launcher's. Its program is pinned by the affinity
  // given to the launcher, which it inherits, and is given no --cpu: under
  // Wine a Windows program sees the CPUs of that affinity alone, numbered
  // from 0 (the host's CPU 14 is its CPU 0), and over ssh the CPU is
  // another machine's.
  bool launched = false;
};

struct RoundsPlan {
  std::vector<RoundsProgram> programs;  // at least two; the first is the base
  std::uint64_t rounds = 0;
  std::optional<unsigned> cpu;  // every run pinned to it
  // The runs of round r (from 0) pinned to cpus[r % cpus.size()]: each round
  // on the next CPU, so that the rounds see every CPU's state, in turn.
  // Empty: every run on `cpu`.
  std::vector<unsigned> cpus;
  // A duet: the programs of a round run at once, program i of round r on
  // duet_cpus[(i + r) % duet_cpus.size()]. Empty: one after the other.
  std::vector<unsigned> duet_cpus;
  // The order within a round: the rotations of the programs' order, round r
  // starting with program r mod n; or shuffled from `seed`.
  bool rotate = false;
  std::uint64_t seed = 0;
  // No round starts that would, at the mean time of a round so far, end
  // after this.
  std::optional<std::uint64_t> budget_ns;
  std::uint64_t time_limit_ns = 0;  // of one run
  // The arguments after each program's words: one short run with its JSON
  // (a benchmark ignores them); "--cpu K" follows for a pinned run.
  std::vector<std::string> arguments;
};

// The order of each round: the programs' indices as they run (in a duet, as
// they are started). Shuffled, the rounds go in blocks of n: a random
// order, then its n rotations in a random order, so that every program
// holds every place equally often in each block. The random numbers are
// std::mt19937_64's from `seed`, the same on every platform.
std::vector<std::vector<std::size_t>> round_orders(std::size_t programs, std::uint64_t rounds, bool rotate,
                                                   std::uint64_t seed);

struct RunRecord {
  std::size_t program = 0;
  std::size_t round = 0;     // from 1
  std::size_t position = 0;  // in its round's order, from 0
  std::optional<unsigned> cpu;
  std::uint64_t start_ns = 0;  // after the first round began
  std::uint64_t wall_ns = 0;   // the process's, start to end
  // Pinned, it could run on other CPUs as it ended: its pin was lost.
  bool pin_lost = false;
  ProgramRun result;
};

struct RoundRecord {
  std::size_t round = 0;  // from 1
  std::vector<std::size_t> order;
  std::vector<RunRecord> runs;  // in the order they ran
  // The run of `program` in this round.
  [[nodiscard]] const RunRecord& run_of(std::size_t program) const;
};

enum class RoundsEnd {
  completed,  // every round of the plan
  budget,     // the time budget
  decided,    // the caller said enough
  stopped,    // an interrupt or a termination
  failed,     // a run failed
};

struct RunFailureRecord {
  std::size_t program = 0;
  std::size_t round = 0;
  std::string reason;      // "exited with status 5", "ran past its time limit of 60s", ...
  std::string error_line;  // the last line it wrote on standard error, if any
};

struct RoundsResult {
  std::vector<RoundRecord> rounds;    // the complete rounds
  std::vector<RunRecord> incomplete;  // the runs of a round that did not complete
  RoundsEnd end = RoundsEnd::completed;
  std::optional<RunFailureRecord> failure;
  StopCause stop_cause = StopCause::none;  // with RoundsEnd::stopped: what asked (stop_request.hpp)
  std::uint64_t wall_ns = 0;
};

// A set of rounds as its outputs keep it: the plan, the programs' labels,
// the machine that ran them, and the rounds.
struct RoundsRecord {
  RoundsPlan plan;
  std::vector<std::string> labels;  // of each program, as the outputs name it
  bool until_decided = false;       // the rounds were stopped when the verdict was settled
  Provenance machine;               // of the program that ran the rounds
  RoundsResult result;
  std::string stopped_by;  // the request's name ("SIGINT") when an interrupt stopped them
  // Each program's latency curve, its runs' curves added up: made from the
  // runs when empty (a record read back keeps these, not the runs' own).
  std::vector<std::vector<CurvePoint>> curves;
  // Read back from a file: the threshold and the gate (--threshold,
  // --fail-above) the rounds were judged with when they were saved.
  std::optional<double> saved_threshold_percent;
  std::optional<double> saved_fail_above_percent;
};

// Called after each complete round with the rounds so far: true when they
// have said enough. And before each run (program, round from 1), for a
// progress line.
using AfterRound = std::function<bool(const RoundsResult& so_far)>;
using BeforeRun = std::function<void(std::size_t program, std::size_t round)>;

// Runs the rounds of `plan` until its rounds are done, its budget is spent,
// `after_round` says enough, a run fails (the rounds before are kept), or a
// stop is requested (measure/stop_request.hpp), which lets the current run
// end and starts no other.
RoundsResult run_rounds(const RoundsPlan& plan, const AfterRound& after_round, const BeforeRun& before_run);

}  // namespace quendrix
