// The sine where the ordinary link already calls the C runtime's sin
// (glibc on Linux; the Universal C Runtime with Microsoft's compiler): there
// is nothing to prepare.
#include "bench/library_sine.hpp"

namespace quendrix {

void prepare_library_sine() {}

}  // namespace quendrix
