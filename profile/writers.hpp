// The profile's outputs: the text report, JSON and CSV for standard output,
// and the SVG plot. Each returns the whole document; nothing here writes.
//
// The JSON and CSV schemas are stable: fields (CSV columns: at the end) are
// only ever added, never renamed or removed, and a change of meaning changes
// the schema name. Every field that holds a time has its unit in its name
// (p99_ns).
#pragma once

#include <string>

#include "profile/profiler.hpp"

namespace quendrix {

// The JSON document's "schema" value, and the value of the CSV's first
// column, "schema".
inline constexpr const char* PROFILE_SCHEMA = "quendrix-profile/1";

std::string text_report(const ProfileResults& results);
std::string json_report(const ProfileResults& results);
std::string csv_report(const ProfileResults& results);
std::string svg_plot(const ProfileResults& results);

}  // namespace quendrix
