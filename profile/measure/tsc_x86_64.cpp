// The time-stamp counter on x86-64: CPUID's answers, through the
// compiler's intrinsics (GCC and Clang: cpuid.h; Microsoft's compiler:
// intrin.h). The counter's fenced reading is fence_x86_64.cpp's.
#if defined(__GNUC__)
#include <cpuid.h>
#else
#include <intrin.h>
#endif

#include <array>

#include "profile/measure/tsc.hpp"

namespace quendrix {
namespace {

constexpr std::uint32_t EXTENDED_LEAVES = 0x80000000U;
constexpr std::uint32_t EXTENDED_7 = 0x80000007U;

// The registers EAX, EBX, ECX and EDX of CPUID leaf `leaf`.
std::array<std::uint32_t, 4> cpuid(std::uint32_t leaf) noexcept {
  std::array<std::uint32_t, 4> registers{};
#if defined(__GNUC__)
  __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
#else
  std::array<int, 4> values{};
  __cpuid(values.data(), static_cast<int>(leaf));
  for (std::size_t i = 0; i < values.size(); ++i) {
    registers[i] = static_cast<std::uint32_t>(values[i]);
  }
#endif
  return registers;
}

}  // namespace

std::optional<CpuidAnswers> read_cpuid() noexcept {
  CpuidAnswers answers;
  answers.max_leaf = cpuid(0)[0];
  if (answers.max_leaf >= 1) {
    answers.leaf_1_edx = cpuid(1)[3];
  }
  answers.max_extended_leaf = cpuid(EXTENDED_LEAVES)[0];
  if (answers.max_extended_leaf >= EXTENDED_7) {
    answers.extended_7_edx = cpuid(EXTENDED_7)[3];
  }
  return answers;
}

}  // namespace quendrix
