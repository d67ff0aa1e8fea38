// The sink of quendrix-profile's standard output, for which no standard
// output is a failure: a profile that goes nowhere has failed. (The
// benchmark discards its report then, as a program started without
// standard output expects.)
#pragma once

#include "report/output_sink.hpp"

namespace quendrix {

// A sink over `inner` for which a missing standard output is an error like
// any other. `inner` must outlive it.
OutputSink strict_output_sink(OutputSink& inner) noexcept;

}  // namespace quendrix
