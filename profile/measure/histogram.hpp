// LatencyHistogram: a log-linear histogram of nanosecond samples in a fixed
// array, so that a profile of any length takes the same memory and recording
// a sample is a few instructions that never allocate.
//
// Layout. Values below 2 * SUB_BUCKET_COUNT (256) have a bucket each and are
// kept exactly. Above that, every power-of-two range [2^m, 2^(m+1)) is split
// into SUB_BUCKET_COUNT (128) buckets of equal width 2^(m-7). Every value of
// a 64-bit count of nanoseconds has a bucket; there are BUCKET_COUNT of them.
//
// Error bound. A bucket's lowest value L and its width w satisfy
// w <= L / 128, so every value in a bucket lies within 1/128 (0.78%) of any
// other value in it. A percentile is reported as the highest value of the
// bucket that holds the exact percentile sample (and never above the largest
// sample seen), so it is never below the exact sample and at most
// 1/128 = 0.78125% above it: value_at <= exact * (1 + RELATIVE_ERROR_BOUND).
// Below 256 ns it is exact. The count, sum, minimum and maximum are exact.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "model/uint128.hpp"

namespace quendrix {

class LatencyHistogram {
 public:
  static constexpr unsigned SUB_BUCKET_BITS = 7;
  static constexpr std::uint64_t SUB_BUCKET_COUNT = std::uint64_t{1} << SUB_BUCKET_BITS;
  // Shifts run from 0 (values below 256) to 56 (values from 2^63).
  static constexpr std::size_t BUCKET_COUNT =
      (64 - SUB_BUCKET_BITS - 1) * SUB_BUCKET_COUNT + 2 * SUB_BUCKET_COUNT;
  static constexpr double RELATIVE_ERROR_BOUND = 1.0 / static_cast<double>(SUB_BUCKET_COUNT);

  // The bucket that holds `value`.
  static constexpr std::size_t bucket_of(std::uint64_t value) noexcept {
    const unsigned shift = shift_of(value);
    return static_cast<std::size_t>(shift * SUB_BUCKET_COUNT + (value >> shift));
  }
  // The smallest and the largest value that fall into `bucket`.
  static constexpr std::uint64_t lowest_in(std::size_t bucket) noexcept {
    const unsigned shift =
        bucket < 2 * SUB_BUCKET_COUNT ? 0U : static_cast<unsigned>(bucket / SUB_BUCKET_COUNT - 1);
    return (static_cast<std::uint64_t>(bucket) - shift * SUB_BUCKET_COUNT) << shift;
  }
  static constexpr std::uint64_t highest_in(std::size_t bucket) noexcept {
    return bucket + 1 == BUCKET_COUNT ? UINT64_MAX : lowest_in(bucket + 1) - 1;
  }

  // Adds one sample: O(1), no allocation, no branch on the histogram's size.
  constexpr void record(std::uint64_t value) noexcept {
    ++counts_[bucket_of(value)];
    ++count_;
    sum_ += value;
    min_ = value < min_ ? value : min_;
    max_ = value > max_ ? value : max_;
  }

  // Adds every sample of `other`.
  void merge(const LatencyHistogram& other) noexcept;

  // Forgets every sample.
  void clear() noexcept;

  [[nodiscard]] constexpr std::uint64_t count() const noexcept { return count_; }
  // Exact: the sum of up to 2^64 samples of up to 2^64 ns needs more than
  // 64 bits.
  [[nodiscard]] constexpr Uint128 sum() const noexcept { return sum_; }
  // Exact extremes; both 0 when there is no sample.
  [[nodiscard]] constexpr std::uint64_t min() const noexcept { return count_ == 0 ? 0 : min_; }
  [[nodiscard]] constexpr std::uint64_t max() const noexcept { return max_; }
  // The exact mean (the sum rounded once to double); 0 without samples.
  [[nodiscard]] double mean() const noexcept;
  [[nodiscard]] constexpr std::uint64_t count_in(std::size_t bucket) const noexcept {
    return counts_[bucket];
  }

  // The nearest-rank percentile: the sample of rank ceil(count * ppm / 10^6)
  // (at least 1) in ascending order, where `ppm` is the percentile in parts
  // per million (990000 for p99, 999900 for p99.99, 1000000 for the maximum).
  // Reported within the bound above; 0 when there is no sample.
  [[nodiscard]] std::uint64_t value_at(std::uint32_t ppm) const noexcept;

  // How many samples are at most `value`, counting whole buckets: exact when
  // `value` is the highest value of a bucket.
  [[nodiscard]] std::uint64_t count_at_most(std::uint64_t value) const noexcept;

 private:
  static constexpr unsigned shift_of(std::uint64_t value) noexcept {
    const auto width = static_cast<unsigned>(std::bit_width(value));
    return width > SUB_BUCKET_BITS + 1 ? width - SUB_BUCKET_BITS - 1 : 0U;
  }

  std::array<std::uint64_t, BUCKET_COUNT> counts_{};
  std::uint64_t count_ = 0;
  Uint128 sum_ = 0;
  std::uint64_t min_ = UINT64_MAX;
  std::uint64_t max_ = 0;
};

// The percentiles the profile reports, in parts per million.
inline constexpr std::uint32_t P50 = 500000;
inline constexpr std::uint32_t P90 = 900000;
inline constexpr std::uint32_t P99 = 990000;
inline constexpr std::uint32_t P99_9 = 999000;
inline constexpr std::uint32_t P99_99 = 999900;
inline constexpr std::uint32_t P100 = 1000000;

}  // namespace quendrix
