// The comparison of result files.
#include "profile/compare/comparison.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "profile/results/counts.hpp"
#include "profile/results/statistics.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// The fewest runs of each file, and files of each side, that can decide,
// for the advice.
constexpr std::size_t UNITS_THAT_CAN_DECIDE = 4;

std::string_view unit_word(CompareUnit unit, std::size_t count) {
  if (unit == CompareUnit::run) {
    return count == 1 ? "run" : "runs";
  }
  return count == 1 ? "file" : "files";
}

// Reads the verdict, units, ratio, interval and test of `comparison`, so compare_one calls it only
// once those are filled in.
std::string sentence_of(const Comparison& comparison, const FileCompareOptions& options) {
  const std::string& base = comparison.base_side->label;
  const std::string& other = comparison.other_side->label;
  if (comparison.verdict == Verdict::undecided) {
    // Four a side is the smallest equal count for which the exact two-sided rank test can fall
    // below 0.05: 2 / C(8, 4) = 2 / 70 = 0.029, where three a side give at best 2 / C(6, 3) = 2 /
    // 20 = 0.1.
    const std::string advice =
        comparison.unit == CompareUnit::run
            ? "repeat with --repetitions " + decimal(UNITS_THAT_CAN_DECIDE) + " or more"
            : "give " + decimal(UNITS_THAT_CAN_DECIDE) + " files a side or more";
    return "too few " + std::string(unit_word(comparison.unit, 2)) + " to decide between " + other + " and " +
           base + " (" + decimal(comparison.other_units.size()) + " and " +
           decimal(comparison.base_units.size()) + " " + std::string(unit_word(comparison.unit, 2)) +
           " cannot give p < " + fixed(SIGNIFICANCE_LEVEL, 2) + "; " + advice + "): ratio " +
           fixed(comparison.ratio, ratio_decimals({comparison.ratio}));
  }
  SentenceParts parts;
  parts.other = other;
  parts.base = base;
  parts.verdict = comparison.verdict;
  // Dereferenced without a test: compare_one moves the verdict off `undecided` only where it has
  // an interval.
  parts.estimate = comparison.interval->estimate;
  parts.interval = {comparison.interval->low, comparison.interval->high};
  parts.threshold_percent = options.threshold_percent;
  parts.tail = ", " + p_text(comparison.test.p_two_sided);
  parts.advice = comparison.unit == CompareUnit::run ? "repeat with more runs" : "compare more files";
  return verdict_sentence(parts);
}

// The units of a side: the runs' means of its one file, or the median of
// each file's.
std::vector<double> units_of(const CompareSide& side, CompareUnit unit) {
  // One file is enough here, since compare_results picks `run` only when no side holds several.
  if (unit == CompareUnit::run) {
    return side.files.front()->run_means_ns;
  }
  std::vector<double> units;
  units.reserve(side.files.size());
  for (const ResultFile* file : side.files) {
    // Each file counts once however many runs it has: run means of 10, 11 and 30 ns give the one
    // unit 11.
    units.push_back(median(file->run_means_ns));
  }
  return units;
}

// Keeps the addresses of both sides and of their first files, so these must already be where they
// will stay. Each side needs at least one file, since `front()` is taken of it.
Comparison compare_one(const CompareSide& base_side, const CompareSide& other_side, CompareUnit unit,
                       const FileCompareOptions& options) {
  Comparison comparison;
  comparison.base_side = &base_side;
  comparison.other_side = &other_side;
  comparison.base = base_side.files.front();
  comparison.other = other_side.files.front();
  const ResultFile& base = *comparison.base;
  const ResultFile& other = *comparison.other;
  comparison.unit = unit;
  comparison.base_units = units_of(base_side, unit);
  comparison.other_units = units_of(other_side, unit);
  comparison.base_median_ns = median(comparison.base_units);
  comparison.other_median_ns = median(comparison.other_units);
  // A base median of 0 leaves the ratio at 0 rather than dividing by it.
  comparison.ratio =
      comparison.base_median_ns > 0.0 ? comparison.other_median_ns / comparison.base_median_ns : 0.0;
  // The two calls take the sides in opposite order: the test ranks the other's units against the
  // base's, while the interval is of other over base.
  comparison.test = mann_whitney(comparison.other_units, comparison.base_units);
  comparison.interval = ratio_interval(comparison.base_units, comparison.other_units);
  if (comparison.interval) {
    comparison.verdict =
        verdict_of({comparison.interval->low, comparison.interval->high}, options.threshold_percent);
  }
  // With the option given the gate is always set; a missing interval is passed on as nullopt, for
  // gate_of to judge, rather than skipped.
  if (options.fail_above_percent) {
    comparison.gate = gate_of(comparison.interval ? std::optional<RatioBounds>(RatioBounds{
                                                        comparison.interval->low, comparison.interval->high})
                                                  : std::nullopt,
                              *options.fail_above_percent);
  }
  comparison.sentence = sentence_of(comparison, options);

  for (const ComparedFigure& figure : COMPARED_FIGURES) {
    FigureComparison row{&figure, base.figure(figure.key), other.figure(figure.key), std::nullopt};
    if (!row.base && !row.other) {
      continue;
    }
    // A base of 0 has no ratio, but its row stays: overruns going from 0 to 3 show both numbers
    // and an empty ratio.
    if (row.base && row.other && *row.base > 0.0) {
      row.ratio = *row.other / *row.base;
    }
    comparison.figures.push_back(row);
  }
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    // `field.value` is a pointer to a member of the provenance, so one loop serves every field;
    // those that don't describe the setup may differ without being listed.
    if (field.describes_setup && base.provenance.*field.value != other.provenance.*field.value) {
      comparison.differences.push_back({&field, base.provenance.*field.value, other.provenance.*field.value});
    }
  }
  comparison.settings = setting_differences(base, other);
  // Bit for bit, as the runs of one profile are compared; and only where the
  // two count the same steps (a file of the first schema has no settings,
  // and is compared as before).
  comparison.checksums_compared =
      same_work(setting_numbers(base), setting_numbers(other)) || !base.figure("config.iterations");
  // Comparing the bits lets a NaN equal an identical NaN and tells 0.0 from -0.0, which `==` on
  // doubles would not. The `&&` keeps `front()` from being reached when the checksums are not
  // compared.
  comparison.checksums_differ =
      comparison.checksums_compared && std::bit_cast<std::uint64_t>(base.run_checksums.front()) !=
                                           std::bit_cast<std::uint64_t>(other.run_checksums.front());
  return comparison;
}

