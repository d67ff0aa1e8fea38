// The figures of one set of samples.
#include "profile/measure/latency_summary.hpp"

namespace quendrix {

std::uint64_t LatencySummary::at(std::uint32_t ppm) const noexcept {
  // PERCENTILES has no row for P100, so the search below would end in 0.
  if (ppm == P100) {
    return max_ns;
  }
  for (std::size_t i = 0; i < PERCENTILES.size(); ++i) {
    if (PERCENTILES[i].ppm == ppm) {
      return percentiles_ns[i];
    }
  }
  return 0;
}

// Fills percentiles_ns by the index of PERCENTILES, the pairing at() relies on. An empty histogram
// gives 0 for every figure.
LatencySummary summarize(const LatencyHistogram& histogram) noexcept {
  LatencySummary summary;
  summary.count = histogram.count();
  summary.min_ns = histogram.min();
  summary.mean_ns = histogram.mean();
  for (std::size_t i = 0; i < PERCENTILES.size(); ++i) {
    summary.percentiles_ns[i] = histogram.value_at(PERCENTILES[i].ppm);
  }
  summary.max_ns = histogram.max();
  summary.total_ns = histogram.sum();
  return summary;
}

}  // namespace quendrix
