// A request to stop, from an interrupt or a termination: SIGINT, SIGTERM and
// SIGHUP; on Windows the console's Ctrl+C and Ctrl+Break. The first sets a
// flag that the work reads between its steps, so that it can end them and
// write what it has; a second ends the process at once, as it would have
// ended without the watch (the files' temporaries are removed by their own
// handler, output/output_file.hpp), after calling the function given. On
// Windows the console's closing, a logoff and a shutdown end it at once.
// One file per platform implements it (stop_request_posix.cpp,
// stop_request_windows.cpp).
#pragma once

#include <string_view>

namespace quendrix {

// Starts the watch. A signal that was ignored when the program started stays
// ignored (nohup, a background job). `on_second` must be safe in a signal
// handler; it may be null. Call it after the outputs' files are made ready,
// whose handler the second request then reaches.
void watch_for_stop(void (*on_second)() noexcept) noexcept;

// The first request's signal (its number; on Windows the console event's
// own code), or 0 when none came.
int stop_requested() noexcept;

// The request's name for the outputs: "SIGINT", "SIGTERM", "SIGHUP", "Ctrl+C".
std::string_view stop_name(int request) noexcept;

// Ends the process as the first request would have ended it without the
// watch, once the work has written what it had: by the signal itself (a
// shell then sees 128 + its number), on Windows with the status of a
// console interrupt (0xC000013A).
[[noreturn]] void end_as_stopped(int request) noexcept;

}  // namespace quendrix
