// The comparison of rounds.
#include "profile/compare/rounds_comparison.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "profile/results/statistics.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// A drift is claimed when |rho| sqrt(n - 1) passes the normal's 99.5%
// quantile (1% two-sided), and only from this many rounds on.
constexpr double DRIFT_Z = 2.5758293035489;
constexpr std::size_t DRIFT_ROUNDS = 10;

// The blocks' estimates are said to spread more than the rounds within them
// imply when the sum of their squared deviations, in units of the variance
// of a block's estimate that the Walsh averages' interval implies, passes
// the chi-square's 99% quantile (1%, one-sided), by the Wilson-Hilferty
// approximation, of the normal's 99% quantile Z_99.
constexpr double Z_99 = 2.3263478740408;
constexpr double Z_975_WIDTH = 2.0 * 1.959963984540054;

double chi_square_99(std::size_t degrees) {
  const auto k = static_cast<double>(degrees);
  const double term = 2.0 / (9.0 * k);
  const double root = 1.0 - term + Z_99 * std::sqrt(term);
  return k * root * root * root;
}

std::vector<double> log_ratios(const std::vector<double>& ratios) {
  std::vector<double> logs;
  logs.reserve(ratios.size());
  for (const double ratio : ratios) {
    logs.push_back(std::log(ratio));
  }
  return logs;
}

std::vector<double> ratios_of(const RoundsResult& result, std::size_t base, std::size_t other,
                              RoundsFigure figure) {
  std::vector<double> ratios;
  ratios.reserve(result.rounds.size());
  for (const RoundRecord& round : result.rounds) {
    ratios.push_back(figure_of(round.run_of(other).result, figure) /
                     figure_of(round.run_of(base).result, figure));
  }
  return ratios;
}

// The interval of the ratio from its log ratios: the confidence sequence's,
// or the Walsh averages'; with the estimate it is built around.
struct Estimate {
  double estimate = 0.0;
  std::optional<RatioBounds> interval;
};

Estimate estimate_of(const std::vector<double>& logs, IntervalKind kind) {
  Estimate estimate;
  if (logs.empty()) {
    return estimate;
  }
  if (kind == IntervalKind::sequence) {
    const MedianSequence sequence = median_sequence(logs);
    estimate.estimate = std::exp(sequence.median);
    estimate.interval = RatioBounds{sequence.low ? std::exp(*sequence.low) : 0.0,
                                    sequence.high ? std::exp(*sequence.high) : HUGE_VAL};
    return estimate;
  }
  if (const std::optional<ShiftInterval> interval = walsh_interval(logs)) {
    estimate.estimate = std::exp(interval->estimate);
    estimate.interval = RatioBounds{std::exp(interval->low), std::exp(interval->high)};
  } else {
    estimate.estimate = std::exp(median(logs));
  }
  return estimate;
}

// The rounds of one turn over the CPUs the plan rotates the rounds over: a
// block holds whole turns.
std::size_t rotation_cycle(const RoundsPlan& plan) {
  if (!plan.duet_cpus.empty()) {
    return plan.duet_cpus.size();
  }
  return std::max<std::size_t>(plan.cpus.size(), 1);
}

// Whether the blocks' estimates spread more than the rounds within them
// imply (the chi-square test above): the ratio moved from block to block.
bool blocks_spread(const BlockInterval& blocks, const std::vector<double>& logs) {
  const std::optional<ShiftInterval> walsh = walsh_interval(logs);
  if (!walsh || !(walsh->high > walsh->low)) {
    return blocks.spread > 0.0;
  }
  // The standard error of the estimate of all rounds, and of one block's:
  // a block holds 1 / count of the rounds.
  const double error = (walsh->high - walsh->low) / Z_975_WIDTH;
  const auto count = static_cast<double>(blocks.estimates.size());
  const double block_variance = error * error * count;
  const double squares = blocks.spread * blocks.spread * (count - 1.0);
  return squares / block_variance > chi_square_99(blocks.estimates.size() - 1);
}

