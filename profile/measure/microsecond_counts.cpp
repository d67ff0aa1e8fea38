// The exact counts per microsecond: making, merging and clearing them.
#include "profile/measure/microsecond_counts.hpp"

#include <algorithm>
#include <numeric>

namespace quendrix {

MicrosecondCounts::MicrosecondCounts(std::uint64_t lines) : counts_(lines, 0) {
  // Room for as many numbers as there are lines; record() and merge() stop at that size, so
  // neither allocates.
  overflow_steps_.reserve(lines);
}

void MicrosecondCounts::merge(const MicrosecondCounts& other, std::uint64_t first_step) noexcept {
  const std::size_t shared = std::min(counts_.size(), other.counts_.size());
  for (std::size_t i = 0; i < shared; ++i) {
    counts_[i] += other.counts_[i];
  }
  overflows_ += other.overflows_;
  for (const std::uint64_t step : other.overflow_steps_) {
    // The overflows beyond the room are still in overflows_; only their numbers are dropped.
    if (overflow_steps_.size() >= counts_.size()) {
      break;
    }
    overflow_steps_.push_back(first_step + step);
  }
}

void MicrosecondCounts::clear() noexcept {
  std::fill(counts_.begin(), counts_.end(), 0);
  overflows_ = 0;
  // A cleared vector keeps its capacity, so recording afterwards still does not allocate.
  overflow_steps_.clear();
}

std::uint64_t MicrosecondCounts::total() const noexcept {
  // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
  return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0});
}

}  // namespace quendrix
