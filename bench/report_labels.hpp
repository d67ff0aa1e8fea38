// The words of the benchmark's five-line report, which its writer
// (print_report.cpp) prints and quendrix-profile ab reads back
// (profile/rounds/program_result.cpp): written once, so that the two
// cannot drift apart.
#pragma once

#include <string_view>

namespace quendrix {

inline constexpr std::string_view REPORT_MARKER = "QUENDRIX_BENCH_RESULTS:";
inline constexpr std::string_view REPORT_MARKER_LINE = "QUENDRIX_BENCH_RESULTS:\n";
inline constexpr std::string_view ITERATIONS_LABEL = "Total iterations: ";
inline constexpr std::string_view CHECKSUM_LABEL = "Checksum sum: ";
inline constexpr std::string_view ELAPSED_LABEL = "Total elapsed: ";
inline constexpr std::string_view AVERAGE_LABEL = "Average loop latency: ";
// The average's two units: "0.718 µs (717.5 ns)".
inline constexpr std::string_view AVERAGE_US_UNIT = " \xC2\xB5s (";  // U+00B5 MICRO SIGN in UTF-8
inline constexpr std::string_view AVERAGE_NS_UNIT = " ns)";
// The digits after the point of the checksum and of the average's units.
inline constexpr int CHECKSUM_DECIMALS = 4;
inline constexpr int AVERAGE_US_DECIMALS = 3;
inline constexpr int AVERAGE_NS_DECIMALS = 1;

static_assert(REPORT_MARKER_LINE.substr(0, REPORT_MARKER.size()) == REPORT_MARKER &&
              REPORT_MARKER_LINE.size() == REPORT_MARKER.size() + 1);

}  // namespace quendrix
