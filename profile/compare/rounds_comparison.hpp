// The comparison of rounds: each program against the first, the base, round
// by round. The unit is the round: its ratio of the program's latency to the
// base's, taken within the round, so that what the machine did to both in
// that round cancels. The estimate and the 95% interval within the sitting
// come from the rounds' log ratios (paired_statistics.hpp): the Walsh
// averages' for a fixed number of rounds, the confidence sequence's when
// the rounds were stopped once the verdict was settled. But the ratio
// itself moves with the machine's state (the neighbours' load, the CPU,
// its frequency) on a scale of minutes, so the rounds of one sitting are
// not independent draws of it: the interval of the blocks of consecutive
// rounds, which widens with that movement as far as the sitting saw it, is
// joined to it, and the verdict and the gate come from the two together.
// Computed once, by compare_rounds; the writers of output/ only print it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/compare/comparison.hpp"
#include "profile/compare/paired_statistics.hpp"
#include "profile/compare/verdict.hpp"
#include "profile/rounds/rounds.hpp"
#include "profile/rounds/rounds_file.hpp"

namespace quendrix {

// The figure of a run that the rounds compare: the mean step, or, when
// every run is a profile's, the mean step without its stalls, so that the
// time the CPU was taken from a run (on a loaded machine, most of its
// noise) counts for neither program.
enum class RoundsFigure { mean, steady_mean };

// The figure `figure` of `run`.
double figure_of(const ProgramRun& run, RoundsFigure figure);

// The figure of the rounds so far: steady_mean when every run has one.
RoundsFigure figure_for(const RoundsResult& result);

struct PairedOptions {
  std::optional<double> threshold_percent;
  std::optional<double> fail_above_percent;
};

enum class IntervalKind {
  walsh,     // the Walsh averages' interval, for a fixed number of rounds
  sequence,  // the confidence sequence of the median, valid at any stop
};

// What the interval of the verdict covers.
enum class IntervalScope {
  within_sitting,  // the rounds' interval alone: too few rounds for blocks
  states_seen,     // joined to the blocks': the machine's states the sitting saw
};

// The rounds a CPU ran and their median ratio, with --cpus or a duet (the
// base's CPU in a duet).
struct CpuRatio {
  unsigned cpu = 0;
  std::size_t rounds = 0;
  double median_ratio = 0.0;
};

struct PairedComparison {
  std::size_t base = 0;  // programs' indices in the record
  std::size_t other = 0;
  std::vector<double> ratios;   // other / base, per complete round
  double base_median_ns = 0.0;  // the median of its rounds' latencies
  double other_median_ns = 0.0;
  double estimate = 0.0;  // of the ratio: the interval is built around it
  // The interval of the verdict and the gate: `within` and `blocks` joined
  // (from the lower of their low ends to the higher of their high ends), or
  // `within` alone.
  std::optional<RatioBounds> interval;
  IntervalScope scope = IntervalScope::within_sitting;
  IntervalKind kind = IntervalKind::walsh;
  std::optional<RatioBounds> within;  // the rounds' own: Walsh averages' or sequence's
  // The blocks of consecutive rounds (of log ratios), each a whole number of
  // `cycle` rounds: the CPUs the rounds rotate over.
  std::optional<BlockInterval> blocks;
  std::optional<RatioBounds> block_bounds;  // their interval, as ratios
  std::size_t cycle = 1;
  std::vector<CpuRatio> cpus;  // by CPU, with more than one
  SignedRankTest test;         // of the log ratios against 0
  Verdict verdict = Verdict::undecided;
  std::optional<GateResult> gate;
  std::string sentence;
  // Spearman's rho of the log ratios against the round's number, and
  // whether it shows a drift at 1%. And whether the blocks' interval is
  // wider than the rounds' own by a half or more: the ratio moved between
  // blocks more than the rounds within them vary.
  double drift_rho = 0.0;
  bool drifts = false;
  bool blocks_wider = false;
  std::vector<SettingDifference> settings;  // empty: the same settings
  bool checksums_differ = false;            // with the same settings: different arithmetic
  std::vector<ProvenanceDifference> differences;
};

struct RoundsReport {
  RoundsReport() = default;
  // The comparisons' differences point into the record's provenance: a move
  // keeps it where it is, a copy would not.
  RoundsReport(const RoundsReport&) = delete;
  RoundsReport& operator=(const RoundsReport&) = delete;
  RoundsReport(RoundsReport&&) = default;
  RoundsReport& operator=(RoundsReport&&) = default;
  ~RoundsReport() = default;

  RoundsRecord record;
  PairedOptions options;
  RoundsFigure figure = RoundsFigure::mean;
  std::vector<PairedComparison> comparisons;
  // What makes the figures less than they seem: a program's own warnings of
  // noise, a checksum or a build that changed between rounds, a drift of a
  // ratio. And notes that explain them (runs not pinned).
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  // With a gate: the worst of the comparisons' results, and whether a pair
  // of programs did different arithmetic.
  std::optional<GateResult> gate;
  bool different_work = false;
  // Each program's latency curve over every round (empty for a benchmark).
  std::vector<std::vector<CurvePoint>> curves;
  // The text in full (ab --verbose; compare's text of rounds): the figure
  // compared, the test and the interval.
  bool verbose = false;
};

// The letter of the program at `index` in the outputs: A, B, ..., Z, then
// P27, P28, ...
std::string program_letter(std::size_t index);

// The rounds' figures of `program`, one per complete round.
std::vector<double> round_latencies(const RoundsResult& result, std::size_t program, RoundsFigure figure);

// Compares every program after the first with the first, from the record's
// complete rounds.
RoundsReport compare_rounds(RoundsRecord record, const PairedOptions& options);

// Whether the rounds so far settle every comparison, for the stop when
// decided: each one's confidence sequence lies wholly on one side (with a
// threshold: above it, below its inverse, or within it; without: away from
// 1), or for a gate wholly above or at most its limit.
bool rounds_settled(const RoundsResult& so_far, std::size_t programs, const PairedOptions& options);

}  // namespace quendrix
