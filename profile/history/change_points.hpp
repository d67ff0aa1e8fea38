// Change points of a series: E-divisive means (Matteson and James, 2014),
// with a permutation test of each change. The series is split where the
// energy distance between the values before and after is largest; the
// split is kept when no more than a share `significance` of the series'
// permutations (within its segments so far) give as large a distance; then
// each part is searched again, until a split is not significant. A split
// that is significant but smaller than `min_change` (the medians of its two
// sides differ by less than that share) is a shift of the machine rather
// than of the build, of the size that profiles of one build show from one
// hour to the next: that part is not split further. The
// permutations come from std::mt19937_64 of a fixed seed, so that the same
// series always gives the same changes, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quendrix {

struct ChangePointOptions {
  std::size_t permutations = 199;
  double significance = 0.01;
  std::size_t min_segment = 4;  // values on either side of a change, at least
  double min_change = 0.01;     // the least relative change of the median kept
  std::uint64_t seed = 20140801;
};

struct ChangePoint {
  std::size_t index = 0;  // the first value after the change
  double statistic = 0.0;
  double p_value = 1.0;  // of the permutation test, when the change was kept
};

// The changes of `values`, by their index.
std::vector<ChangePoint> e_divisive(std::span<const double> values, const ChangePointOptions& options = {});

// The largest E-divisive statistic of a split of `values` with at least
// `min_segment` values on either side, and where it splits (0 with no
// such split): for tests and the permutations.
struct BestSplit {
  std::size_t index = 0;
  double statistic = 0.0;
};
BestSplit best_split(std::span<const double> values, std::size_t min_segment);

}  // namespace quendrix