// The median ratio of each CPU's rounds, when the rounds ran on more than
// one (the base's CPU in a duet).
std::vector<CpuRatio> cpu_ratios(const RoundsResult& result, const std::vector<double>& ratios,
                                 const RoundsPlan& plan) {
  std::map<unsigned, std::vector<double>> by_cpu;
  if (plan.cpus.size() < 2 && plan.duet_cpus.empty()) {
    return {};
  }
  for (std::size_t r = 0; r < result.rounds.size() && r < ratios.size(); ++r) {
    if (const std::optional<unsigned> cpu = result.rounds[r].run_of(0).cpu) {
      by_cpu[*cpu].push_back(ratios[r]);
    }
  }
  std::vector<CpuRatio> cpus;
  cpus.reserve(by_cpu.size());
  for (auto& [cpu, values] : by_cpu) {
    cpus.push_back({cpu, values.size(), median(values)});
  }
  return cpus.size() > 1 ? cpus : std::vector<CpuRatio>();
}

std::string sentence_of(const PairedComparison& comparison, const RoundsRecord& record,
                        const PairedOptions& options) {
  const std::string& base = record.labels.at(comparison.base);
  const std::string& other = record.labels.at(comparison.other);
  const std::string rounds = counted(comparison.ratios.size(), "round", "rounds");
  if (comparison.verdict == Verdict::different_work) {
    const RunRecord& base_run = record.result.rounds.front().run_of(comparison.base);
    const RunRecord& other_run = record.result.rounds.front().run_of(comparison.other);
    return other + " and " + base + " do different arithmetic: their checksums differ (" +
           checksum_text(other_run.result) + " and " + checksum_text(base_run.result) +
           ") with the same run settings, so no ratio is given";
  }
  if (comparison.ratios.empty()) {
    return "no round was complete, so nothing compares " + other + " with " + base;
  }
  if (comparison.verdict == Verdict::undecided) {
    return "too few rounds to decide between " + other + " and " + base + " (" + rounds +
           " cannot give p < " + fixed(SIGNIFICANCE_LEVEL, 2) + "; run 6 or more): ratio " +
           fixed(comparison.estimate, ratio_decimals({comparison.estimate}));
  }
  const bool sequence = comparison.kind == IntervalKind::sequence;
  SentenceParts parts;
  parts.other = other;
  parts.base = base;
  parts.verdict = comparison.verdict;
  parts.estimate = comparison.estimate;
  parts.interval = *comparison.interval;
  parts.interval_name = sequence ? "95% confidence sequence" : "95% CI";
  parts.scope = comparison.scope == IntervalScope::states_seen
                    ? "across the machine's states seen in this sitting"
                    : "within this sitting";
  parts.threshold_percent = options.threshold_percent;
  // The fixed test's p is no measure of a sequence stopped when decided,
  // nor of an interval the blocks widened: it is the rounds' alone.
  const bool widened = comparison.interval->low != comparison.within->low ||
                       comparison.interval->high != comparison.within->high;
  parts.tail =
      (sequence || widened ? std::string() : ", " + p_text(comparison.test.p_two_sided)) + ", " + rounds;
  parts.advice = "run more rounds";
  return verdict_sentence(parts);
}

