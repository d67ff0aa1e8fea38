// The log-linear histogram's queries.
#include "profile/measure/histogram.hpp"

#include <algorithm>

namespace quendrix {

void LatencyHistogram::merge(const LatencyHistogram& other) noexcept {
  for (std::size_t i = 0; i < BUCKET_COUNT; ++i) {
    counts_[i] += other.counts_[i];
  }
  count_ += other.count_;
  sum_ += other.sum_;
  min_ = std::min(min_, other.min_);
  max_ = std::max(max_, other.max_);
}

// In place: a whole histogram as a temporary would take its 59 KB of stack.
void LatencyHistogram::clear() noexcept {
  counts_.fill(0);
  count_ = 0;
  sum_ = 0;
  min_ = UINT64_MAX;
  max_ = 0;
}

double LatencyHistogram::mean() const noexcept {
  if (count_ == 0) {
    return 0.0;
  }
  // The sum is rounded once; the division is then the one rounding more.
  return static_cast<double>(sum_) / static_cast<double>(count_);
}

std::uint64_t LatencyHistogram::value_at(std::uint32_t ppm) const noexcept {
  if (count_ == 0) {
    return 0;
  }
  const Uint128 scaled = static_cast<Uint128>(count_) * std::min<std::uint32_t>(ppm, P100);
  auto rank = static_cast<std::uint64_t>((scaled + (P100 - 1)) / P100);
  rank = std::max<std::uint64_t>(rank, 1);
  std::uint64_t seen = 0;
  for (std::size_t i = bucket_of(min()); i < BUCKET_COUNT; ++i) {
    seen += counts_[i];
    if (seen >= rank) {
      // The exact sample lies in this bucket: its highest value bounds it
      // from above, and so does the largest sample.
      return std::min(highest_in(i), max_);
    }
  }
  return max_;  // not reached: the counts add up to count_
}

std::uint64_t LatencyHistogram::count_at_most(std::uint64_t value) const noexcept {
  std::uint64_t seen = 0;
  const std::size_t last = bucket_of(value);
  for (std::size_t i = 0; i <= last; ++i) {
    seen += counts_[i];
  }
  return seen;
}

}  // namespace quendrix
