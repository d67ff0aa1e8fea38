// The log-linear histogram: its bucket layout, its error bound, and its
// percentiles against distributions whose answers are known; and its views:
// the rows of the text histogram and the length of their bars.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "profile/measure/histogram.hpp"
#include "profile/measure/histogram_views.hpp"
#include "profile/measure/periodic.hpp"

namespace quendrix {
namespace {

using Histogram = LatencyHistogram;

// The bounds follow from the bucket width in a value's power of two. 1000 lies between 512 and
// 1023, where 128 buckets share 512 values, so a bucket is 4 wide and 1000 starts one: 1000 to
// 1003. For 2^32 + 12345 the width is 2^25, so the value is still in the first bucket of its
// power.
TEST(LatencyHistogram, BucketBoundsOfChosenValues) {
  const struct {
    std::uint64_t value;
    std::uint64_t lowest;
    std::uint64_t highest;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {255, 255, 255},  // the last value kept exactly
      {256, 256, 257},  // from 256 on, 128 buckets per power of two
      {257, 256, 257},
      {511, 510, 511},
      {512, 512, 515},
      {1000, 1000, 1003},
      {1023, 1020, 1023},
      {1024, 1024, 1031},
      {(1ULL << 32) + 12345, 1ULL << 32, (1ULL << 32) + (1ULL << 25) - 1},
      {1ULL << 63, 1ULL << 63, (1ULL << 63) + (1ULL << 56) - 1},
      {UINT64_MAX, UINT64_MAX - (1ULL << 56) + 1, UINT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::size_t bucket = Histogram::bucket_of(c.value);
    // Asserted, so that an index outside the range stops the test before it is handed to the two
    // calls below.
    ASSERT_LT(bucket, Histogram::BUCKET_COUNT);
    EXPECT_EQ(Histogram::lowest_in(bucket), c.lowest);
    EXPECT_EQ(Histogram::highest_in(bucket), c.highest);
  }
  // Ties the bucket count to the layout: with a larger count the last buckets could hold no value,
  // with a smaller one the largest value would index past the end.
  EXPECT_EQ(Histogram::bucket_of(UINT64_MAX), Histogram::BUCKET_COUNT - 1);
}

// An induction over the buckets: the first starts at 0, the next starts right after the one before
// it, and the last ends at the largest 64-bit value. Together these steps prove that a value
// belongs to exactly one bucket.
TEST(LatencyHistogram, BucketsTileTheRangeWithinTheErrorBound) {
  EXPECT_EQ(Histogram::lowest_in(0), 0U);
  for (std::size_t bucket = 0; bucket < Histogram::BUCKET_COUNT; ++bucket) {
    SCOPED_TRACE(bucket);
    const std::uint64_t lowest = Histogram::lowest_in(bucket);
    const std::uint64_t highest = Histogram::highest_in(bucket);
    ASSERT_LE(lowest, highest);
    ASSERT_EQ(Histogram::bucket_of(lowest), bucket);
    ASSERT_EQ(Histogram::bucket_of(highest), bucket);
    // The last bucket has no successor, and its highest + 1 would wrap round to 0.
    if (bucket + 1 < Histogram::BUCKET_COUNT) {
      ASSERT_EQ(Histogram::lowest_in(bucket + 1), highest + 1);  // no gap, no overlap
    }
    // The width is at most a 128th of the lowest value: the 0.78% bound.
    ASSERT_LE(static_cast<double>(highest - lowest) + 1.0,
              std::max(1.0, static_cast<double>(lowest) * Histogram::RELATIVE_ERROR_BOUND));
  }
  EXPECT_EQ(Histogram::highest_in(Histogram::BUCKET_COUNT - 1), UINT64_MAX);
}

// Samples of a distribution whose percentiles are known exactly.
struct Distribution {
  const char* name;
  // Called once, on an empty histogram.
  std::function<void(Histogram&)> fill;
  // Must equal the number of samples `fill` records. The test asserts it before reading a
  // percentile, as the ranks behind `exact` are computed from it.
  std::uint64_t count;
  // The exact nearest-rank answers for p50, p90, p99, p99.9, p99.99, max.
  std::uint64_t exact[6];
  // An answer is exact if its bucket holds a single value, as below 256, or if it is the largest
  // sample. An 800 with larger samples beside it is in the bucket 800 to 803 and may be reported
  // as 803, so such a case has false here.
  bool exact_reported;  // true where the histogram must report them exactly
};

// Both ends are recorded. `last` must be below UINT64_MAX, or the increment wraps to 0 and the
// loop does not end; with `first` above `last` nothing is recorded.
void record_range(Histogram& histogram, std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t value = first; value <= last; ++value) {
    histogram.record(value);
  }
}

void record_times(Histogram& histogram, std::uint64_t value, std::uint64_t times) {
  for (std::uint64_t i = 0; i < times; ++i) {
    histogram.record(value);
  }
}

// The exact answers are nearest ranks: the count times the fraction, rounded up. For the 64 powers
// of two, p50 is rank 32 (2^31), p90 is 57.6 and so rank 58 (2^57), and p99 is 63.36 and so rank
// 64 (2^63).
TEST(LatencyHistogram, PercentilesOfKnownDistributions) {
  const std::uint32_t ppms[] = {P50, P90, P99, P99_9, P99_99, P100};
  const Distribution cases[] = {
      {"one to a hundred, each once",
       [](Histogram& h) { record_range(h, 1, 100); },
       100,
       {50, 90, 99, 100, 100, 100},
       true},
      {"one to ten thousand, each once",
       [](Histogram& h) { record_range(h, 1, 10000); },
       10000,
       {5000, 9000, 9900, 9990, 9999, 10000},
       false},
      {"constant 777 ns",
       [](Histogram& h) { record_times(h, 777, 1000); },
       1000,
       {777, 777, 777, 777, 777, 777},
       true},  // capped by the largest sample
      {"a single sample",
       [](Histogram& h) { h.record(123456789); },
       1,
       {123456789, 123456789, 123456789, 123456789, 123456789, 123456789},
       true},
      {"a tail of 0.1% at 50 us",
       [](Histogram& h) {
         // The 9990 small samples end exactly at the rank of p99.9, which therefore still answers
         // 800; p99.99 is rank 9999, inside the tail.
         record_times(h, 800, 9990);
         record_times(h, 50000, 10);
       },
       10000,
       {800, 800, 800, 800, 50000, 50000},
       false},
      {"a tail of one sample in a million",
       [](Histogram& h) {
         // Only the maximum sees the slow sample, as p99.99 is rank 999900. Both answers come out
         // exact: 200 has a bucket of its own, and 3000000 is the largest sample.
         record_times(h, 200, 999999);
         h.record(3000000);
       },
       1000000,
       {200, 200, 200, 200, 200, 3000000},
       true},
      {"every power of two",
       [](Histogram& h) {
         for (unsigned k = 0; k < 64; ++k) {
           h.record(1ULL << k);
         }
       },
       64,
       {1ULL << 31, 1ULL << 57, 1ULL << 63, 1ULL << 63, 1ULL << 63, 1ULL << 63},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Histogram histogram;
    c.fill(histogram);
    ASSERT_EQ(histogram.count(), c.count);
    for (std::size_t i = 0; i < std::size(ppms); ++i) {
      SCOPED_TRACE(ppms[i]);
      const std::uint64_t reported = histogram.value_at(ppms[i]);
      if (c.exact_reported) {
        EXPECT_EQ(reported, c.exact[i]);
      } else {
        // Never below the exact sample, at most 1/128 above it.
        EXPECT_GE(reported, c.exact[i]);
        // For 5000 among one to ten thousand the bucket is 4992 to 5023, and the limit is 5000 *
        // (1 + 1/128) = 5039.06.
        EXPECT_LE(static_cast<double>(reported),
                  static_cast<double>(c.exact[i]) * (1.0 + Histogram::RELATIVE_ERROR_BOUND));
      }
    }
  }
}

TEST(LatencyHistogram, PercentilesOfRandomSamplesAgreeWithSorting) {
  // A heavy-tailed sample: a body near 800 ns, a tail to milliseconds.
  std::mt19937_64 generator(12345);
  // The standard fixes the numbers of the engine for a seed but not those of the distributions, so
  // the samples can differ between libraries. That is why the expected values are sorted out of
  // the same samples and not written down.
  std::lognormal_distribution<double> body(6.7, 0.1);
  std::exponential_distribution<double> tail(1.0 / 20000.0);
  std::vector<std::uint64_t> samples;
  Histogram histogram;
  for (int i = 0; i < 200000; ++i) {
    // One sample in 500 is from the tail, 400 in all, enough for the ranks from p99.9 up to fall
    // in it.
    const double value = i % 500 == 0 ? 1000.0 + tail(generator) : body(generator);
    // The cast drops the fraction once, and the same whole number goes to both sides, so the
    // sorted samples and the histogram can be compared exactly.
    samples.push_back(static_cast<std::uint64_t>(value));
    histogram.record(samples.back());
  }
  std::sort(samples.begin(), samples.end());
  double largest_error = 0.0;
  for (const std::uint32_t ppm : {1U, 100000U, P50, P90, P99, P99_9, P99_99, 999999U, P100}) {
    SCOPED_TRACE(ppm);
    // Adding 999999 before the division rounds the rank up: 1 ppm of 200000 samples is 0.2, so
    // rank 1. Ranks count from 1, hence the index below.
    const std::uint64_t rank = std::max<std::uint64_t>(1, (samples.size() * ppm + 999999) / 1000000);
    const std::uint64_t exact = samples[rank - 1];
    const std::uint64_t reported = histogram.value_at(ppm);
    EXPECT_GE(reported, exact);
    const double error = static_cast<double>(reported - exact) / static_cast<double>(exact);
    EXPECT_LT(error, Histogram::RELATIVE_ERROR_BOUND);
    largest_error = std::max(largest_error, error);
  }
  EXPECT_GT(largest_error, 0.0);  // the sample really exercises the rounding
}

TEST(LatencyHistogram, CountSumMeanAndExtremesAreExact) {
  Histogram histogram;
  // An empty histogram answers 0 throughout, the mean included, where a plain division would be 0
  // by 0. A minimum of 0 therefore says nothing without the count.
  EXPECT_EQ(histogram.count(), 0U);
  EXPECT_EQ(histogram.min(), 0U);
  EXPECT_EQ(histogram.max(), 0U);
  EXPECT_EQ(histogram.mean(), 0.0);
  EXPECT_EQ(histogram.value_at(P99), 0U);

  // Most of these values share a bucket with others, so the exact results cannot come from the
  // buckets. The sum is 10000 * (1001 + 11000) / 2 = 60005000.
  record_range(histogram, 1001, 11000);
  EXPECT_EQ(histogram.count(), 10000U);
  EXPECT_EQ(static_cast<std::uint64_t>(histogram.sum()), 60005000U);
  EXPECT_EQ(histogram.mean(), 6000.5);
  EXPECT_EQ(histogram.min(), 1001U);
  EXPECT_EQ(histogram.max(), 11000U);

  // The sum does not wrap at 64 bits.
  Histogram huge;
  record_times(huge, UINT64_MAX, 4);
  EXPECT_EQ(huge.sum(), static_cast<Uint128>(UINT64_MAX) * 4);
  EXPECT_EQ(huge.mean(), static_cast<double>(UINT64_MAX));
}

TEST(LatencyHistogram, MergeEqualsRecordingEverythingInOne) {
  Histogram first;
  Histogram second;
  Histogram both;
  for (std::uint64_t value = 0; value < 5000; value += 7) {
    first.record(value * 3);
    both.record(value * 3);
  }
  for (std::uint64_t value = 1; value < 90000; value += 13) {
    // These samples start at 100011, above all those of the first histogram, so the merged minimum
    // has to come from one side and the maximum from the other.
    second.record(value * 11 + 100000);
    both.record(value * 11 + 100000);
  }
  first.merge(second);
  EXPECT_EQ(first.count(), both.count());
  EXPECT_EQ(first.sum(), both.sum());
  EXPECT_EQ(first.min(), both.min());
  EXPECT_EQ(first.max(), both.max());
  for (std::size_t bucket = 0; bucket < Histogram::BUCKET_COUNT; ++bucket) {
    ASSERT_EQ(first.count_in(bucket), both.count_in(bucket)) << bucket;
  }
  first.clear();
  EXPECT_EQ(first.count(), 0U);
  EXPECT_EQ(first.value_at(P50), 0U);
}

TEST(LatencyHistogram, RecordingAllocatesNothing) {
  // Made before the counter is read, so that only what record() allocates can change it.
  auto histogram = std::make_unique<Histogram>();
  const std::uint64_t before = testing::allocations();
  for (std::uint64_t i = 0; i < 1000000; ++i) {
    // The products reach about 2.65e15 without wrapping and spread over many powers of two, so
    // storage set aside on the first use of a bucket would show up too.
    histogram->record(i * 2654435761U);
  }
  EXPECT_EQ(testing::allocations(), before);
  EXPECT_EQ(histogram->count(), 1000000U);
}

TEST(HistogramRows, FourRowsPerPowerOfTwoWithExactCounts) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> samples;
    // Each row is from, to, count and cumulative count, with `to` excluded. An end of 2^64 does
    // not fit 64 bits and is written as 0.
    std::vector<HistogramRow> rows;
  } cases[] = {
      {"the smallest rows hold one value each",
       {0, 1, 1, 3, 4, 5},
       {{0, 1, 1, 1}, {1, 2, 2, 3}, {2, 3, 0, 3}, {3, 4, 1, 4}, {4, 5, 1, 5}, {5, 6, 1, 6}}},
      {"quarters of a power of two, ends excluded",
       {640, 700, 767, 768, 1023, 1024, 1280},
       {{640, 768, 3, 3}, {768, 896, 1, 4}, {896, 1024, 1, 5}, {1024, 1280, 1, 6}, {1280, 1536, 1, 7}}},
      {"an empty row between two samples",
       {800, 1100},
       {{768, 896, 1, 1}, {896, 1024, 0, 1}, {1024, 1280, 1, 2}}},
      {"the last row ends at 2^64", {UINT64_MAX}, {{(7ULL << 61), 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LatencyHistogram histogram;
    for (const std::uint64_t sample : c.samples) {
      histogram.record(sample);
    }
    const std::vector<HistogramRow> rows = histogram_rows(histogram);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].from_ns, c.rows[i].from_ns);
      EXPECT_EQ(rows[i].to_ns, c.rows[i].to_ns);
      EXPECT_EQ(rows[i].count, c.rows[i].count);
      EXPECT_EQ(rows[i].cumulative, c.rows[i].cumulative);
    }
  }
  EXPECT_TRUE(histogram_rows(LatencyHistogram{}).empty());
}

TEST(HistogramRows, CountEverySampleInItsRow) {
  std::mt19937_64 generator(7);
  std::vector<std::uint64_t> samples;
  LatencyHistogram histogram;
  for (int i = 0; i < 20000; ++i) {
    // Values over some twenty powers of two, so that rows of many widths occur.
    samples.push_back(300 + (generator() >> (40 + generator() % 24)));
    histogram.record(samples.back());
  }
  std::uint64_t total = 0;
  // The samples start at 300, so the one-value rows near 0, whose ends are further apart than 1.25
  // times, do not occur. They stay below 2^24 + 300, so no `to_ns` wraps to 0 and the half-open
  // comparison below holds.
  for (const HistogramRow& row : histogram_rows(histogram)) {
    SCOPED_TRACE(row.from_ns);
    std::uint64_t expected = 0;
    for (const std::uint64_t sample : samples) {
      expected += sample >= row.from_ns && sample < row.to_ns ? 1 : 0;
    }
    EXPECT_EQ(row.count, expected);
    total += row.count;
    EXPECT_EQ(row.cumulative, total);
    // Each row spans a quarter of its power of two: to / from <= 1.25.
    EXPECT_LE(static_cast<double>(row.to_ns), static_cast<double>(row.from_ns) * 1.25);
  }
  EXPECT_EQ(total, samples.size());
}

// A bar is in proportion to its row's count, rounded to the nearest mark,
// and a row that holds any sample has one mark at least: 20 times the
// steps is 20 times the bar (the 2484 steps beside 52322 get 2 marks, not
// 29 of 40), and a single slow step still shows. Exact at the ends of 64
// bits.
TEST(BarMarks, AreInProportionToTheCountAndAtLeastOne) {
  const struct {
    std::uint64_t count;
    std::uint64_t largest;
    std::size_t marks;
  } bars[] = {
      {0, 1000, 0},
      {1000, 1000, 40},
      {500, 1000, 20},
      {1, 1000, 1},
      {12, 1000, 1},
      {38, 1000, 2},
      {37, 1000, 1},
      {52322, 52322, 40},
      {2484, 52322, 2},
      {UINT64_MAX, UINT64_MAX, 40},
      {UINT64_MAX / 2, UINT64_MAX, 20},
      {1, UINT64_MAX, 1},
      {5, 0, 0},  // no row has samples
  };
  for (const auto& bar : bars) {
    SCOPED_TRACE(bar.count);
    EXPECT_EQ(bar_marks(bar.count, bar.largest, 40), bar.marks);
  }
}

// Each run of empty rows becomes one, from the first's start to the last's
// end; a row with samples stays as it is, and so does a single empty row.
TEST(FoldedRows, MakeEachRunOfEmptyRowsOne) {
  const struct {
    const char* name;
    std::vector<HistogramRow> rows;
    std::vector<HistogramRow> folded;
  } cases[] = {
      {"nothing to fold", {{768, 896, 5, 5}, {896, 1024, 1, 6}}, {{768, 896, 5, 5}, {896, 1024, 1, 6}}},
      {"one empty row",
       {{768, 896, 5, 5}, {896, 1024, 0, 5}, {1024, 1280, 1, 6}},
       {{768, 896, 5, 5}, {896, 1024, 0, 5}, {1024, 1280, 1, 6}}},
      {"two runs of empty rows",
       {{16, 20, 3, 3},
        {20, 24, 0, 3},
        {24, 28, 0, 3},
        {28, 32, 0, 3},
        {32, 40, 2, 5},
        {40, 48, 0, 5},
        {48, 56, 0, 5},
        {56, 64, 1, 6}},
       {{16, 20, 3, 3}, {20, 32, 0, 3}, {32, 40, 2, 5}, {40, 56, 0, 5}, {56, 64, 1, 6}}},
      {"no rows", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HistogramRow> folded = folded_rows(c.rows);
    ASSERT_EQ(folded.size(), c.folded.size());
    for (std::size_t i = 0; i < folded.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(folded[i].from_ns, c.folded[i].from_ns);
      EXPECT_EQ(folded[i].to_ns, c.folded[i].to_ns);
      EXPECT_EQ(folded[i].count, c.folded[i].count);
      EXPECT_EQ(folded[i].cumulative, c.folded[i].cumulative);
    }
  }
}

}  // namespace
}  // namespace quendrix

