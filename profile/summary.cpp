// The summary of a profile, computed once, and its field tables.
#include "profile/summary.hpp"

#include <algorithm>
#include <type_traits>

#include "model/control_loop.hpp"
#include "profile/text_tools.hpp"

namespace quendrix {
namespace {

// The digits people are shown: a mean to a tenth of a nanosecond, a ratio
// to a thousandth, a percentage to a hundredth, a checksum as the benchmark
// prints it.
constexpr int MEAN_DECIMALS = 1;
constexpr int RATIO_DECIMALS = 3;
constexpr int PERCENT_DECIMALS = 2;
constexpr int CHECKSUM_DECIMALS = 4;
// The histogram's error bound, 1/128, in full.
constexpr int ERROR_BOUND_DECIMALS = 7;

// An empty optional becomes the monostate alternative, so CPU 0 prints as "0" while no CPU prints
// as the placeholder. The value is widened to the one integer type the variant holds.
FieldValue optional_value(std::optional<unsigned> value) {
  return value ? FieldValue{std::uint64_t{*value}} : FieldValue{};
}

FieldValue optional_value(std::optional<double> value) { return value ? FieldValue{*value} : FieldValue{}; }

// The text is copied into the variant, so the field does not depend on the optional it came from.
FieldValue optional_value(const std::optional<std::string>& value) {
  return value ? FieldValue{*value} : FieldValue{};
}

}  // namespace

// Reduces the raw results to the figures the field tables read. The order matters in two places:
// the step and bound distributions must exist before their ratio is taken, and the repetitions
// must be summarized before analyse_noise receives them.
ProfileSummary summarize_profile(const ProfileResults& results) {
  ProfileSummary summary;
  summary.options = results.options;
  summary.setup = results.setup;
  summary.clock = summarize(results.clock);
  summary.steps = summarize(results.steps);
  summary.histogram = histogram_rows(results.steps);
  summary.curve = curve_points(results.steps);
  std::uint64_t index = 0;
  for (const RunResult& run : results.runs) {
    const std::optional<double> ratio = bound_ratio(run);
    // The index is incremented before use, so the first run is number 1.
    summary.runs.push_back({++index, run, ratio});
    if (ratio) {
      // value_or seeds the range with the first ratio found, so no artificial starting value can
      // leak into the result. Ratios of 1.2, none and 1.1 give a lowest of 1.1 and a highest of
      // 1.2; if no run has a ratio, both stay absent.
      summary.lowest_run_ratio = std::min(summary.lowest_run_ratio.value_or(*ratio), *ratio);
      summary.highest_run_ratio = std::max(summary.highest_run_ratio.value_or(*ratio), *ratio);
    }
  }
  summary.repetitions = summarize_runs(results.runs);
  summary.bound = summarize(results.bound);
  // A ratio of the two overall means, not an average of the runs' ratios, so it need not equal the
  // middle of the lowest and highest run ratio.
  summary.step_to_bound_ratio = bound_ratio(summary.steps, summary.bound);
  summary.noise = analyse_noise(results.steps, results.runs, summary.repetitions);
  summary.notes = noise_notes(results.setup);
  return summary;
}

// Shared by the step, bound and per-run tables, so a change here changes the fields of all three.
// The key is stored as a view: the characters behind count_key must outlive the returned fields.
std::vector<Field> distribution_fields(const LatencySummary& summary, std::string_view count_key) {
  std::vector<Field> fields = {
      {count_key, "count", summary.count},
      {"min_ns", "min", summary.min_ns},
      {"mean_ns", "mean", summary.mean_ns, MEAN_DECIMALS},
  };
  // The index ties the two arrays together: percentiles_ns must hold its values in the order of
  // PERCENTILES.
  for (std::size_t i = 0; i < PERCENTILES.size(); ++i) {
    fields.push_back({PERCENTILES[i].key, PERCENTILES[i].label, summary.percentiles_ns[i]});
  }
  fields.push_back({"max_ns", "max", summary.max_ns});
  return fields;
}

// Puts the run number before the shared distribution fields and the run's own figures after them.
// The loop takes the fields by non-const reference so that it can move them out of the temporary
// vector.
std::vector<Field> run_fields(const RunSummary& run, std::string_view count_key) {
  std::vector<Field> fields = {{"run", "run", run.run}};
  for (Field& field : distribution_fields(run.result.steps, count_key)) {
    fields.push_back(std::move(field));
  }
  fields.push_back({"checksum", "checksum", run.result.checksum, CHECKSUM_DECIMALS});
  fields.push_back({"bound_mean_ns", "bound mean", run.result.bound_mean_ns, MEAN_DECIMALS});
  fields.push_back(
      {"step_to_bound_ratio", "step/bound", optional_value(run.step_to_bound_ratio), RATIO_DECIMALS});
  return fields;
}

// Builds the tables in the order in which they are returned. Optional figures go through
// optional_value, so a missing one keeps its row with an absent value instead of shifting the
// fields after it.
std::vector<Section> summary_sections(const ProfileSummary& summary) {
  std::vector<Section> sections;

  const RunOptions& options = summary.options;
  sections.push_back({"config",
                      "Configuration",
                      {{"repetitions", "repetitions", options.repetitions},
                       {"iterations", "timed steps per run", options.iterations},
                       {"warmup", "warm-up steps per run", options.warmup},
                       {"cpu", "--cpu", optional_value(options.cpu)}}});

  Section provenance{"provenance", "Where it ran", {}};
  // Each row of PROVENANCE_FIELDS carries a pointer to a member, which .* applies to this
  // profile's provenance. A new row there appears here without a change to this loop.
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    provenance.fields.push_back({field.key, field.label, summary.setup.provenance.*field.value});
  }
  sections.push_back(std::move(provenance));

