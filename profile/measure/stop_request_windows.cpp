// A request to stop on Windows: a console handler that takes the first
// Ctrl+C or Ctrl+Break, and passes the second (and a closing, a logoff or a
// shutdown) on to the handlers before it, the files' handler and the
// system's, which ends the process.
#include <atomic>
#include <cstdlib>

#include <windows.h>

#include "profile/measure/stop_request.hpp"

namespace quendrix {
namespace {

// The exit status of a console process ended by Ctrl+C.
constexpr UINT CONSOLE_INTERRUPT_STATUS = 0xC000013A;
// The console events as requests: their codes, one up, so that none is 0.
constexpr int CTRL_C_REQUEST = CTRL_C_EVENT + 1;
constexpr int CTRL_BREAK_REQUEST = CTRL_BREAK_EVENT + 1;

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the console handler reaches only globals
std::atomic<int> first_request{0};
void (*second_request)() noexcept = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    int none = 0;
    if (first_request.compare_exchange_strong(none, static_cast<int>(event) + 1)) {
      return TRUE;
    }
  }
  if (second_request != nullptr) {
    second_request();
  }
  return FALSE;
}

}  // namespace

void watch_for_stop(void (*on_second)() noexcept) noexcept {
  second_request = on_second;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

int stop_requested() noexcept { return first_request.load(); }

std::string_view stop_name(int request) noexcept {
  switch (request) {
    case CTRL_C_REQUEST:
      return "Ctrl+C";
    case CTRL_BREAK_REQUEST:
      return "Ctrl+Break";
    default:
      return "a console event";
  }
}

void end_as_stopped(int /*request*/) noexcept { ::ExitProcess(CONSOLE_INTERRUPT_STATUS); }

}  // namespace quendrix
