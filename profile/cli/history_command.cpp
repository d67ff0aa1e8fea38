// The history command: every file is read before the store is opened, so
// that a file that is no result adds nothing; an add is one transaction of
// the store, so that an interrupt or a failure halfway adds nothing either.
// list, show and check read the store and give the writers what it holds.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/cli/file_outputs.hpp"
#include "profile/history/history_report.hpp"
#include "profile/history/sql_connection.hpp"
#include "profile/history/store.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// The store of --store, or else the user's own under the data folder of the
// XDG base directories: $XDG_DATA_HOME, or ~/.local/share without it.
std::optional<std::string> store_address(const HistoryOptions& options) {
  if (options.store) {
    return options.store;
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') {
    return std::string(data) + "/quendrix-profile/history.sqlite";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/share/quendrix-profile/history.sqlite";
  }
  return std::nullopt;
}

HistoryFilter filter_of(const HistoryOptions& options) {
  HistoryFilter filter;
  filter.host = options.host;
  filter.build = options.build;
  filter.kind = options.kind;
  for (const std::string& setting : options.settings) {
    const std::size_t equals = setting.find('=');
    filter.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
  }
  return filter;
}

GateResult worse(GateResult a, GateResult b) {
  const auto rank = [](GateResult gate) {
    return gate == GateResult::failed ? 2 : gate == GateResult::inconclusive ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

// The series of `entries` that the options ask for: of --figure, or each
// kind's own figure.
std::vector<HistorySeries> series_of(const std::vector<HistoryEntry>& entries,
                                     const HistoryOptions& options) {
  const SeriesOrder order =
      options.order && *options.order == SERIES_ORDER_NAMES[1] ? SeriesOrder::commit : SeriesOrder::time;
  const CommitRange range{options.since, options.until};
  if (options.figure) {
    return make_series(entries, *find_history_figure(*options.figure), order, range);
  }
  std::vector<HistorySeries> all;
  for (const std::string_view kind : {PROFILE_KIND, AB_KIND}) {
    std::vector<HistoryEntry> of_kind;
    for (const HistoryEntry& entry : entries) {
      if (entry.kind == kind) {
        of_kind.push_back(entry);
      }
    }
    std::vector<HistorySeries> series =
        make_series(of_kind, *find_history_figure(default_figure(kind)), order, range);
    all.insert(all.end(), std::make_move_iterator(series.begin()), std::make_move_iterator(series.end()));
  }
  return all;
}

// The report of the options' action on the store at `address`; raises
// StoreError.
HistoryReport history_report(const HistoryOptions& options, const std::string& address,
                             std::vector<HistoryEntry> read) {
  HistoryReport report;
  report.action = *options.action;
  HistoryStore store(address, report.action == HistoryAction::add);
  report.store = store.address();
  if (report.action == HistoryAction::add) {
    report.added = store.add(read);
    report.entries = std::move(read);
    return report;
  }
  std::vector<HistoryEntry> entries = store.select(filter_of(options));
  if (report.action == HistoryAction::list) {
    report.entries = entries_in_range(std::move(entries), {options.since, options.until});
    return report;
  }
  report.series = series_of(entries, options);
  report.fail_above_percent = options.fail_above_percent;
  for (HistorySeries& series : report.series) {
    find_changes(series, report.change_options);
    if (report.action == HistoryAction::check) {
      report.checked.push_back(check_series(series, options.fail_above_percent));
      for (const GateResult gate : report.checked.back().gates) {
        report.gate = report.gate ? worse(*report.gate, gate) : gate;
      }
    }
  }
  if (report.action == HistoryAction::check && options.fail_above_percent && !report.gate) {
    report.gate = GateResult::passed;
  }
  return report;
}

}  // namespace

int run_history_command(const HistoryOptions& options, ReportStream& out,
                        const ProgramEnvironment& environment) {
  // A build without SQLite has no store of its own: it says so, rather
  // than look for the user's.
  if (!options.store && !sqlite_missing().empty()) {
    diagnose_line(environment, "history: " + std::string(sqlite_missing()));
    return PROFILE_USAGE_ERROR;
  }
  const std::optional<std::string> address = store_address(options);
  if (!address) {
    diagnose_line(environment,
                  "history: no --store, and neither XDG_DATA_HOME nor HOME says where the user's is");
    return PROFILE_USAGE_ERROR;
  }
  std::vector<HistoryEntry> read;
  for (const std::string& path : options.files) {
    try {
      read.push_back(read_entry(path));
    } catch (const ResultError& error) {
      diagnose_line(environment, "history: " + quoted(path) + ": " + error.what() + "; nothing was added");
      return PROFILE_USAGE_ERROR;
    }
  }
  std::vector<FileOutput<HistoryReport>> outputs =
      file_outputs(HISTORY_FORMATS, options.outputs, "history: ");
  std::vector<std::string> inputs = options.files;
  if (!is_postgresql_address(*address)) {
    inputs.push_back(*address);
  }
  if (!outputs_apart_from_inputs(outputs, inputs, environment, "an input (a file to add, or the store)")) {
    return PROFILE_USAGE_ERROR;
  }
  if (!prepare_files(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  HistoryReport report;
  try {
    report = history_report(options, *address, std::move(read));
  } catch (const StoreError& error) {
    diagnose_line(environment, "history: " + escaped(error.what()));
    return PROFILE_USAGE_ERROR;
  }
  const bool written = print_whole(out, options.format->write(report), environment);
  if (!commit_files(outputs, report, environment) || !written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  if (report.gate == GateResult::failed) {
    return PROFILE_SLOWER;
  }
  if (report.gate == GateResult::inconclusive) {
    return PROFILE_INCONCLUSIVE;
  }
  return PROFILE_SUCCESS;
}

}  // namespace quendrix