  const ProfileSetup& setup = summary.setup;
  // The pinned CPU here comes from the setup, whereas the configuration section's CPU comes from
  // the options.
  sections.push_back({"platform",
                      "Platform",
                      {{"build_type", "build type", setup.provenance.build_type},
                       {"optimized", "optimised", setup.optimized},
                       {"pinned_cpu", "pinned to CPU", optional_value(setup.pinned_cpu)},
                       {"start_cpu", "started on CPU", optional_value(setup.start_cpu)},
                       {"governor", "frequency governor", optional_value(setup.governor)}}});

  // Picks four figures by hand instead of calling distribution_fields, because the count is one of
  // pairs while the times are the cost of a single reading.
  sections.push_back({"clock",
                      "Clock (ns)",
                      {{"pairs", "back-to-back pairs", summary.clock.count},
                       {"reading_p50_ns", "one reading, median", summary.clock.at(P50)},
                       {"reading_min_ns", "one reading, min", summary.clock.min_ns},
                       {"reading_mean_ns", "one reading, mean", summary.clock.mean_ns, MEAN_DECIMALS}}});

  // The error bound is a constant of the histogram, not a measurement. It goes with the
  // percentiles so that a reader can judge them: at 1/128, a percentile of 12800 ns is uncertain
  // by about 100 ns.
  Section steps{"steps", "Per-step latency (ns)", distribution_fields(summary.steps, "count")};
  steps.fields.push_back({"percentile_error_bound", "percentile error bound",
                          LatencyHistogram::RELATIVE_ERROR_BOUND, ERROR_BOUND_DECIMALS});
  sections.push_back(std::move(steps));