PairedComparison compare_pair(const RoundsRecord& record, std::size_t other, const PairedOptions& options,
                              RoundsFigure figure) {
  PairedComparison comparison;
  comparison.base = 0;
  comparison.other = other;
  const RoundsResult& result = record.result;
  comparison.ratios = ratios_of(result, 0, other, figure);
  comparison.base_median_ns = median(round_latencies(result, 0, figure));
  comparison.other_median_ns = median(round_latencies(result, other, figure));
  const std::vector<double> logs = log_ratios(comparison.ratios);
  comparison.kind = record.until_decided ? IntervalKind::sequence : IntervalKind::walsh;
  comparison.test = signed_rank_test(logs);
  const Estimate estimate = estimate_of(logs, comparison.kind);
  comparison.estimate = estimate.estimate;
  comparison.within = estimate.interval;
  comparison.interval = estimate.interval;
  comparison.cycle = rotation_cycle(record.plan);
  comparison.blocks = block_interval(logs, comparison.cycle);
  if (comparison.blocks && comparison.within) {
    comparison.block_bounds =
        RatioBounds{std::exp(comparison.blocks->low), std::exp(comparison.blocks->high)};
    comparison.interval = RatioBounds{std::min(comparison.within->low, comparison.block_bounds->low),
                                      std::max(comparison.within->high, comparison.block_bounds->high)};
    comparison.scope = IntervalScope::states_seen;
    comparison.blocks_wider = blocks_spread(*comparison.blocks, logs);
  }
  comparison.cpus = cpu_ratios(result, comparison.ratios, record.plan);
  comparison.drift_rho = order_correlation(logs);
  comparison.drifts =
      logs.size() >= DRIFT_ROUNDS &&
      std::fabs(comparison.drift_rho) * std::sqrt(static_cast<double>(logs.size() - 1)) > DRIFT_Z;

  if (!result.rounds.empty()) {
    const ProgramRun& base_run = result.rounds.front().run_of(0).result;
    const ProgramRun& other_run = result.rounds.front().run_of(other).result;
    const SettingNumbers base_settings = setting_numbers(base_run.settings);
    const SettingNumbers other_settings = setting_numbers(other_run.settings);
    comparison.settings = setting_differences(base_settings, other_settings, SettingCommands::profile_and_ab);
    comparison.checksums_differ =
        same_work(base_settings, other_settings) && !same_checksum(base_run, other_run);
    if (base_run.provenance && other_run.provenance) {
      for (const ProvenanceField& field : PROVENANCE_FIELDS) {
        if (field.describes_setup &&
            (*base_run.provenance).*field.value != (*other_run.provenance).*field.value) {
          comparison.differences.push_back(
              {&field, (*base_run.provenance).*field.value, (*other_run.provenance).*field.value});
        }
      }
    }
  }
  if (comparison.checksums_differ) {
    comparison.verdict = Verdict::different_work;
  } else if (comparison.interval) {
    comparison.verdict = verdict_of(*comparison.interval, options.threshold_percent);
  }
  if (options.fail_above_percent) {
    comparison.gate =
        comparison.verdict == Verdict::different_work
            ? GateResult::failed
            : gate_of(comparison.verdict == Verdict::undecided ? std::nullopt : comparison.interval,
                      *options.fail_above_percent);
  }
  comparison.sentence = sentence_of(comparison, record, options);
  return comparison;
}

// Whether the setup of two runs of one program differs: the build replaced
// between them (the CPU it was pinned to changes in a duet).
bool build_differs(const ProgramRun& first, const ProgramRun& run) {
  if (!first.provenance || !run.provenance) {
    return false;
  }
  return std::any_of(PROVENANCE_FIELDS.begin(), PROVENANCE_FIELDS.end(), [&](const ProvenanceField& field) {
    return field.describes_setup && field.key != "pinned_cpu" &&
           (*first.provenance).*field.value != (*run.provenance).*field.value;
  });
}

// A warning's kind: its words without those that hold a digit and the
// units after them. The runs of a program warn of the same thing each with
// its own figures ("6 steps stalled (above 8959 ns, 10x p99): 20.3 ms in
// all"), and are counted as one warning.
std::string warning_kind(std::string_view warning) {
  constexpr std::array<std::string_view, 6> UNITS = {"ns", "us", "\u00b5s", "ms", "s", "%"};
  std::string kind;
  bool after_number = false;
  while (!warning.empty()) {
    const std::size_t end = std::min(warning.find(' '), warning.size());
    const std::string_view word = warning.substr(0, end);
    warning.remove_prefix(std::min(end + 1, warning.size()));
    const bool number = word.find_first_of("0123456789") != std::string_view::npos;
    // A unit, bare or with its punctuation ("ms," "ns)").
    const std::string_view bare = word.substr(0, word.find_first_of(",.;:)"));
    const bool unit = after_number && std::find(UNITS.begin(), UNITS.end(), bare) != UNITS.end();
    after_number = number;
    if (!number && !unit) {
      kind += word;
      kind += ' ';
    }
  }
  return kind;
}

