// The guarded entry point of quendrix-profile: the dispatch of the command
// line to its command, and the two ways every command speaks.
#include "profile/cli/entry.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "profile/cli/commands.hpp"
#include "profile/files/output_file.hpp"
#include "report/run_failure.hpp"

namespace quendrix {

void diagnose_line(const ProgramEnvironment& environment, std::string_view text) {
  std::string line = "quendrix-profile: ";
  line += text;
  line += '\n';
  environment.diagnose(line);
}

bool print_whole(ReportStream& out, std::string_view text, const ProgramEnvironment& environment) {
  out.write(text);
  out.flush();
  if (const RunFailure* failure = out.failure()) {
    diagnose_line(environment, failure->text());
    out.flush_at_exit();
    return false;
  }
  return true;
}

namespace {

// The version, as scripts read it on its first line, and the commit the
// program was built from ("unknown" outside a git work tree, "-dirty" after
// it for a tree with changes).
std::string version_text(const BuildInfo& build) {
  return "quendrix-profile " + build.version + "\ncommit " + build.commit + "\n";
}

// The line of memory that ran out, of the command under way: a profile's,
// compare's or ab's. Told by the handler of an exception that nothing
// caught too, which has nothing else to go by.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the last-resort handler reads it
std::atomic<const std::string_view*> out_of_memory_line{&OUT_OF_MEMORY};
static_assert(std::atomic<const std::string_view*>::is_always_lock_free, "the last-resort handler reads it");

int run_command(std::span<const std::string_view> arguments, ReportStream& out,
                const ProgramEnvironment& environment, ProfileFunction run) {
  const ParsedCommand command =
      parse_command_line(arguments, environment.cpu_count, environment.clock_resolution_ns);
  const BuildInfo build = build_info();
  switch (command.action) {
    case CommandAction::usage_error:
      environment.diagnose(command.error + "\n");
      return asks_bisect(arguments) ? BISECT_ABORT : PROFILE_USAGE_ERROR;
    case CommandAction::help:
      return print_whole(out, usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::compare_help:
      return print_whole(out, compare_usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::ab_help:
      return print_whole(out, ab_usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::history_help:
      return print_whole(out, history_usage_text(), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::history:
      return run_history_command(command.history, out, environment);
    case CommandAction::version:
      return print_whole(out, version_text(build), environment) ? PROFILE_SUCCESS : PROFILE_OUTPUT_FAILURE;
    case CommandAction::compare:
      out_of_memory_line.store(&COMPARE_OUT_OF_MEMORY);
      return run_compare_command(command.compare, out, environment);
    case CommandAction::ab: {
      out_of_memory_line.store(&AB_OUT_OF_MEMORY);
      const int status = run_ab_command(command.ab, build, out, environment);
      return command.ab.bisect ? bisect_status(status) : status;
    }
    case CommandAction::profile:
      break;
  }
  return run_profile_command(command.options, build, out, environment, run);
}

}  // namespace

int run_profile_program(std::span<const std::string_view> arguments, ReportStream& out,
                        const ProgramEnvironment& environment, ProfileFunction run) {
  try {
    return run_command(arguments, out, environment, run);
  } catch (const std::bad_alloc&) {
    // Told without the heap; the files' temporaries have gone with their
    // destructors.
    environment.diagnose(*out_of_memory_line.load());
    return PROFILE_RUN_FAILURE;
  } catch (const std::exception& error) {
    environment.diagnose(UNEXPECTED_ERROR);
    environment.diagnose(": ");
    environment.diagnose(error.what());
    environment.diagnose("\n");
    return PROFILE_RUN_FAILURE;
  }
}

namespace {

constexpr std::string_view NO_EXCEPTION =
    "quendrix-profile: the program stopped: out of memory, or an error that raised no exception\n";

[[noreturn]] void end_after_unexpected_exception() noexcept {
  // The exception, if there is one, named as far as that needs no memory.
  // Without one the runtime itself gave up, as it does when memory is too
  // short even for the exception of memory that ran out.
  std::string_view line = NO_EXCEPTION;
  const char* what = nullptr;
  if (const std::exception_ptr current = std::current_exception()) {
    line = UNEXPECTED_ERROR;
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      line = *out_of_memory_line.load();
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
      // Something that is no std::exception: told as unexpected.
    }
  }
  remove_temporary_files();
  write_diagnostic(line);
  if (line == UNEXPECTED_ERROR) {
    if (what != nullptr) {
      write_diagnostic(": ");
      write_diagnostic(what);
    }
    write_diagnostic("\n");
  }
  std::_Exit(PROFILE_RUN_FAILURE);
}

}  // namespace

void install_last_resort_handler() noexcept { std::set_terminate(end_after_unexpected_exception); }

}  // namespace quendrix
