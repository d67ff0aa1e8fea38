// The provenance of a run: the build's part, the system's part and the
// moment, put together.
#include "profile/measure/provenance.hpp"

#include <cstdint>
#include <string>

#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// Puts the facts about the build, the system and the run into the text fields of one Provenance.
// An empty text becomes UNKNOWN here, while a missing pinned CPU or governor gets a phrase of its
// own. describe_run leaves the clock field at its default, since none of its arguments names the
// clock.
std::string or_unknown(const std::string& text) { return text.empty() ? std::string(UNKNOWN) : text; }

}  // namespace

std::string utc_time_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounds down, so 14:03:12.9 is written as 14:03:12.
  const auto seconds = floor<std::chrono::seconds>(time);
  // Splits the time at midnight UTC: 90123 s after the epoch is day 1 (86400 s) and a rest of 3723
  // s, which gives 1970-01-02 and 01:02:03.
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss clock{seconds - day};
  // A clock's time is after 1970: every part is positive.
  const auto part = [](auto value, std::size_t width) {
    // Brings the int, unsigned and chrono count values to one type; the width then turns a 3 into
    // "03".
    return zero_padded(static_cast<std::uint64_t>(value), width);
  };
  return part(static_cast<int>(date.year()), 4) + "-" + part(static_cast<unsigned>(date.month()), 2) + "-" +
         part(static_cast<unsigned>(date.day()), 2) + "T" + part(clock.hours().count(), 2) + ":" +
         part(clock.minutes().count(), 2) + ":" + part(clock.seconds().count(), 2) + "Z";
}

Provenance describe_run(const BuildInfo& build, const SystemFacts& system, unsigned logical_cpus,
                        std::optional<unsigned> pinned_cpu, const std::optional<std::string>& governor,
                        std::chrono::system_clock::time_point start) {
  Provenance provenance;
  provenance.version = or_unknown(build.version);
  provenance.commit = or_unknown(build.commit);
  provenance.compiler = or_unknown(build.compiler);
  provenance.target = or_unknown(build.target);
  provenance.build_type = or_unknown(build.build_type);
  provenance.flags = or_unknown(build.flags);
  provenance.c_library = or_unknown(system.c_library);
  provenance.cpu_model = or_unknown(system.cpu_model);
  // A count of 0 stands for a number that could not be found.
  provenance.logical_cpus = logical_cpus > 0 ? decimal(logical_cpus) : std::string(UNKNOWN);
  provenance.pinned_cpu = pinned_cpu ? decimal(*pinned_cpu) : "not pinned";
  // A governor that is present is copied as it is, even if empty, so the caller must pass nothing
  // rather than an empty text.
  provenance.governor = governor ? *governor : "not reported";
  provenance.smt = or_unknown(system.smt);
  provenance.load_average = or_unknown(system.load_average);
  provenance.os = or_unknown(system.os);
  provenance.kernel = or_unknown(system.kernel);
  provenance.host = or_unknown(system.host);
  provenance.start_time_utc = utc_time_text(start);
  return provenance;
}

}  // namespace quendrix