// A kind of warning as a program's runs gave it: in how many runs, and the
// first of them, with its round.
struct WarnedRuns {
  std::size_t count = 0;
  std::size_t first_round = 0;
  std::string first;
};

// The warnings of one program's runs: its own warnings of noise, counted by
// kind, and a checksum or a build that changed between rounds.
void add_program_warnings(RoundsReport& report, std::size_t program) {
  const RoundsResult& result = report.record.result;
  const std::string& label = report.record.labels[program];
  std::vector<std::string> kinds;  // in the order they first came
  std::map<std::string, WarnedRuns> warned;
  bool checksum_changed = false;
  bool build_changed = false;
  for (const RoundRecord& round : result.rounds) {
    const ProgramRun& run = round.run_of(program).result;
    const ProgramRun& first = result.rounds.front().run_of(program).result;
    for (const std::string& warning : run.warnings) {
      std::string kind = warning_kind(warning);
      WarnedRuns& runs = warned[kind];
      if (runs.count++ == 0) {
        runs.first_round = round.round;
        runs.first = warning;
        kinds.push_back(std::move(kind));
      }
    }
    checksum_changed = checksum_changed || !same_checksum(first, run);
    build_changed = build_changed || build_differs(first, run);
  }
  for (const std::string& kind : kinds) {
    const WarnedRuns& runs = warned.at(kind);
    std::string line = label + " warned of noise in " + decimal(runs.count) + " of ";
    line += counted(result.rounds.size(), "run", "runs");
    // One run's words alone: another's figures may differ.
    line += runs.count > 1 ? ", first in round " : ", in round ";
    line += decimal(runs.first_round);
    line += ": ";
    line += runs.first;
    report.warnings.push_back(std::move(line));
  }
  // A run whose pin was lost may have run on other CPUs.
  std::uint64_t lost = 0;
  std::size_t first_lost = 0;
  for (const RoundRecord& round : result.rounds) {
    const RunRecord& run = round.run_of(program);
    if (run.pin_lost && lost++ == 0) {
      first_lost = round.round;
    }
  }
  if (lost > 0) {
    report.warnings.push_back(
        label + " lost its pin to its CPU in " + decimal(lost) + " of " +
        counted(result.rounds.size(), "run", "runs") + (lost > 1 ? ", first in round " : ", in round ") +
        decimal(first_lost) +
        ": at the run's end it could run on other CPUs (taking a CPU offline breaks the pins "
        "to it)");
  }
  if (checksum_changed) {
    report.warnings.push_back("the checksum of " + label +
                              " changed between rounds: the program computed different things");
  }
  if (build_changed) {
    report.warnings.push_back("the provenance of " + label +
                              " changed between rounds: the program was replaced while the rounds ran");
  }
}

// The warnings of the rounds themselves and of the programs' own outputs,
// and the notes.
void add_warnings(RoundsReport& report) {
  const RoundsResult& result = report.record.result;
  for (std::size_t program = 0; program < report.record.labels.size(); ++program) {
    add_program_warnings(report, program);
  }
  for (const PairedComparison& comparison : report.comparisons) {
    if (comparison.drifts) {
      std::string warning = "the ratio of " + report.record.labels[comparison.other] + " to ";
      warning += report.record.labels[comparison.base];
      warning += comparison.drift_rho > 0.0 ? " rose" : " fell";
      warning += " while the rounds ran (Spearman's rho ";
      warning += fixed(comparison.drift_rho, 2);
      warning +=
          " against the round's number): the machine's state changed during the sitting, so the "
          "ratio depends on when it is measured, and another sitting may well find another";
      report.warnings.push_back(std::move(warning));
    } else if (comparison.blocks_wider) {
      std::string warning = "the ratio of " + report.record.labels[comparison.other] + " to ";
      warning += report.record.labels[comparison.base];
      warning += " moved between blocks of ";
      warning += decimal(comparison.blocks->blocks.front().end);
      warning +=
          " rounds more than the rounds within them vary: the machine's state changed during the "
          "sitting, and the interval covers only the states it saw";
      report.warnings.push_back(std::move(warning));
    }
  }
  const RoundsPlan& plan = report.record.plan;
  if (!plan.cpu && plan.duet_cpus.empty() && plan.cpus.empty()) {
    report.notes.emplace_back("the runs were not pinned to a CPU: --cpu K pins every run to CPU K");
  }
  for (std::size_t program = 0; program < report.record.labels.size(); ++program) {
    if (!result.rounds.empty() && result.rounds.front().run_of(program).result.kind == ProgramKind::bench) {
      report.notes.push_back(report.record.labels[program] +
                             " is a quendrix-bench: its report tells nothing of its build");
    }
  }
}

}  // namespace

