// The latency of the stand-in build (fake_build.cpp), as a function of the
// machine's count of runs so far: a base latency that drifts with every run
// of any program on the machine, a state of the machine that holds for a
// stretch of runs and then changes (it slows each program by its own share,
// so the ratio of two moves from stretch to stretch), and noise drawn from a
// seed and the count. The tests of the sequential stop and of the sittings
// draw from the same model in-process.
#pragma once

#include <cstdint>

namespace quendrix::fake {

struct LatencyModel {
  double latency_ns = 700.0;
  double drift = 0.0;  // the latency grows by this share of itself per run
  double noise = 0.0;  // and varies by up to this share, either way
  std::uint64_t seed = 1;
  // The machine's state: the latency is off by up to this share, either
  // way, the same for `shift_runs` runs of the machine in a row (0: none).
  double shift = 0.0;
  std::uint64_t shift_runs = 0;
};

// SplitMix64: a number from `state`, the same on every platform.
constexpr std::uint64_t mix(std::uint64_t state) noexcept {
  std::uint64_t z = state + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

// A number from -1 to 1, each as likely, from the seed and the count.
constexpr double unit_noise(std::uint64_t seed, std::uint64_t count) noexcept {
  const std::uint64_t bits = mix(mix(seed) ^ count) >> 11U;
  return static_cast<double>(bits) * 0x1.0p-53 * 2.0 - 1.0;
}

// The state's share at machine count `count`: drawn from the seed and the
// stretch (another stream than the noise's), so that each program's state
// is its own and every stretch's is new.
constexpr double shift_at(const LatencyModel& model, std::uint64_t count) noexcept {
  if (model.shift_runs == 0) {
    return 0.0;
  }
  constexpr std::uint64_t STREAM = 0x5747A7E5ULL;
  return model.shift * unit_noise(mix(model.seed ^ STREAM), count / model.shift_runs);
}

// The latency of the run at machine count `count` (from 1).
constexpr double latency_at(const LatencyModel& model, std::uint64_t count) noexcept {
  return model.latency_ns * (1.0 + model.drift * static_cast<double>(count)) *
         (1.0 + shift_at(model, count)) * (1.0 + model.noise * unit_noise(model.seed, count));
}

}  // namespace quendrix::fake
