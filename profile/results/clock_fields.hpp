// The clock section of the summary, and the notes on the clock: what the
// profile's clock costs and moves in, what it is, and how the time-stamp
// counter was calibrated when it was read.
#pragma once

#include <string>
#include <vector>

#include "profile/results/summary.hpp"

namespace quendrix {

// The rate of the counter over the whole profile against its calibration
// before the runs, in parts per million (positive: it ran faster); nothing
// without both.
std::optional<double> tsc_drift_ppm(const ProfileSummary& summary);

// The fields of the section "clock": the cost of a reading, its measured
// granularity and the claimed resolution, the bookkeeping inside every
// step back to back, what the processor says of its time-stamp counter, and
// the counter's calibration (before the runs, and over the whole profile).
std::vector<Field> clock_fields(const ProfileSummary& summary);

// The notes the clock calls for: a time-stamp counter that could not be
// used, one whose rate over the profile was not the rate it was calibrated
// at, and a clock whose steps are a large share of a step.
std::vector<std::string> clock_notes(const ProfileSummary& summary);

}  // namespace quendrix
