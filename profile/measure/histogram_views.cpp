// The histogram's views.
#include "profile/measure/histogram_views.hpp"

#include <algorithm>
#include <bit>

#include "model/uint128.hpp"

namespace quendrix {
namespace {

// Rows 0 to 3 hold one value each; from 4 on there are four rows per power
// of two, starting at 2^2.
constexpr std::size_t row_of(std::uint64_t value) noexcept {
  if (value < 4) {
    return static_cast<std::size_t>(value);
  }
  // A value of 4 or more has at least three bits, so power is at least 2 and the shift below
  // cannot go negative.
  const auto power = static_cast<unsigned>(std::bit_width(value)) - 1;
  // The two bits under the leading one choose the quarter. For 13, power is 3 and 13 >> 1 is 6,
  // whose low bits give quarter 2, so row 4 + 4 + 2 = 10.
  const std::uint64_t quarter = (value >> (power - 2)) & 3U;
  return static_cast<std::size_t>(4 + (power - 2) * 4 + quarter);
}

constexpr std::uint64_t row_start(std::size_t row) noexcept {
  if (row < 4) {
    return row;
  }
  // Undoes row_of: row 10 gives power 3 and quarter 2, so it starts at (4 + 2) << 1 = 12.
  const std::size_t power = (row - 4) / 4 + 2;
  const std::uint64_t quarter = (row - 4) % 4;
  return (4 + quarter) << (power - 2);
}

// The last row starts at 2^63 * 1.75; there is no row after it.
constexpr std::size_t LAST_ROW = 4 + 61 * 4 + 3;

}  // namespace

std::vector<HistogramRow> histogram_rows(const LatencyHistogram& histogram) {
  std::vector<HistogramRow> rows;
  if (histogram.count() == 0) {
    return rows;
  }
  const std::size_t first = row_of(histogram.min());
  const std::size_t last = row_of(histogram.max());
  rows.reserve(last - first + 1);
  // Starts at the row's bound, which is at or below the smallest sample, and then only moves
  // forward across the rows, so no bucket is counted twice.
  std::size_t bucket = LatencyHistogram::bucket_of(row_start(first));
  std::uint64_t cumulative = 0;
  for (std::size_t row = first; row <= last; ++row) {
    HistogramRow entry;
    entry.from_ns = row_start(row);
    // The last row's end, 2^64, does not fit in 64 bits; 0 stands for it, and the loop below reads
    // 0 as no upper bound.
    entry.to_ns = row == LAST_ROW ? 0 : row_start(row + 1);
    // Every bucket lies wholly inside one row: sum those that start in it.
    while (bucket < LatencyHistogram::BUCKET_COUNT &&
           (entry.to_ns == 0 || LatencyHistogram::lowest_in(bucket) < entry.to_ns)) {
      entry.count += histogram.count_in(bucket);
      ++bucket;
    }
    cumulative += entry.count;
    entry.cumulative = cumulative;
    rows.push_back(entry);
  }
  return rows;
}

std::vector<CurvePoint> curve_points(const LatencyHistogram& histogram) {
  std::vector<CurvePoint> points;
  if (histogram.count() == 0) {
    return points;
  }
  const std::size_t last = LatencyHistogram::bucket_of(histogram.max());
  for (std::size_t bucket = LatencyHistogram::bucket_of(histogram.min()); bucket <= last; ++bucket) {
    if (const std::uint64_t count = histogram.count_in(bucket); count > 0) {
      // Capped at the largest sample as value_at does, so the last point is the exact maximum.
      points.push_back({std::min(LatencyHistogram::highest_in(bucket), histogram.max()), count});
    }
  }
  return points;
}

std::vector<HistogramRow> folded_rows(const std::vector<HistogramRow>& rows) {
  std::vector<HistogramRow> folded;
  for (const HistogramRow& row : rows) {
    // The first empty row of a run keeps its start and only its end moves. Its cumulative count
    // stays right, since empty rows add nothing.
    if (row.count == 0 && !folded.empty() && folded.back().count == 0) {
      folded.back().to_ns = row.to_ns;
    } else {
      folded.push_back(row);
    }
  }
  return folded;
}

std::size_t bar_marks(std::uint64_t count, std::uint64_t largest, std::size_t width) noexcept {
  if (count == 0 || largest == 0) {
    return 0;
  }
  // count * width in 128 bits: a count may take all 64.
  const Uint128 scaled = static_cast<Uint128>(count) * width;
  // Adding half the divisor rounds to nearest: 3 of 8 at width 10 is (30 + 4) / 8 = 4, for 3.75.
  const auto marks = static_cast<std::size_t>((scaled + largest / 2) / largest);
  // Lifts a tiny share that rounded to 0 up to one mark; width must be at least 1, or the bounds
  // of the clamp would cross.
  return std::clamp<std::size_t>(marks, 1, width);
}

}  // namespace quendrix
