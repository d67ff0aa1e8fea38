// The names of the causes of an early stop.
#include "profile/measure/stop_request.hpp"

namespace quendrix {

std::string_view stop_cause_name(StopCause cause) noexcept {
  switch (cause) {
    case StopCause::none:
      return "none";
    case StopCause::sigint:
      return "SIGINT";
    case StopCause::sigterm:
      return "SIGTERM";
    case StopCause::sighup:
      return "SIGHUP";
    case StopCause::ctrl_c:
      return "Ctrl+C";
    case StopCause::ctrl_break:
      return "Ctrl+Break";
  }
  return "unknown";
}

}  // namespace quendrix
