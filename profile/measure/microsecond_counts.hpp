// MicrosecondCounts: the steps in whole microseconds, one exact counter per
// microsecond from 0 to lines() - 1, as the latency testers count them for
// their histogram files (cyclictest -h N keeps N counters a thread). A time
// of lines() microseconds or more is an overflow: counted, and the number
// of its step kept while fewer than lines() are kept. The counters and the
// room for the numbers are set aside when it is made, so recording never
// allocates.
//
// The histogram (histogram.hpp) is exact below 256 ns only; its buckets
// above a few microseconds straddle the microseconds' edges, so its lines
// cannot be told apart by the microsecond. These are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quendrix {

class MicrosecondCounts {
 public:
  // None: no lines, and nothing is kept of an overflow but its count.
  MicrosecondCounts() = default;
  // `lines` counters, from 0 to lines - 1 microseconds, and room for the
  // numbers of as many overflows.
  explicit MicrosecondCounts(std::uint64_t lines);

  // Adds a step of `nanoseconds`, whose number (from 0) is `step`: O(1),
  // no allocation.
  void record(std::uint64_t nanoseconds, std::uint64_t step) noexcept {
    const std::uint64_t microseconds = nanoseconds / NS_PER_US;
    if (microseconds < counts_.size()) {
      ++counts_[microseconds];
      return;
    }
    ++overflows_;
    if (overflow_steps_.size() < counts_.size()) {
      overflow_steps_.push_back(step);  // within the room set aside
    }
  }

  // Adds every step of `other`, whose steps' numbers start at `first_step`
  // here; both have the same lines.
  void merge(const MicrosecondCounts& other, std::uint64_t first_step) noexcept;

  // Forgets every step; keeps the lines.
  void clear() noexcept;

  [[nodiscard]] std::uint64_t lines() const noexcept { return counts_.size(); }
  // The steps of `microseconds` whole microseconds (below lines()).
  [[nodiscard]] std::uint64_t count_at(std::uint64_t microseconds) const noexcept {
    return counts_[microseconds];
  }
  // The steps within the lines: the sum of every line.
  [[nodiscard]] std::uint64_t total() const noexcept;
  [[nodiscard]] std::uint64_t overflows() const noexcept { return overflows_; }
  // The numbers of the first overflows, at most lines() of them, in order.
  [[nodiscard]] std::span<const std::uint64_t> overflow_steps() const noexcept { return overflow_steps_; }

  // The memory it records into, set aside when it was made: the counters,
  // and the room for the overflows' numbers (for --mlock to lock).
  struct Block {
    const void* address = nullptr;
    std::size_t bytes = 0;
  };
  [[nodiscard]] std::array<Block, 2> storage() const noexcept {
    return {{{counts_.data(), counts_.size() * sizeof(std::uint64_t)},
             {overflow_steps_.data(), overflow_steps_.capacity() * sizeof(std::uint64_t)}}};
  }

 private:
  static constexpr std::uint64_t NS_PER_US = 1000;

  std::vector<std::uint64_t> counts_;
  std::uint64_t overflows_ = 0;
  std::vector<std::uint64_t> overflow_steps_;
};

}  // namespace quendrix
