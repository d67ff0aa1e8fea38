// The CSV form of a profile: a header line and one line of values, so that
// the lines of many profiles can be collected under one header. The columns
// are documented in docs/profile.md; an absent value is an empty field.
#include <optional>
#include <string>
#include <vector>

#include "profile/statistics.hpp"
#include "profile/text_tools.hpp"
#include "profile/writers.hpp"

namespace quendrix {

// Each summary is computed once, its figures are turned into text in a table of named fields, and
// the table is then joined into the two lines. Absent optionals and an empty list of runs give an
// empty string, so the number of fields is the same for every profile.
std::string csv_report(const ProfileResults& results) {
  const ProfileOptions& options = results.options;
  const ProfileSetup& setup = results.setup;
  const LatencySummary steps = summarize(results.steps);
  const LatencySummary clock = summarize(results.clock);
  const LatencySummary bound = summarize(results.bound);
  const RepetitionSummary repetitions = summarize_runs(results.runs);
  const std::optional<double> ratio = bound_ratio(steps, bound);
  const NotRunning found = not_running(results);
  // Tests for presence, not for zero, so CPU 0 is written as 0 and only an absent CPU leaves the
  // field empty.
  const auto optional_cpu = [](std::optional<unsigned> cpu) { return cpu ? decimal(*cpu) : std::string(); };

  // Name and value sit side by side so that the two lines cannot get out of step; the order here
  // is the column order. The loop below copies values as they stand, so free text has to go
  // through csv_field here.
  const std::vector<std::pair<std::string_view, std::string>> columns = {
      {"schema", PROFILE_SCHEMA},
      {"version", csv_field(setup.version)},
      {"repetitions", decimal(options.repetitions)},
      {"iterations", decimal(options.iterations)},
      {"warmup", decimal(options.warmup)},
      {"pinned_cpu", optional_cpu(setup.pinned_cpu)},
      {"build_type", csv_field(setup.build_type)},
      {"optimized", setup.optimized ? "true" : "false"},
      {"governor", setup.governor ? csv_field(*setup.governor) : std::string()},
      {"clock_reading_p50_ns", decimal(clock.p50_ns)},
      {"steps", decimal(steps.count)},
      {"min_ns", decimal(steps.min_ns)},
      {"mean_ns", shortest(steps.mean_ns)},
      {"p50_ns", decimal(steps.p50_ns)},
      {"p90_ns", decimal(steps.p90_ns)},
      {"p99_ns", decimal(steps.p99_ns)},
      {"p99_9_ns", decimal(steps.p99_9_ns)},
      {"p99_99_ns", decimal(steps.p99_99_ns)},
      {"max_ns", decimal(steps.max_ns)},
      {"run_mean_median_ns", shortest(repetitions.median_ns)},
      {"run_mean_mad_ns", shortest(repetitions.mad_ns)},
      {"run_mean_min_ns", shortest(repetitions.min_ns)},
      {"run_mean_max_ns", shortest(repetitions.max_ns)},
      {"run_spread_percent", shortest(repetitions.spread_percent)},
      {"unstable", repetitions.unstable ? "true" : "false"},
      {"checksum", results.runs.empty() ? std::string() : shortest(results.runs.front().checksum)},
      {"checksums_equal", repetitions.checksums_equal ? "true" : "false"},
      {"bound_mean_ns", shortest(bound.mean_ns)},
      {"bound_p50_ns", decimal(bound.p50_ns)},
      {"step_to_bound_ratio", ratio ? shortest(*ratio) : std::string()},
      {"not_running", found.detected() ? "true" : "false"},
      {"long_steps", decimal(found.long_steps)},
      {"wall_ns", decimal(found.wall_ns)},
      {"cpu_ns", found.cpu_ns ? decimal(*found.cpu_ns) : std::string()},
  };

  std::string header;
  std::string values;
  for (const auto& [name, value] : columns) {
    // The header tells whether this is the first column, because a value may be empty. With values
    // "" and "7", testing the values instead would lose a comma and give "7" rather than ",7".
    if (!header.empty()) {
      header += ',';
      values += ',';
    }
    header += name;
    values += value;
  }
  return header + "\n" + values + "\n";
}

}  // namespace quendrix