namespace quendrix {
namespace {

TEST(LatencyHistogram, DaysOfSoakOverflowNoCountOrSum) {
  // The longest --duration, 1000 days, at a period of 1 us is 8.64 x 10^13
  // steps; at the 1 ms of a soak, 8.64 x 10^10. A count is 64 bits (1.8 x
  // 10^19) and a sum 128: 2^47 steps (1.4 x 10^14, more than 1000 days at
  // 1 us) of the largest time a step can have, 2^64 - 1 ns, sum to less than
  // 2^111. Doubling a histogram of one such step 47 times reaches it, exact.
  constexpr std::uint64_t MAX_DURATION_NS = 1000ULL * 86400 * 1000000000;
  static_assert(MAX_DURATION_NS / 1000 < (std::uint64_t{1} << 47U));
  const auto histogram = std::make_unique<LatencyHistogram>();
  histogram->record(UINT64_MAX);
  for (int doubling = 0; doubling < 47; ++doubling) {
    histogram->merge(*histogram);
  }
  EXPECT_EQ(histogram->count(), std::uint64_t{1} << 47U);
  EXPECT_TRUE(histogram->sum() == Uint128{UINT64_MAX} * (std::uint64_t{1} << 47U));
  EXPECT_TRUE(histogram->sum() / (std::uint64_t{1} << 47U) == Uint128{UINT64_MAX});
  EXPECT_EQ(histogram->max(), UINT64_MAX);
  EXPECT_EQ(histogram->value_at(P99), UINT64_MAX);
  EXPECT_EQ(histogram->mean(), static_cast<double>(UINT64_MAX));
  // A deadline's counts over as many steps add without wrapping either.
  DeadlineCounts counts{std::uint64_t{1} << 46U, 3, std::uint64_t{1} << 46U, 5};
  counts.merge(counts);
  EXPECT_EQ(counts.misses, std::uint64_t{1} << 47U);
  EXPECT_EQ(counts.longest_miss_run, 3U);
}

}  // namespace
}  // namespace quendrix
