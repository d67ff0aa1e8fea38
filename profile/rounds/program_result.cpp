// Reading what a benchmark or a profile printed.
#include "profile/rounds/program_result.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

#include "bench/report_labels.hpp"
#include "profile/measure/run_settings.hpp"
#include "profile/results/counts.hpp"
#include "profile/results/result_file.hpp"
#include "profile/results/statistics.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// Turns the raw text a program printed into one ProgramRun, or throws a ResultError. The first
// bytes choose the reader: the report's marker line leads to read_bench, an opening brace to
// read_profile, and anything else is refused before parsing. Both readers throw bare reasons,
// which read_program_output prefixes with what was printed before it checks the latencies of
// either kind. The kind stored in the run later decides how its checksum is compared and shown.
constexpr std::string_view BENCH_SCHEMA = "quendrix-bench";
// How much of an output that is no result its diagnostic shows.
constexpr std::size_t SHOWN_BYTES = 60;

// A number of the whole of `text` in the report's fixed-point form.
std::optional<double> fixed_number(std::string_view text) {
  double value = 0.0;
  const char* last = text.data() + text.size();
  // from_chars skips no leading blanks and ignores the locale. In fixed form an exponent is left
  // unread, so "1e3" stops at the e and the comparison of end with last refuses it.
  const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::fixed);
  // from_chars also accepts "inf" and "nan", hence the isfinite test.
  if (text.empty() || error != std::errc{} || end != last || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The value of report line `number` (from 1), `line`, after its label.
std::string_view after_label(std::string_view line, std::string_view label, int number) {
  if (!line.starts_with(label)) {
    throw ResultError("line " + decimal(static_cast<std::uint64_t>(number)) + " of the report is not '" +
                      std::string(label) + "...'");
  }
  return line.substr(label.size());
}

// Splits the report into views of `output`, then reads them by position. The first line is not
// looked at here, since the caller has already matched the marker.
ProgramRun read_bench(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    if (end == std::string_view::npos) {
      throw ResultError("the report's last line has no line feed");
    }
    lines.push_back(output.substr(0, end));
    output.remove_prefix(end + 1);
  }
  // The fixed indices 1 to 4 below rely on this test.
  if (lines.size() != 5) {
    throw ResultError("the report has " + decimal(lines.size()) + " lines, not 5");
  }
  ProgramRun run;
  run.kind = ProgramKind::bench;
  run.schema = BENCH_SCHEMA;
  std::uint64_t iterations = 0;
  const std::string_view count = after_label(lines[1], ITERATIONS_LABEL, 2);
  // A count too large for 64 bits, such as 18446744073709551616, still moves ptr to the end but
  // leaves iterations at 0, so the last test refuses it just as it does a printed 0.
  if (std::from_chars(count.data(), count.data() + count.size(), iterations).ptr !=
          count.data() + count.size() ||
      count.empty() || iterations == 0) {
    throw ResultError("line 2 of the report holds no count of iterations");
  }
  const std::optional<double> checksum = fixed_number(after_label(lines[2], CHECKSUM_LABEL, 3));
  if (!checksum) {
    throw ResultError("line 3 of the report holds no checksum");
  }
  // Only the label is checked; the elapsed time itself is not kept.
  after_label(lines[3], ELAPSED_LABEL, 4);
  // "Average loop latency: 0.718 µs (717.5 ns)": the nanoseconds.
  const std::string_view average = after_label(lines[4], AVERAGE_LABEL, 5);
  const std::size_t open = average.find(AVERAGE_US_UNIT);
  // When the unit is not found, open is npos and this sum wraps; from is used only after the npos
  // test below has passed.
  const std::size_t from = open + AVERAGE_US_UNIT.size();
  // The size test keeps the length given to substr from wrapping below zero if the two units
  // overlap.
  const std::optional<double> nanoseconds =
      open != std::string_view::npos && average.ends_with(AVERAGE_NS_UNIT) &&
              average.size() >= from + AVERAGE_NS_UNIT.size()
          ? fixed_number(average.substr(from, average.size() - from - AVERAGE_NS_UNIT.size()))
          : std::nullopt;
  if (!nanoseconds) {
    throw ResultError("line 5 of the report holds no average in ns");
  }
  run.latency_ns = *nanoseconds;
  run.checksum = *checksum;
  run.settings.repetitions = 1;
  run.settings.iterations = iterations;
  run.settings.warmup = BENCH_WARMUP;
  return run;
}

