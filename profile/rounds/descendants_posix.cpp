// What ab's programs leave behind, on a POSIX system that has no way to
// adopt a child's orphans: what escapes a child's process group escapes.
#include "profile/rounds/descendants.hpp"

namespace quendrix {

bool adopt_orphans() noexcept { return false; }

void end_descendants() noexcept {}

}  // namespace quendrix
