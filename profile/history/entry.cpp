// Results made into the history's entries (entry.hpp).
#include "profile/history/entry.hpp"

#include <algorithm>
#include <cmath>

#include "profile/compare/result_identity.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/history/sha256.hpp"
#include "profile/measure/run_settings.hpp"
#include "profile/rounds/rounds_file.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {

// The pointer leads into the constant table HISTORY_FIGURES, so it stays valid for the whole run.
// The match is exact and case-sensitive.
const HistoryFigureRow* find_history_figure(std::string_view name) noexcept {
  for (const HistoryFigureRow& row : HISTORY_FIGURES) {
    if (row.name == name) {
      return &row;
    }
  }
  return nullptr;
}

namespace history_figures {
std::optional<double> steady(const ResultFile& file) { return steady_mean_ns(file); }
std::optional<double> mean(const ResultFile& file) { return file.figure("steps.mean_ns"); }
std::optional<double> p50(const ResultFile& file) { return file.figure("steps.p50_ns"); }
std::optional<double> p99(const ResultFile& file) { return file.figure("steps.p99_ns"); }
std::optional<double> p99_99(const ResultFile& file) { return file.figure("steps.p99_99_ns"); }
std::optional<double> response_p99_99(const ResultFile& file) { return file.figure("response.p99_99_ns"); }
std::optional<double> misses(const ResultFile& file) {
  // Without a count of late steps there is no figure at all, but a file that lacks only the
  // skipped releases counts them as 0: 3 late and 2 skipped give 5, 3 late alone give 3.
  const std::optional<double> late = file.figure("deadline.misses");
  if (!late) {
    return std::nullopt;
  }
  return *late + file.figure("deadline.skipped_releases").value_or(0.0);
}
}  // namespace history_figures

// Any kind other than AB_KIND, an unknown one included, gets "steady". Both names must stay rows
// of HISTORY_FIGURES, or find_history_figure returns null for them.
std::string_view default_figure(std::string_view kind) noexcept {
  return kind == AB_KIND ? std::string_view("ratio") : std::string_view("steady");
}

// key_of puts this text into the series' key, so results whose compiler, build type or flags
// differ by one character fall into separate series.
std::string HistoryEntry::build() const { return compiler + " " + build_type + " " + flags; }

// Follows the stored order of the settings. Two entries with equal settings give the same text,
// and so share a series, only because entry_of sorts them by key first.
std::string HistoryEntry::settings_text() const {
  std::string text;
  for (const auto& [key, value] : settings) {
    if (!text.empty()) {
      text += ' ';
    }
    text += key;
    text += '=';
    text += value;
  }
  return text;
}

// The pointer leads into this entry's own vector: it dangles once `figures` grows or is sorted, or
// the entry is gone. Null means the result has no such figure, and make_series then skips the
// entry.
const EntryFigure* HistoryEntry::figure(std::string_view name) const {
  const auto found =
      std::find_if(figures.begin(), figures.end(), [name](const EntryFigure& f) { return f.name == name; });
  return found == figures.end() ? nullptr : &*found;
}

namespace {

// Leaves host and start_time alone, so that entry_of can call it a second time with program B's
// provenance and still keep where and when the rounds ran.
void set_build(HistoryEntry& entry, const Provenance& provenance) {
  entry.cpu_model = provenance.cpu_model;
  entry.compiler = provenance.compiler;
  entry.build_type = provenance.build_type;
  entry.flags = provenance.flags;
  entry.commit = provenance.commit;
  entry.version = provenance.version;
}

void sort_settings(HistoryEntry& entry) { std::sort(entry.settings.begin(), entry.settings.end()); }

// Ordered by name, so that the defaulted operator==, which compares the vectors item by item, does
// not depend on the order in which figures were appended.
void sort_figures(HistoryEntry& entry) {
  std::sort(entry.figures.begin(), entry.figures.end(),
            [](const EntryFigure& a, const EntryFigure& b) { return a.name < b.name; });
}

}  // namespace

