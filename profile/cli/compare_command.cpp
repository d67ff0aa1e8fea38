// The compare command: every file is read first, so that a bad one ends the
// command before anything is written. Result files are compared side
// against side; the rounds of ab are judged again, round by round.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/cli/file_outputs.hpp"
#include "profile/compare/comparison.hpp"
#include "profile/compare/result_identity.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/files/file_identity.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/rounds/rounds_file.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// The rounds of several ab files as one record: the first's plan and
// programs, the others' rounds after its own.
RoundsRecord pooled(std::vector<RoundsRecord> records) {
  RoundsRecord record = std::move(records.front());
  for (std::size_t i = 1; i < records.size(); ++i) {
    for (RoundRecord& round : records[i].result.rounds) {
      round.round = record.result.rounds.size() + 1;
      for (RunRecord& run : round.runs) {
        run.round = round.round;
      }
      record.result.rounds.push_back(std::move(round));
    }
    record.result.wall_ns += records[i].result.wall_ns;
    record.until_decided = record.until_decided || records[i].until_decided;
  }
  if (records.size() > 1) {
    // Each file's curves were of its own rounds.
    record.curves.clear();
  }
  return record;
}

// A file given twice counts twice: refused, whether by its name, another
// name of the same file (a link), or a copy (the same start, host and
// figures). The line of the first such pair, or nothing.
std::optional<std::string> given_twice(const std::vector<std::string>& paths,
                                       const std::vector<std::string>& identities) {
  for (std::size_t later = 1; later < paths.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (same_file(paths[earlier], paths[later])) {
        return "compare: " + quoted(paths[earlier]) + " and " + quoted(paths[later]) +
               " are one file, which would count twice; give each file once";
      }
      if (identities[earlier] == identities[later]) {
        return "compare: " + quoted(paths[earlier]) + " and " + quoted(paths[later]) +
               " hold the same result (the same start, host and figures), which would count twice; give it "
               "once";
      }
    }
  }
  return std::nullopt;
}

// The threshold and the gate the rounds are judged with: the command line's,
// or else those saved with the (first file's) rounds; and a note that says
// which, where there are any.
PairedOptions judged_with(const CompareOptions& options, const RoundsRecord& record,
                          std::vector<std::string>& notes) {
  PairedOptions judged{options.threshold_percent, options.fail_above_percent};
  std::vector<std::string> parts;
  const auto choose = [&parts](std::string_view name, const std::optional<double>& given,
                               const std::optional<double>& saved, std::optional<double>& used) {
    if (given) {
      parts.push_back(std::string(name) + " " + shortest(*given) + "% given here" +
                      (saved && *saved != *given ? " (the rounds were saved with " + shortest(*saved) + "%)"
                                                 : std::string()));
    } else if (saved) {
      used = saved;
      parts.push_back(std::string(name) + " " + shortest(*saved) + "% saved with the rounds");
    }
  };
  choose("--threshold", options.threshold_percent, record.saved_threshold_percent, judged.threshold_percent);
  choose("--fail-above", options.fail_above_percent, record.saved_fail_above_percent,
         judged.fail_above_percent);
  if (!parts.empty()) {
    std::string note = "judged again with ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      note += (i == 0 ? "" : " and ") + parts[i];
    }
    notes.push_back(std::move(note));
  }
  return judged;
}

