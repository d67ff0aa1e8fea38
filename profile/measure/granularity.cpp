// The measured granularity of a clock.
#include "profile/measure/granularity.hpp"

#include <algorithm>

#include "model/opaque_barrier.hpp"

namespace quendrix {
namespace {

// A difference that occurs in fewer than one pair in this many is left
// out, and so is one that occurs fewer than twice.
constexpr std::uint64_t RARE = 1000;
constexpr std::size_t FINE_RUN = 3;

}  // namespace

std::optional<std::uint64_t> clock_granularity_ns(const ProfileClock& clock) {
  std::vector<std::uint64_t> differences;
  differences.reserve(GRANULARITY_PAIRS);
  for (std::uint64_t i = 0; i < GRANULARITY_PAIRS; ++i) {
    const ClockReading first = clock.now();
    for (std::uint64_t turn = 0; turn < i % GRANULARITY_DITHER; ++turn) {
      std::uint64_t kept = turn;
      opaque_barrier(kept);
    }
    const ClockReading second = clock.now();
    differences.push_back(nanoseconds_between(first, second));
  }
  return granularity_of(std::move(differences));
}

std::optional<std::uint64_t> granularity_of(std::vector<std::uint64_t> differences) {
  std::sort(differences.begin(), differences.end());
  const std::uint64_t least = std::max<std::uint64_t>(2, differences.size() / RARE);
  // The differences that are not rare, in ascending order.
  std::vector<std::uint64_t> common;
  for (std::size_t i = 0; i < differences.size();) {
    std::size_t j = i;
    while (j < differences.size() && differences[j] == differences[i]) {
      ++j;
    }
    if (j - i >= least) {
      common.push_back(differences[i]);
    }
    i = j;
  }
  // The starts of the runs of consecutive values, and the longest run.
  std::vector<std::uint64_t> starts;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < common.size();) {
    std::size_t j = i + 1;
    while (j < common.size() && common[j] == common[j - 1] + 1) {
      ++j;
    }
    starts.push_back(common[i]);
    longest = std::max(longest, j - i);
    i = j;
  }
  if (longest >= FINE_RUN) {
    return 1;
  }
  if (starts.size() == 1) {
    // One cluster: the clock moved by about the same each time.
    const auto moved = std::find_if(common.begin(), common.end(), [](std::uint64_t d) { return d != 0; });
    return moved == common.end() ? std::nullopt : std::optional<std::uint64_t>(*moved);
  }
  if (starts.empty()) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> gaps;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    gaps.push_back(starts[i] - starts[i - 1]);
  }
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2];
}

}  // namespace quendrix
