// E-divisive means with a permutation test (change_points.hpp). A split's
// statistic, with m values before and k after, is
//   q = m k / (m + k) * (2/(m k) sum|x - y| - sum|x - x'| / C(m, 2) - sum|y - y'| / C(k, 2)),
// the energy distance of the two parts (exponent 1). Every split of a
// segment is scanned in O(n log n): moving a value from the right part to
// the left changes the three sums by its distances to each part, which two
// Fenwick trees over the values' ranks (counts and sums) give.
#include "profile/history/change_points.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace quendrix {
namespace {

// Counts and sums of the values present, by rank.
class RankTree {
 public:
  explicit RankTree(std::size_t size) : counts_(size + 1, 0.0), sums_(size + 1, 0.0) {}

  void add(std::size_t rank, double value, double sign) {
    for (std::size_t i = rank + 1; i < counts_.size(); i += i & (~i + 1)) {
      counts_[i] += sign;
      sums_[i] += sign * value;
    }
  }

  // The count and the sum of the values of rank below `rank`.
  [[nodiscard]] std::pair<double, double> below(std::size_t rank) const {
    double count = 0.0;
    double sum = 0.0;
    for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) {
      count += counts_[i];
      sum += sums_[i];
    }
    return {count, sum};
  }

  // The sum of |value - v| over the values present, `value` of rank `rank`.
  [[nodiscard]] double distances(std::size_t rank, double value, double total_count, double total_sum) const {
    const auto [count, sum] = below(rank);
    return (value * count - sum) + ((total_sum - sum) - value * (total_count - count));
  }

 private:
  std::vector<double> counts_;
  std::vector<double> sums_;
};

double pairs(double n) { return n * (n - 1.0) / 2.0; }

}  // namespace

BestSplit best_split(std::span<const double> values, std::size_t min_segment) {
  const std::size_t n = values.size();
  BestSplit best;
  min_segment = std::max<std::size_t>(min_segment, 2);
  if (n < 2 * min_segment) {
    return best;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<std::size_t> rank(n);
  for (std::size_t k = 0; k < n; ++k) {
    rank[order[k]] = k;
  }
  RankTree left(n);
  RankTree right(n);
  double right_count = 0.0;
  double right_sum = 0.0;
  double within_right = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double value = values[order[k]];
    within_right += value * (2.0 * static_cast<double>(k) - static_cast<double>(n - 1));
    right.add(k, value, 1.0);
    right_count += 1.0;
    right_sum += value;
  }
  double left_count = 0.0;
  double left_sum = 0.0;
  double within_left = 0.0;
  double between = 0.0;
  best.statistic = -std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t + 1 < n; ++t) {
    const double value = values[t];
    right.add(rank[t], value, -1.0);
    right_count -= 1.0;
    right_sum -= value;
    const double to_right = right.distances(rank[t], value, right_count, right_sum);
    const double to_left = left.distances(rank[t], value, left_count, left_sum);
    within_right -= to_right;
    within_left += to_left;
    between += to_right - to_left;
    left.add(rank[t], value, 1.0);
    left_count += 1.0;
    left_sum += value;
    const std::size_t m = t + 1;
    const std::size_t k = n - m;
    if (m < min_segment || k < min_segment) {
      continue;
    }
    const auto md = static_cast<double>(m);
    const auto kd = static_cast<double>(k);
    const double energy = 2.0 * between / (md * kd) - within_left / pairs(md) - within_right / pairs(kd);
    const double statistic = md * kd / (md + kd) * energy;
    if (statistic > best.statistic) {
      best = {m, statistic};
    }
  }
  if (best.index == 0) {
    best.statistic = 0.0;
  }
  return best;
}

namespace {

// A uniform index from 0 to `bound` - 1, the same on every platform
// (std::uniform_int_distribution's algorithm is each library's own).
std::size_t uniform_below(std::mt19937_64& engine, std::size_t bound) {
  const std::uint64_t range = bound;
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t draw = engine();
  while (draw >= limit) {
    draw = engine();
  }
  return static_cast<std::size_t>(draw % range);
}

struct Candidate {
  std::size_t segment = 0;  // its place in the segments' list
  BestSplit split;
};

struct Segment {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool closed = false;  // its best split was too small a change: not split further
};

double median(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[middle]
                                : sorted[middle - 1] + (sorted[middle] - sorted[middle - 1]) / 2.0;
}

// Whether the medians of the two sides of a split differ by `min_change` at
// least: relatively, or from 0 to anything else.
bool large_enough(std::span<const double> before, std::span<const double> after, double min_change) {
  const double a = median(before);
  const double b = median(after);
  if (a == 0.0) {
    return b != 0.0;
  }
  return std::abs(b / a - 1.0) >= min_change;
}

// The best split of any of the segments of `values` ({begin, end} each).
Candidate best_candidate(std::span<const double> values, const std::vector<Segment>& segments,
                         std::size_t min_segment) {
  Candidate best;
  best.split.statistic = -1.0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (segments[s].closed) {
      continue;
    }
    const BestSplit split =
        best_split(values.subspan(segments[s].begin, segments[s].end - segments[s].begin), min_segment);
    if (split.index != 0 && split.statistic > best.split.statistic) {
      best = {s, split};
    }
  }
  return best;
}

}  // namespace

std::vector<ChangePoint> e_divisive(std::span<const double> values, const ChangePointOptions& options) {
  std::vector<ChangePoint> changes;
  std::vector<Segment> segments = {{0, values.size(), false}};
  std::mt19937_64 engine(options.seed);
  std::vector<double> shuffled(values.begin(), values.end());
  for (;;) {
    const Candidate found = best_candidate(values, segments, options.min_segment);
    if (found.split.index == 0) {
      break;
    }
    // The permutation test: the values shuffled within each segment, so
    // that the changes already found stay where they are.
    std::size_t as_large = 0;
    for (std::size_t p = 0; p < options.permutations; ++p) {
      std::copy(values.begin(), values.end(), shuffled.begin());
      for (const Segment& segment : segments) {
        for (std::size_t i = segment.end - segment.begin; i > 1; --i) {
          std::swap(shuffled[segment.begin + i - 1], shuffled[segment.begin + uniform_below(engine, i)]);
        }
      }
      const Candidate permuted = best_candidate(shuffled, segments, options.min_segment);
      as_large += permuted.split.statistic >= found.split.statistic ? 1 : 0;
    }
    const double p_value = static_cast<double>(as_large + 1) / static_cast<double>(options.permutations + 1);
    if (p_value > options.significance) {
      break;
    }
    const std::size_t begin = segments[found.segment].begin;
    const std::size_t end = segments[found.segment].end;
    const std::size_t at = begin + found.split.index;
    if (!large_enough(values.subspan(begin, at - begin), values.subspan(at, end - at), options.min_change)) {
      segments[found.segment].closed = true;
      continue;
    }
    changes.push_back({at, found.split.statistic, p_value});
    segments[found.segment] = {begin, at, false};
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(found.segment) + 1, {at, end, false});
  }
  std::sort(changes.begin(), changes.end(),
            [](const ChangePoint& a, const ChangePoint& b) { return a.index < b.index; });
  return changes;
}

}  // namespace quendrix