  // These are statistics over the runs' means, not over single steps, hence the mean_ prefix of
  // the keys. The label "spread above 5%" spells out the value of UNSTABLE_SPREAD_PERCENT, so the
  // two must be changed together.
  const RepetitionSummary& repetitions = summary.repetitions;
  sections.push_back(
      {"repetitions",
       "Repetitions",
       {{"count", "runs", repetitions.count},
        {"mean_median_ns", "median of the runs' means", repetitions.median_ns, MEAN_DECIMALS},
        {"mean_mad_ns", "median absolute deviation", repetitions.mad_ns, MEAN_DECIMALS},
        {"mean_min_ns", "lowest mean", repetitions.min_ns, MEAN_DECIMALS},
        {"mean_max_ns", "highest mean", repetitions.max_ns, MEAN_DECIMALS},
        {"spread_percent", "spread (MAD / median, %)", repetitions.spread_percent, PERCENT_DECIMALS},
        {"unstable", "spread above 5%", repetitions.unstable},
        {"checksums_equal", "checksums equal", repetitions.checksums_equal}}});

  // SENSOR_COUNT is converted to the variant's integer type so that it is printed as a count.
  Section bound{"bound",
                "Bound: the step's sine calls alone (ns)",
                {{"sine_calls_per_set", "sine calls per set", std::uint64_t{SENSOR_COUNT}}}};
  for (Field& field : distribution_fields(summary.bound, "count")) {
    bound.fields.push_back(std::move(field));
  }
  // With a step mean of 1200 ns and a bound mean of 1000 ns this shows 1.200; it is absent when
  // the bound's mean is zero.
  bound.fields.push_back({"step_to_bound_ratio", "step mean / sine bound",
                          optional_value(summary.step_to_bound_ratio), RATIO_DECIMALS});
  bound.fields.push_back(
      {"run_ratio_min", "lowest run's ratio", optional_value(summary.lowest_run_ratio), RATIO_DECIMALS});
  bound.fields.push_back(
      {"run_ratio_max", "highest run's ratio", optional_value(summary.highest_run_ratio), RATIO_DECIMALS});
  sections.push_back(std::move(bound));

  // The key "unstable" also occurs in the repetitions section with a value from another source;
  // only the section's key tells the two apart.
  const NoiseSummary& noise = summary.noise;
  sections.push_back(
      {"noise",
       "Noise",
       {{"stall_threshold_ns", "stall threshold (ns)", noise.stall_threshold_ns},
        {"stall_count", "stalled steps", noise.stall_count},
        {"stall_total_ns", "time of the stalled steps (ns)", noise.stall_total_ns, 0},
        {"stall_share_percent", "share of all steps' time (%)", noise.stall_share_percent, PERCENT_DECIMALS},
        {"largest_mean_to_median", "largest run mean / its median", noise.largest_mean_to_median,
         RATIO_DECIMALS},
        {"largest_mean_to_median_run", "in run", noise.largest_mean_to_median_run},
        {"runs_mean_far_from_median", "runs with a mean far from the median",
         noise.runs_mean_far_from_median},
        {"run_ratio_spread_percent", "spread of the runs' step/bound ratios (%)",
         noise.run_ratio_spread_percent, PERCENT_DECIMALS},
        {"unstable", "unstable", noise.unstable}}});
  return sections;
}

// Chooses the format by the type the variant holds, not by the field's key. Only doubles use the
// field's decimals: 1.5 with three decimals gives "1.500", while a count ignores them.
std::string display_text(const Field& field, std::string_view absent) {
  return std::visit(
      [&](const auto& value) -> std::string {
        using Type = std::decay_t<decltype(value)>;
        // The branches are chosen at compile time because each must compile only for its own type.
        // The last one takes whatever remains, now only std::string; a new alternative that does
        // not convert to a string would fail to compile there.
        if constexpr (std::is_same_v<Type, std::monostate>) {
          return std::string(absent);
        } else if constexpr (std::is_same_v<Type, std::uint64_t>) {
          return decimal(value);
        } else if constexpr (std::is_same_v<Type, double>) {
          return fixed(value, field.decimals);
        } else if constexpr (std::is_same_v<Type, bool>) {
          return value ? "yes" : "no";
        } else {
          return value;
        }
      },
      field.value);
}

}  // namespace quendrix