std::string program_letter(std::size_t index) {
  constexpr std::size_t LETTERS = 26;
  if (index < LETTERS) {
    // Not a braced list, which would be the two characters 1 and the letter.
    std::string letter(1, static_cast<char>('A' + index));
    return letter;
  }
  // Inserted, not "P" + ...: GCC 12 warns wrongly (-Wrestrict) on that form.
  std::string text = decimal(index + 1);
  text.insert(text.begin(), 'P');
  return text;
}

double figure_of(const ProgramRun& run, RoundsFigure figure) {
  return figure == RoundsFigure::steady_mean && run.steady_ns ? *run.steady_ns : run.latency_ns;
}

RoundsFigure figure_for(const RoundsResult& result) {
  for (const RoundRecord& round : result.rounds) {
    for (const RunRecord& run : round.runs) {
      if (!run.result.steady_ns) {
        return RoundsFigure::mean;
      }
    }
  }
  return RoundsFigure::steady_mean;
}

std::vector<double> round_latencies(const RoundsResult& result, std::size_t program, RoundsFigure figure) {
  std::vector<double> latencies;
  latencies.reserve(result.rounds.size());
  for (const RoundRecord& round : result.rounds) {
    latencies.push_back(figure_of(round.run_of(program).result, figure));
  }
  return latencies;
}

RoundsReport compare_rounds(RoundsRecord record, const PairedOptions& options) {
  RoundsReport report;
  report.record = std::move(record);
  report.options = options;
  report.figure = figure_for(report.record.result);
  for (std::size_t other = 1; other < report.record.labels.size(); ++other) {
    report.comparisons.push_back(compare_pair(report.record, other, options, report.figure));
  }
  add_warnings(report);
  report.curves = report.record.curves;
  if (report.curves.empty()) {
    for (std::size_t program = 0; program < report.record.labels.size(); ++program) {
      std::map<std::uint64_t, std::uint64_t> counts;
      for (const RoundRecord& round : report.record.result.rounds) {
        for (const CurvePoint& point : round.run_of(program).result.curve) {
          counts[point.value_ns] += point.count;
        }
      }
      std::vector<CurvePoint>& curve = report.curves.emplace_back();
      for (const auto& [value, count] : counts) {
        curve.push_back({value, count});
      }
    }
  }
  if (options.fail_above_percent) {
    GateResult gate = GateResult::passed;
    for (const PairedComparison& comparison : report.comparisons) {
      report.different_work = report.different_work || comparison.verdict == Verdict::different_work;
      if (comparison.gate) {
        gate = worse_gate(gate, *comparison.gate);
      }
    }
    report.gate = gate;
  }
  return report;
}

bool rounds_settled(const RoundsResult& so_far, std::size_t programs, const PairedOptions& options) {
  for (std::size_t other = 1; other < programs; ++other) {
    const Estimate estimate =
        estimate_of(log_ratios(ratios_of(so_far, 0, other, figure_for(so_far))), IntervalKind::sequence);
    if (!estimate.interval) {
      return false;
    }
    if (options.threshold_percent || !options.fail_above_percent) {
      const Verdict verdict = verdict_of(*estimate.interval, options.threshold_percent);
      if (verdict == Verdict::same || verdict == Verdict::inconclusive) {
        return false;
      }
    }
    if (options.fail_above_percent &&
        gate_of(estimate.interval, *options.fail_above_percent) == GateResult::inconclusive) {
      return false;
    }
  }
  return true;
}

}  // namespace quendrix