int compare_rounds_files(const CompareOptions& options, std::vector<RoundsRecord> records, ReportStream& out,
                         const ProgramEnvironment& environment) {
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].labels.size() != records.front().labels.size()) {
      diagnose_line(environment, "compare: " + quoted(options.files[i]) + ": its rounds are of " +
                                     counted(records[i].labels.size(), "program", "programs") +
                                     ", those of " + quoted(options.files.front()) + " of " +
                                     decimal(records.front().labels.size()));
      return PROFILE_USAGE_ERROR;
    }
  }
  // The formats of a comparison of rounds, by the names of the command's.
  std::array<std::optional<std::string>, ROUNDS_FORMATS.size()> paths{};
  for (std::size_t i = 0; i < COMPARE_FORMATS.size(); ++i) {
    const std::size_t place = format_index(ROUNDS_FORMATS, COMPARE_FORMATS.at(i).name);
    if (place < paths.size()) {
      paths.at(place) = options.outputs.at(i);
    }
  }
  std::vector<FileOutput<RoundsReport>> outputs = file_outputs(ROUNDS_FORMATS, paths, "compare: ");
  if (!outputs_apart_from_inputs(outputs, options.files, environment)) {
    return PROFILE_USAGE_ERROR;
  }
  if (!prepare_files(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  std::vector<std::string> notes;
  const PairedOptions judged = judged_with(options, records.front(), notes);
  RoundsReport report = compare_rounds(pooled(std::move(records)), judged);
  report.notes.insert(report.notes.begin(), notes.begin(), notes.end());
  // compare has no --verbose: its text of rounds is the whole.
  report.verbose = true;
  const RoundsFormat& format = ROUNDS_FORMATS.at(format_index(ROUNDS_FORMATS, options.format->name));
  const bool written = print_whole(out, format.write(report), environment);
  if (!commit_files(outputs, report, environment) || !written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  return verdict_status("compare", report.gate, report.different_work, report.warnings.size(),
                        options.fail_if_unstable, environment);
}

}  // namespace

int run_compare_command(const CompareOptions& options, ReportStream& out,
                        const ProgramEnvironment& environment) {
  std::vector<ResultFile> files;
  std::vector<RoundsRecord> rounds;
  for (const std::string& path : options.files) {
    try {
      const std::string text = read_result_text(path);
      try {
        files.push_back(parse_result(text, path));
      } catch (const UnknownSchemaError& error) {
        if (error.schema() != ROUNDS_SCHEMA) {
          throw;
        }
        rounds.push_back(parse_rounds(text));
      }
    } catch (const ResultError& error) {
      diagnose_line(environment, "compare: " + quoted(path) + ": " + error.what());
      return PROFILE_USAGE_ERROR;
    }
  }
  std::vector<std::string> identities;
  identities.reserve(files.size() + rounds.size());
  for (const ResultFile& file : files) {
    identities.push_back(content_identity(file));
  }
  for (const RoundsRecord& record : rounds) {
    identities.push_back(content_identity(record));
  }
  if (files.empty() || rounds.empty()) {
    if (const std::optional<std::string> twice = given_twice(options.files, identities)) {
      diagnose_line(environment, *twice);
      return PROFILE_USAGE_ERROR;
    }
  }
  if (!rounds.empty() && (!files.empty() || !options.side_starts.empty())) {
    diagnose_line(
        environment,
        "compare: the rounds of ab are judged alone, or with other rounds of the same programs: give "
        "no result file beside them, and no --vs");
    return PROFILE_USAGE_ERROR;
  }
  if (!rounds.empty()) {
    return compare_rounds_files(options, std::move(rounds), out, environment);
  }
  if (files.size() < 2) {
    environment.diagnose("quendrix-profile: " + std::string(COMPARE_NEEDS_FILES) + "\n");
    return PROFILE_USAGE_ERROR;
  }
  std::vector<FileOutput<CompareReport>> outputs =
      file_outputs(COMPARE_FORMATS, options.outputs, "compare: ");
  if (!outputs_apart_from_inputs(outputs, options.files, environment)) {
    return PROFILE_USAGE_ERROR;
  }
  if (!prepare_files(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  const CompareReport report = compare_results(std::move(files), options.side_starts,
                                               {options.threshold_percent, options.fail_above_percent});
  const bool written = print_whole(out, options.format->write(report), environment);
  if (!commit_files(outputs, report, environment) || !written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  return verdict_status("compare", report.gate, false, report.warnings.size(), options.fail_if_unstable,
                        environment);
}

}  // namespace quendrix
