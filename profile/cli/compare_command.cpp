// The compare command: every file is read first, so that a bad one ends the
// command before anything is written.
#include <string>
#include <utility>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/cli/file_outputs.hpp"
#include "profile/compare/comparison.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {

int run_compare_command(const CompareOptions& options, ReportStream& out,
                        const ProgramEnvironment& environment) {
  // Filled in the order of `options.files`, which matters because the first file is the base the
  // others are compared with.
  std::vector<ResultFile> files;
  for (const std::string& path : options.files) {
    // Only a ResultError counts as a usage error; a std::bad_alloc passes on to
    // run_profile_program, which returns PROFILE_RUN_FAILURE.
    try {
      files.push_back(read_result(path));
    } catch (const ResultError& error) {
      diagnose_line(environment, "compare: " + quoted(path) + ": " + error.what());
      return PROFILE_USAGE_ERROR;
    }
  }
  std::vector<FileOutput<CompareReport>> outputs =
      file_outputs(COMPARE_FORMATS, options.outputs, "compare: ");
  if (!outputs_apart_from_inputs(outputs, options.files, environment)) {
    return PROFILE_USAGE_ERROR;
  }
  if (!prepare_files(outputs, environment)) {
    return PROFILE_OUTPUT_FAILURE;
  }
  const CompareReport report = compare_results(std::move(files), options.fail_above_percent);
  // Kept rather than returned on at once, so that a failed standard output does not stop the files
  // from being committed.
  const bool written = print_whole(out, options.format->write(report), environment);
  // commit_files stands first because || would skip it when `written` is false.
  if (!commit_files(outputs, report, environment) || !written) {
    return PROFILE_OUTPUT_FAILURE;
  }
  // Reached only with every output written, so a write failure (4) outranks a failed gate (7).
  return report.gate_failed ? PROFILE_SLOWER : PROFILE_SUCCESS;
}

}  // namespace quendrix