HistoryEntry entry_of(const ResultFile& file) {
  HistoryEntry entry;
  entry.identity = sha256_hex(content_identity(file));
  entry.kind = PROFILE_KIND;
  entry.schema = file.schema;
  entry.host = file.provenance.host;
  entry.start_time = file.provenance.start_time_utc;
  entry.source = file.path;
  set_build(entry, file.provenance);
  for (const RunSetting& setting : RUN_SETTINGS) {
    if (const std::optional<double> value = file.figure("config." + std::string(setting.key))) {
      // A count or a time in whole units, as the file's configuration has it.
      const bool whole = *value >= 0.0 && *value < 1.8e19 && std::floor(*value) == *value;
      // The cast to an integer is defined only within the type's range, hence the bound of 1.8e19,
      // just below 2^64 (about 1.845e19). So 100000.0 is cast and written by decimal, while 0.5, a
      // negative value or a NaN fails the test and goes to shortest.
      entry.settings.emplace_back(setting.key,
                                  whole ? decimal(static_cast<std::uint64_t>(*value)) : shortest(*value));
    }
  }
  sort_settings(entry);
  for (const HistoryFigureRow& row : HISTORY_FIGURES) {
    // The row "ratio" has no reader for profiles, so its pointer is null and must not be called. A
    // figure the file lacks is left out rather than stored as 0, which would look like a
    // measurement.
    if (row.of_profile != nullptr) {
      if (const std::optional<double> value = row.of_profile(file)) {
        entry.figures.push_back({std::string(row.name), *value, std::nullopt, std::nullopt});
      }
    }
  }
  sort_figures(entry);
  return entry;
}

HistoryEntry entry_of(const RoundsRecord& record) {
  HistoryEntry entry;
  entry.identity = sha256_hex(content_identity(record));
  entry.kind = AB_KIND;
  entry.schema = ROUNDS_SCHEMA;
  entry.host = record.machine.host;
  entry.start_time = record.machine.start_time_utc;
  // The machine's provenance comes first as a fallback: program B's, where it exists, overwrites
  // these fields below.
  set_build(entry, record.machine);
  // The builds compared: B's provenance, and A's commit, where the programs
  // told them (a profile does; the benchmark does not).
  if (!record.result.rounds.empty() && record.plan.programs.size() >= 2) {
    // Provenance and settings are taken from the first round alone; run_of(1) is program B and
    // run_of(0) the base A, which is why at least two programs are required above.
    const RoundRecord& first = record.result.rounds.front();
    if (const auto& other = first.run_of(1).result.provenance) {
      set_build(entry, *other);
    }
    if (const auto& base = first.run_of(0).result.provenance) {
      entry.base_commit = base->commit;
    }
    const RunOptions& settings = first.run_of(1).result.settings;
    for (const RunSetting& setting : RUN_SETTINGS) {
      // Only settings shared by both commands are recorded; one that belongs to a single command
      // is left out of the entry.
      if (setting.commands != SettingCommands::profile_and_ab) {
        continue;
      }
      if (const std::optional<std::uint64_t> number = setting_number(setting, settings)) {
        entry.settings.emplace_back(setting.key, decimal(*number));
      }
    }
  }
  entry.settings.emplace_back("ab.programs", decimal(record.plan.programs.size()));
  // Written only when the plan names a CPU. Since settings are part of the series' key, rounds
  // with a CPU named and rounds without one never share a series.
  if (record.plan.cpu) {
    entry.settings.emplace_back("ab.cpu", decimal(*record.plan.cpu));
  }
  // Has to follow the last emplace_back, as the "ab." keys are appended after the run settings.
  sort_settings(entry);
  const RoundsReport report = compare_rounds(record, {});
  for (const PairedComparison& comparison : report.comparisons) {
    // A comparison without ratios, or with an infinite or NaN estimate, gives no figure. A NaN in
    // a series would break the ordering that median_of relies on.
    if (comparison.ratios.empty() || !std::isfinite(comparison.estimate)) {
      continue;
    }
    // The comparison with program 1 takes the plain name, the one HISTORY_FIGURES lists; later
    // programs add their letter to it.
    EntryFigure figure{comparison.other == 1 ? "ratio" : "ratio." + program_letter(comparison.other),
                       comparison.estimate, std::nullopt, std::nullopt};
    if (comparison.interval) {
      figure.low = comparison.interval->low;
      figure.high = comparison.interval->high;
    }
    entry.figures.push_back(std::move(figure));
  }
  sort_figures(entry);
  return entry;
}

// The text is read once and tried as a profile's result first. Only an unknown schema equal to
// ROUNDS_SCHEMA falls through to the rounds' parser; another unknown schema is rethrown, and other
// errors pass straight to the caller.
HistoryEntry read_entry(const std::string& path) {
  const std::string text = read_result_text(path);
  try {
    HistoryEntry entry = entry_of(parse_result(text, path));
    return entry;
  } catch (const UnknownSchemaError& error) {
    if (error.schema() != ROUNDS_SCHEMA) {
      throw;
    }
  }
  HistoryEntry entry = entry_of(parse_rounds(text));
  // A RoundsRecord does not give entry_of a path, so the source is filled in here.
  entry.source = path;
  return entry;
}

}  // namespace quendrix
