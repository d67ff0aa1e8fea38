// The status of a comparison, compare's or ab's (commands.hpp).
#include <string>

#include "profile/cli/commands.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {

// The checks run in order of precedence and the first that holds sets the status: a gate over
// different work, a failed gate, an inconclusive one, then warnings under `fail_if_unstable`. A
// failed gate with 3 warnings thus returns PROFILE_SLOWER without a line about noise; an empty
// `gate` matches neither gate result.
int verdict_status(std::string_view command, std::optional<GateResult> gate, bool different_work,
                   std::size_t warnings, bool fail_if_unstable, const ProgramEnvironment& environment) {
  if (gate && different_work) {
    diagnose_line(environment, std::string(command) + ": --fail-above: two programs do different arithmetic");
    return PROFILE_CHECKSUM_MISMATCH;
  }
  if (gate == GateResult::failed) {
    return PROFILE_SLOWER;
  }
  if (gate == GateResult::inconclusive) {
    return PROFILE_INCONCLUSIVE;
  }
  if (fail_if_unstable && warnings > 0) {
    diagnose_line(environment, std::string(command) +
                                   ": --fail-if-unstable: the comparison warns of noise (" +
                                   counted(warnings, "warning", "warnings") + ")");
    return PROFILE_UNSTABLE;
  }
  return PROFILE_SUCCESS;
}

}  // namespace quendrix
