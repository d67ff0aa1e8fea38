// The commands of quendrix-profile, as the entry point dispatches them, and
// the two ways every command speaks: one line on standard error, and its
// whole output on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "profile/cli/entry.hpp"
#include "profile/cli/options.hpp"
#include "profile/compare/verdict.hpp"
#include "profile/measure/provenance.hpp"
#include "report/report_stream.hpp"

namespace quendrix {

// Writes "quendrix-profile: `text`" and a line feed through the
// environment's diagnostic writer.
void diagnose_line(const ProgramEnvironment& environment, std::string_view text);

// Writes `text` whole to standard output and flushes it; false after a
// failure, which it has reported.
bool print_whole(ReportStream& out, std::string_view text, const ProgramEnvironment& environment);

// The status of a comparison of compare or ab whose outputs were written,
// one rule for both: two programs' other arithmetic under --fail-above
// (told on standard error, as "COMMAND: --fail-above: ..."), then the
// gate's, then --fail-if-unstable's for `warnings` warnings of noise.
int verdict_status(std::string_view command, std::optional<GateResult> gate, bool different_work,
                   std::size_t warnings, bool fail_if_unstable, const ProgramEnvironment& environment);

// The diagnostics of memory that ran out, told without the heap: before the
// runs completed (or in a comparison), while their summary was made, while
// standard output's document was.
inline constexpr std::string_view OUT_OF_MEMORY =
    "quendrix-profile: the profile did not complete: out of memory\n";
// compare's and ab's, which are no profile: nothing was written (ab's
// children have ended with their process groups or jobs).
inline constexpr std::string_view COMPARE_OUT_OF_MEMORY = "quendrix-profile: compare: out of memory\n";
inline constexpr std::string_view AB_OUT_OF_MEMORY = "quendrix-profile: ab: out of memory\n";
inline constexpr std::string_view SUMMARY_OUT_OF_MEMORY =
    "quendrix-profile: the runs completed, but memory ran out while their figures were summarized: "
    "nothing was written\n";
inline constexpr std::string_view STANDARD_OUTPUT_OUT_OF_MEMORY =
    "quendrix-profile: failed printing to stdout: out of memory\n";

// The profile of the options `given`, built as `build` describes: the files
// made ready, the setup, the runs (`run`), then standard output and the
// files. Returns the exit status.
int run_profile_command(const ProfileOptions& given, const BuildInfo& build, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run);

// The rounds of the programs of `options`, from a program built as `build`,
// and their comparison. Returns the exit status.
int run_ab_command(const AbOptions& options, const BuildInfo& build, ReportStream& out,
                   const ProgramEnvironment& environment);

// The history's action of `options` on its store. Returns the exit status.
int run_history_command(const HistoryOptions& options, ReportStream& out,
                        const ProgramEnvironment& environment);

// The comparison of the files of `options`. Returns the exit status.
int run_compare_command(const CompareOptions& options, ReportStream& out,
                        const ProgramEnvironment& environment);

}  // namespace quendrix