// Empty both for a missing key and for a figure that count_of does not turn into a count.
std::optional<std::uint64_t> count_figure(const ResultFile& file, std::string_view key) {
  const std::optional<double> value = file.figure(key);
  return value ? count_of(*value) : std::nullopt;
}

ProgramRun read_profile(std::string_view output) {
  ResultFile file = parse_result(output, "");
  ProgramRun run;
  run.kind = ProgramKind::profile;
  run.schema = file.schema;
  // The median and the steady mean are taken while the file is whole; its parts are moved out
  // further down.
  run.latency_ns = median(file.run_means_ns);
  run.steady_ns = steady_mean_ns(file);
  run.checksum = file.run_checksums.front();
  for (const RunSetting& setting : RUN_SETTINGS) {
    if (setting.commands == SettingCommands::profile_and_ab) {
      std::string key = "config.";
      key += setting.key;
      // For a setting that is not always given, a missing count is passed on as empty, which keeps
      // it distinct from 0.
      const std::optional<std::uint64_t> number = count_figure(file, key);
      // A count the file leaves out reads as 0; its runs as many as it has.
      set_setting_number(setting, run.settings, always_given(setting) ? number.value_or(0) : number);
    }
  }
  run.settings.repetitions = count_figure(file, "config.repetitions").value_or(file.run_means_ns.size());
  run.provenance = std::make_shared<const Provenance>(std::move(file.provenance));
  run.p50_ns = file.figure("steps.p50_ns");
  run.p99_ns = file.figure("steps.p99_ns");
  run.max_ns = file.figure("steps.max_ns");
  run.curve = std::move(file.curve);
  run.warnings = std::move(file.warnings);
  return run;
}

}  // namespace

ProgramRun read_program_output(std::string_view output) {
  if (output.empty()) {
    throw ResultError("printed nothing");
  }
  ProgramRun run;
  const bool bench = output.starts_with(REPORT_MARKER_LINE);
  // front() needs the empty case handled above. A blank before the brace is refused too.
  if (!bench && output.front() != '{') {
    throw ResultError("printed no result: its output begins " + quoted(output.substr(0, SHOWN_BYTES)));
  }
  // What is wrong follows what the program did, so that the line names it
  // ("./new printed a result that does not read: line 2 ...").
  try {
    run = bench ? read_bench(output) : read_profile(output);
  } catch (const ResultError& error) {
    throw ResultError(std::string("printed a ") + (bench ? "report" : "result") +
                      " that does not read: " + error.what());
  }
  // As a result file's run means: no ratio of two may leave a double's range.
  for (const double latency : {run.latency_ns, run.steady_ns.value_or(run.latency_ns)}) {
    // Written as a negated range so that a NaN, which fails both comparisons, is refused.
    if (!(latency >= MIN_RUN_MEAN_NS && latency <= MAX_RUN_MEAN_NS)) {
      throw ResultError("a latency of " + shortest(latency) +
                        " ns is no time to compare (a step takes from " + shortest(MIN_RUN_MEAN_NS) + " to " +
                        shortest(MAX_RUN_MEAN_NS) + " ns)");
    }
  }
  return run;
}

bool same_checksum(const ProgramRun& a, const ProgramRun& b) {
  if (a.kind == ProgramKind::profile && b.kind == ProgramKind::profile) {
    // Comparing bits tells 0.0 from -0.0 and finds a NaN equal to one of the same bits.
    return std::bit_cast<std::uint64_t>(a.checksum) == std::bit_cast<std::uint64_t>(b.checksum);
  }
  // A profile's 1.00001 matches a benchmark's 1.0000, so two profiles that differ from each other
  // can both match one benchmark.
  return fixed(a.checksum, CHECKSUM_DECIMALS) == fixed(b.checksum, CHECKSUM_DECIMALS);
}

std::string checksum_text(const ProgramRun& run) {
  return run.kind == ProgramKind::bench ? fixed(run.checksum, CHECKSUM_DECIMALS) : shortest(run.checksum);
}

}  // namespace quendrix
