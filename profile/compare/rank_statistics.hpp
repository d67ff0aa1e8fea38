// The statistics of a comparison of two sets of run means: the
// Mann-Whitney U test and the Hodges-Lehmann confidence interval of the
// ratio between them (see docs/reference.md for both and their limits).
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace quendrix {

// The level of every test and interval: 5%, so 95% confidence; one in
// SIGNIFICANCE_DENOMINATOR, so that the exact distribution decides with
// whole numbers.
inline constexpr unsigned SIGNIFICANCE_DENOMINATOR = 20;
inline constexpr double SIGNIFICANCE_LEVEL = 1.0 / SIGNIFICANCE_DENOMINATOR;

// Below these sizes, and without ties, the test and the interval use the
// exact distribution of U; otherwise its normal approximation.
inline constexpr std::size_t EXACT_LIMIT = 50;

enum class RankMethod { exact, normal };

struct RankTest {
  // U of the first sample: the pairs (x, y) with x > y, a tie counting one
  // half. U of the second is n_x * n_y - u.
  double u = 0.0;
  double p_two_sided = 1.0;
  double p_greater = 1.0;  // that x tends to be larger than y
  double p_less = 1.0;     // that x tends to be smaller than y
  // p_two_sided < SIGNIFICANCE_LEVEL: with the exact distribution decided
  // on its whole counts, so that a p of exactly 5% (1 run against 39) is
  // never taken for less.
  bool significant = false;
  RankMethod method = RankMethod::exact;
};

// The Mann-Whitney U test of `x` against `y`, both not empty. Exact when
// both have fewer than EXACT_LIMIT values and no value occurs twice; else
// the normal approximation with the tie correction of the variance and a
// continuity correction of one half. `method` asks for one of the two
// instead (exact needs samples without ties, below EXACT_LIMIT). All values
// equal gives p = 1.
RankTest mann_whitney(std::span<const double> x, std::span<const double> y,
                      std::optional<RankMethod> method = std::nullopt);

// The probability that U <= `u` for samples of `m` and `n` values without
// ties, from U's exact distribution (m and n each below EXACT_LIMIT).
double exact_u_at_most(std::size_t m, std::size_t n, double u);

// Whether samples of `m` and `n` values can show a difference at all at
// SIGNIFICANCE_LEVEL: the smallest two-sided p they can give, two in
// C(m + n, m), is below it. Three runs against three cannot (p >= 0.1), nor
// can 1 against 39 (p = 0.05 exactly).
bool can_decide(std::size_t m, std::size_t n) noexcept;

// A confidence interval of the ratio y / x under the model that the values
// of y are those of x scaled by one factor: the Hodges-Lehmann interval of
// the shift between log y and log x, with its ends turned back into ratios.
// It holds the ratios r for which the test of y / r against x is not
// significant: its ends are order statistics of the m * n pairwise ratios
// y_j / x_i, at the ranks where the test's p (exact, or its normal
// approximation, the same as the test's) reaches SIGNIFICANCE_LEVEL. So it
// excludes 1 exactly when mann_whitney(y, x) is significant; where tied
// values (a pairwise ratio of exactly 1) would put an end at 1 that the test
// rejects, that end is the nearest pairwise ratio beyond 1. Nothing when the
// samples are too small for the level, or hold a value that is not
// positive. The pairs are never formed: time O((m + n) log(m + n)), memory
// O(m + n).
struct RatioInterval {
  double low = 0.0;
  double high = 0.0;
  double estimate = 0.0;  // the median of the pairwise ratios
  RankMethod method = RankMethod::exact;
};

std::optional<RatioInterval> ratio_interval(std::span<const double> x, std::span<const double> y);

}  // namespace quendrix