std::string side_label(const std::vector<const ResultFile*>& files) {
  std::string label;
  for (const ResultFile* file : files) {
    label += label.empty() ? "" : " + ";
    label += file->path;
  }
  return label;
}

}  // namespace

// Entry i belongs to RUN_SETTINGS[i], looked up in the file's figures as "config." plus the
// setting's key.
SettingNumbers setting_numbers(const ResultFile& file) {
  SettingNumbers numbers;
  for (std::size_t i = 0; i < RUN_SETTING_COUNT; ++i) {
    std::string key = "config.";
    key += RUN_SETTINGS.at(i).key;
    if (const std::optional<double> value = file.figure(key)) {
      // The reader takes no other number for a setting than a count; one
      // made otherwise counts as 0, or as the most from 2^64 on.
      numbers.at(i) = count_of(*value).value_or(*value >= COUNT_LIMIT ? UINT64_MAX : 0);
    }
  }
  return numbers;
}

std::vector<SettingDifference> setting_differences(const ResultFile& base, const ResultFile& other) {
  return setting_differences(setting_numbers(base), setting_numbers(other), SettingCommands::profile);
}

CompareReport compare_results(std::vector<ResultFile> files, const std::vector<std::size_t>& side_starts,
                              const FileCompareOptions& options) {
  CompareReport report;
  // The files move into the report before any side is built, because the sides point at its
  // elements; `report.files` must not grow or shrink afterwards.
  report.files = std::move(files);
  report.options = options;
  std::vector<std::size_t> starts = side_starts;
  if (starts.empty()) {
    for (std::size_t i = 0; i < report.files.size(); ++i) {
      starts.push_back(i);
    }
  }
  bool several = false;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    // A side ends where the next starts, the last at the end of the files: starts {0, 2} over 5
    // files give files 0 to 1 and 2 to 4. The starts must ascend strictly, or a side would be
    // empty.
    const std::size_t end = s + 1 < starts.size() ? starts[s + 1] : report.files.size();
    CompareSide side;
    for (std::size_t i = starts[s]; i < end; ++i) {
      side.files.push_back(&report.files[i]);
    }
    side.label = side_label(side.files);
    several = several || side.files.size() > 1;
    report.sides.push_back(std::move(side));
  }
  // One side with several files switches every comparison to files, so a side with a single file
  // then has just one unit.
  const CompareUnit unit = several ? CompareUnit::file : CompareUnit::run;
  // A loop of its own, after all sides are in place: adding a side can reallocate `report.sides`,
  // which would leave the pointers kept by compare_one dangling.
  for (std::size_t s = 1; s < report.sides.size(); ++s) {
    report.comparisons.push_back(compare_one(report.sides.front(), report.sides[s], unit, options));
    if (const std::optional<GateResult>& gate = report.comparisons.back().gate) {
      report.gate = report.gate ? worse_gate(*report.gate, *gate) : *gate;
    }
  }
  for (const ResultFile& file : report.files) {
    for (const std::string& warning : file.warnings) {
      report.warnings.push_back(file.path + ": " + warning);
    }
  }
  return report;
}

CompareReport compare_results(std::vector<ResultFile> files, std::optional<double> fail_above_percent) {
  return compare_results(std::move(files), {}, {std::nullopt, fail_above_percent});
}

}  // namespace quendrix
