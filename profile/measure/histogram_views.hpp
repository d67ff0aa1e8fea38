// The views of a LatencyHistogram that the outputs draw: its rows on
// log-spaced bounds (the text's histogram), the curve of its buckets against
// their percentile (the plots), and the length of a row's bar on a log
// scale. Exact and from integers alone, so every platform draws the same.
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

// 16 * (1 + log2(count)) for a count of at least 1, rounded down (0 for a
// count of 0): one plus its logarithm in sixteenths of an octave, from
// integers alone, so that every platform draws the same bars. The whole
// octaves are the count's binary digits; the sixteenths are the first four
// binary digits of the logarithm of the rest, count / 2^octaves in [1, 2),
// found by squaring it (each square that reaches 2 is a binary digit 1, and
// is halved). The rest keeps 32 binary digits, so that its square fits in
// 64 bits; four squarings lose far less than a sixteenth.
std::uint64_t log_length(std::uint64_t count) noexcept;

// The marks of a row of `count` samples when the fullest row has `largest`
// and `width` marks: on a log scale, so that a row of one sample in a tail
// stands out from an empty row and a row of thousands still from one of
// hundreds. The bar's length is in proportion to 1 + log2 of the count
// (rounded): every doubling of the count adds the same length.
std::size_t bar_marks(std::uint64_t count, std::uint64_t largest, std::size_t width) noexcept;

}  // namespace quendrix
