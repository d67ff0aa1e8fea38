// The statistics of paired data: one difference per unit (the log of the
// ratio of two programs' latencies in one round), and what those differences
// say of the shift between the programs. The Wilcoxon signed-rank test, the
// Hodges-Lehmann estimate and interval from the Walsh averages, and a
// confidence sequence for the median that stays valid however often it is
// looked at (see docs/reference.md for all three and their assumptions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "profile/compare/rank_statistics.hpp"

namespace quendrix {

// Below this many differences that are not zero, and without ties among
// their sizes, the test uses the exact distribution of its statistic, and
// the interval the exact ranks; otherwise their normal approximation. The
// exact counts of 50 differences (2^50 sign patterns) fit 64 bits.
inline constexpr std::size_t SIGNED_RANK_EXACT_LIMIT = 50;

struct SignedRankTest {
  // W+: the sum of the ranks of the positive differences among the sizes of
  // all differences that are not zero (midranks for ties). Zeros are left
  // out, as Wilcoxon did.
  double w_plus = 0.0;
  std::size_t used = 0;   // the differences that are not zero
  std::size_t zeros = 0;  // those left out
  double p_two_sided = 1.0;
  double p_greater = 1.0;  // that the differences tend to be positive
  double p_less = 1.0;     // that they tend to be negative
  // p_two_sided < SIGNIFICANCE_LEVEL, decided on whole counts when exact.
  bool significant = false;
  RankMethod method = RankMethod::exact;
};

// The Wilcoxon signed-rank test of `differences` against a shift of zero,
// two-sided. Exact below SIGNED_RANK_EXACT_LIMIT non-zero differences
// without tied sizes; else the normal approximation with the variance
// corrected for ties and a continuity correction of one half. `method` asks
// for one of the two (exact needs differences without tied sizes, below the
// limit). No difference that is not zero gives p = 1.
SignedRankTest signed_rank_test(std::span<const double> differences,
                                std::optional<RankMethod> method = std::nullopt);

// The number of the 2^n sign patterns of n differences without ties whose W+
// is at most `w` (n up to SIGNED_RANK_EXACT_LIMIT).
std::uint64_t signed_rank_count_at_most(std::size_t n, std::uint64_t w);

// Whether `n` units can show a difference at all at SIGNIFICANCE_LEVEL: the
// smallest two-sided p of the signed-rank test, 2 / 2^n, is below it. Five
// rounds cannot (p >= 0.0625); six can.
bool pairs_can_decide(std::size_t n) noexcept;

// The Hodges-Lehmann estimate of the shift, the median of the n (n + 1) / 2
// Walsh averages (d_i + d_j) / 2 for i <= j, and the 95% interval from the
// c-th to the (n (n + 1) / 2 + 1 - c)-th of them, where c - 1 is the largest
// W+ with P(W+ <= c - 1) <= 2.5%: exact below SIGNED_RANK_EXACT_LIMIT
// differences, else from the normal approximation with a continuity
// correction. Every difference counts, zeros too: a shifted difference is
// zero only at one shift. Under the model that the differences are
// independent and symmetric about one shift, the interval covers it with at
// least 95% probability. Nothing for fewer differences than can decide, or
// for one that is not finite. The averages are never formed: each end is
// found by bisection on the doubles with an O(n) count, so time is
// O(n log n) and memory O(n).
struct ShiftInterval {
  double low = 0.0;
  double high = 0.0;
  double estimate = 0.0;
  RankMethod method = RankMethod::exact;
  std::size_t rank = 0;  // c
};

std::optional<ShiftInterval> walsh_interval(std::span<const double> differences);

// A 95% confidence sequence for the median of values observed one at a
// time: at every n it is an interval that, with probability at least 95%,
// holds the median at every n at once, so it may be looked at after every
// value and the looking stopped whenever it says enough. The values below a
// median m are Binomial(n, 1/2); the likelihood ratio against Binomial(n, p),
// averaged over p uniform on [0, 1], is (2^n / (n + 1)) / C(n, k) for k
// values below m, a martingale of mean 1, which by Ville's inequality
// reaches 1 / 5% with probability at most 5% ever. The sequence keeps the m
// whose ratio is below that: from the k-th smallest value to the k-th
// largest, for the least k kept (sequence_rank). The values need not be
// identically distributed: it is enough that each is, given those before it,
// as likely above the median as below.
struct MedianSequence {
  std::optional<double> low;  // nothing: not bounded yet
  std::optional<double> high;
  double median = 0.0;  // of the values so far
};

MedianSequence median_sequence(std::span<const double> values);

// The least k whose count of values below the median the sequence keeps at
// n values: 0 while nothing can be excluded yet (below 8 values).
std::size_t sequence_rank(std::size_t n) noexcept;

// The 97.5% quantile of Student's t with `degrees` degrees of freedom (at
// least 1): the half-width of a two-sided 95% interval in standard errors.
// Found by bisection on the t distribution's tail, the regularized
// incomplete beta function I_{d / (d + t^2)}(d / 2, 1 / 2), to a few units in
// the last place.
double student_t_975(std::size_t degrees);

// The blocks of n consecutive units: [begin, end) of each, in order. Each
// holds whole turns of `cycle` units (the CPUs the rounds rotate over, so
// that every block sees each of them as often), the turns shared out as
// evenly as they go among BLOCK_COUNT blocks, or fewer so that each holds
// at least BLOCK_MIN_UNITS; the units of a turn begun join the last block.
// Fewer than BLOCK_MIN_COUNT blocks: none.
inline constexpr std::size_t BLOCK_COUNT = 6;
inline constexpr std::size_t BLOCK_MIN_COUNT = 4;
inline constexpr std::size_t BLOCK_MIN_UNITS = 6;

struct UnitBlock {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::vector<UnitBlock> unit_blocks(std::size_t n, std::size_t cycle);

// The interval of batch means: each block's Hodges-Lehmann estimate of the
// shift, then Student's t interval of their mean, at 95% with one degree of
// freedom fewer than the blocks. Where the shift itself moves from block to
// block (the machine's state changing on a scale of the blocks), the
// blocks' estimates spread and the interval widens with them; where it
// does not, it is about as wide as the Walsh averages' interval. It covers
// the mean shift over the states the blocks saw, under the model that the
// blocks' estimates are independent and about normal: not the states no
// block saw. Nothing without blocks (unit_blocks) or with a difference
// that is not finite.
struct BlockInterval {
  double low = 0.0;
  double high = 0.0;
  double estimate = 0.0;          // the mean of the blocks' estimates
  std::vector<UnitBlock> blocks;  // as unit_blocks gave them
  std::vector<double> estimates;  // each block's
  double spread = 0.0;            // the blocks' estimates' standard deviation
  double t = 0.0;                 // the quantile used
};

std::optional<BlockInterval> block_interval(std::span<const double> differences, std::size_t cycle);

// Spearman's rho of `values` against their order (1, 2, ...): the
// correlation of their ranks (midranks for ties) with the order; 0 for
// fewer than two values or values all the same. Under no trend,
// rho sqrt(n - 1) is about standard normal.
double order_correlation(std::span<const double> values);

}  // namespace quendrix
