// Spans of time in the profile's texts.
#include "profile/text/time_text.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "model/elapsed_time.hpp"
#include "profile/text/number_text.hpp"
#include "report/elapsed_text.hpp"

namespace quendrix {

std::string duration_text(std::uint64_t nanoseconds) {
  // Whole days and hours as such: 12h, 3d (a minute stays 60s).
  constexpr std::uint64_t HOUR_NS = 3600 * std::uint64_t{NANOS_PER_SECOND};
  constexpr std::uint64_t DAY_NS = 24 * HOUR_NS;
  if (nanoseconds >= DAY_NS && nanoseconds % DAY_NS == 0) {
    return decimal(nanoseconds / DAY_NS) + "d";
  }
  if (nanoseconds >= HOUR_NS && nanoseconds % HOUR_NS == 0) {
    return decimal(nanoseconds / HOUR_NS) + "h";
  }
  const ElapsedText elapsed = format_elapsed(ElapsedTime::from_nanoseconds(nanoseconds));
  const std::string_view text = elapsed.view();
  constexpr std::string_view MICRO_SIGN = "\xC2\xB5";
  const std::size_t at = text.find(MICRO_SIGN);
  if (at == std::string_view::npos) {
    return std::string(text);
  }
  std::string result(text.substr(0, at));
  result += 'u';
  result.append(text.substr(at + MICRO_SIGN.size()));
  return result;
}

std::string time_text(double ns) {
  struct Unit {
    double scale;
    std::string_view name;
  };
  constexpr std::array<Unit, 4> UNITS = {{{1e9, " s"}, {1e6, " ms"}, {1e3, " \xC2\xB5s"}, {1.0, " ns"}}};
  for (const Unit& unit : UNITS) {
    if (ns >= unit.scale || unit.scale == 1.0) {
      const double value = ns / unit.scale;
      // Whole numbers print without a point (a value this close to one is
      // one); others with one decimal.
      const bool whole = std::fabs(value - std::round(value)) < 1e-9;
      return fixed(value, whole ? 0 : 1) + std::string(unit.name);
    }
  }
  return fixed(ns, 0) + " ns";
}

}  // namespace quendrix
