// The figures of one set of samples: count, extremes, mean and the reported
// percentiles. PERCENTILES is the one list of percentiles every output shows:
// a new one is a new row there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/uint128.hpp"
#include "profile/measure/histogram.hpp"

namespace quendrix {

struct Percentile {
  std::string_view label;  // as people write it: "p99.9"
  std::string_view key;    // as files name it, unit included: "p99_9_ns"
  std::uint32_t ppm;       // parts per million (histogram.hpp)
};

inline constexpr std::array<Percentile, 5> PERCENTILES = {{
    {"p50", "p50_ns", P50},
    {"p90", "p90_ns", P90},
    {"p99", "p99_ns", P99},
    {"p99.9", "p99_9_ns", P99_9},
    {"p99.99", "p99_99_ns", P99_99},
}};

struct LatencySummary {
  std::uint64_t count = 0;
  std::uint64_t min_ns = 0;
  double mean_ns = 0.0;
  std::array<std::uint64_t, PERCENTILES.size()> percentiles_ns{};  // in the order of PERCENTILES
  std::uint64_t max_ns = 0;
  Uint128 total_ns = 0;  // the exact sum of the samples

  // The percentile `ppm` of PERCENTILES, or the maximum for P100; 0 for a
  // percentile the table does not hold.
  [[nodiscard]] std::uint64_t at(std::uint32_t ppm) const noexcept;
};

LatencySummary summarize(const LatencyHistogram& histogram) noexcept;

}  // namespace quendrix
