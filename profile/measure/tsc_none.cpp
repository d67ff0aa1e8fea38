// The time-stamp counter where the processor is not x86-64: none is known,
// so tsc_support never finds one usable and the profile never reads it.
#include "profile/measure/tsc.hpp"

namespace quendrix {

std::optional<CpuidAnswers> read_cpuid() noexcept { return std::nullopt; }

}  // namespace quendrix
