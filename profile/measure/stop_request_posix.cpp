// A request to stop on POSIX systems: handlers of SIGINT, SIGTERM and SIGHUP
// that set a flag, and on a second signal put back the handler they
// replaced and let the signal reach it.
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "profile/measure/stop_request.hpp"

namespace quendrix {
namespace {

constexpr std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only globals
std::atomic<int> first_request{0};
void (*second_request)() noexcept = nullptr;
std::array<struct sigaction, SIGNALS.size()> replaced{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

std::size_t index_of(int signal) noexcept {
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    if (SIGNALS[i] == signal) {
      return i;
    }
  }
  return 0;
}

extern "C" void on_stop_signal(int signal) {
  int none = 0;
  if (first_request.compare_exchange_strong(none, signal)) {
    return;
  }
  if (second_request != nullptr) {
    second_request();
  }
  // The signal is blocked while this runs: raised again, it reaches the
  // handler put back as soon as this one returns.
  ::sigaction(signal, &replaced.at(index_of(signal)), nullptr);
  ::raise(signal);
}

}  // namespace

void watch_for_stop(void (*on_second)() noexcept) noexcept {
  second_request = on_second;
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    struct sigaction previous {};
    if (::sigaction(SIGNALS[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    replaced.at(i) = previous;
    struct sigaction handler {};
    handler.sa_handler = on_stop_signal;
    sigemptyset(&handler.sa_mask);
    for (const int other : SIGNALS) {
      sigaddset(&handler.sa_mask, other);
    }
    // Interrupted waits are taken up again by the loops that wait.
    handler.sa_flags = SA_RESTART;
    ::sigaction(SIGNALS[i], &handler, nullptr);
  }
}

int stop_requested() noexcept { return first_request.load(); }

std::string_view stop_name(int request) noexcept {
  switch (request) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void end_as_stopped(int request) noexcept {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(request, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, request);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(request);
  // A signal whose default is not to end the process: end it anyway.
  std::_Exit(128 + request);
}

}  // namespace quendrix
