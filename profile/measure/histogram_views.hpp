// The views of a LatencyHistogram that the outputs draw: its rows on
// log-spaced bounds (the text's histogram), those rows with each run of
// empty ones folded into one, the curve of its buckets against their
// percentile (the plots), and the length of a row's bar. Exact and from
// integers alone, so every platform draws the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "profile/measure/histogram.hpp"

namespace quendrix {

// One row of the text histogram: latencies from `from_ns` up to but not
// including `to_ns` (to_ns is 0 for the row that ends at 2^64).
struct HistogramRow {
  std::uint64_t from_ns = 0;
  std::uint64_t to_ns = 0;
  std::uint64_t count = 0;
  std::uint64_t cumulative = 0;  // samples in this row and every row below it
};

// Rows on log-spaced bounds: 0, 1, 2, 3, then four per power of two
// (2^k * 1, 1.25, 1.5, 1.75), from the row of the smallest sample to the row
// of the largest, empty rows included. The bounds coincide with bucket
// bounds of the histogram, so the counts are exact.
std::vector<HistogramRow> histogram_rows(const LatencyHistogram& histogram);

// One point of the latency-against-percentile curve: `count` samples whose
// reported value is `value_ns` (a bucket of the histogram that holds
// samples, read as its percentiles are).
struct CurvePoint {
  std::uint64_t value_ns = 0;
  std::uint64_t count = 0;
};

std::vector<CurvePoint> curve_points(const LatencyHistogram& histogram);

// `rows` (of histogram_rows) with each run of consecutive empty rows made
// one empty row, from the start of the first to the end of the last: a tail
// of a few slow steps reads as a few lines, not as a page of zeros.
std::vector<HistogramRow> folded_rows(const std::vector<HistogramRow>& rows);

// The marks of a row of `count` samples when the fullest row has `largest`
// and `width` marks: in proportion to the count, rounded to the nearest
// mark, and at least one for a row that holds any sample, so that a bar
// twice as long stands for twice the steps, and a single step in a tail
// still shows beside an empty row, which has none.
std::size_t bar_marks(std::uint64_t count, std::uint64_t largest, std::size_t width) noexcept;

}  // namespace quendrix
