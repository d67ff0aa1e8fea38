// The guarded entry point of quendrix-profile: the command line, the setup,
// the runs, the outputs and the exit status.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "profile/cli/exit_status.hpp"
#include "profile/cli/options.hpp"
#include "profile/measure/runs.hpp"
#include "profile/text/terminal_text.hpp"
#include "report/report_stream.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {

using ProfileFunction = std::unique_ptr<ProfileResults> (*)(const RunOptions& options,
                                                            const ProfileSetup& setup,
                                                            LiveProgress& progress);

// What the program gets from its surroundings.
struct ProgramEnvironment {
  TextWriter diagnose = nullptr;          // standard error
  bool progress = false;                  // draw a progress line (standard error is a terminal)
  unsigned cpu_count = 0;                 // CPUs the machine reports, 0 if unknown
  StandardStreams streams;                // which standard streams were closed at the start
  std::uint64_t clock_resolution_ns = 1;  // the monotonic clock's step, as measured (granularity.hpp)
  // The width in columns of the terminal of the progress line, now (it may
  // change), or nothing.
  TerminalColumns columns = nullptr;
};

// Runs quendrix-profile with `arguments` (without the program name) and
// returns its exit status (profile/exit_status.hpp). Standard output gets
// the help, the version or the profile through `out`; every diagnostic goes
// through `diagnose`, one line each. A usage error writes nothing to `out`.
int run_profile_program(std::span<const std::string_view> arguments, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run = run_profile);

// The start of the line of an error that nothing else expected.
inline constexpr std::string_view UNEXPECTED_ERROR =
    "quendrix-profile: the program stopped on an unexpected error";

// Makes the process's last resort (std::terminate: an exception that left a
// destructor or a noexcept function, or main) end it with status 5
// (PROFILE_RUN_FAILURE) and a line on standard error, the temporaries of the
// files removed, instead of an abort (a core dump on Linux, status 3 on
// Windows, which is the status of differing checksums). Told without the
// heap. Called first thing by main.
void install_last_resort_handler() noexcept;

}  // namespace quendrix
