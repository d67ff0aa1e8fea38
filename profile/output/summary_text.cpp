// The fields and the answer's sentences that the text and the Markdown share.
#include "profile/output/summary_text.hpp"

#include <algorithm>
#include <variant>

#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// The commit as people read it: the first twelve digits of a hash, and
// "-dirty" after them if the build said so; anything else ("unknown") as it
// is.
std::string commit_digits(const std::string& commit) {
  constexpr std::size_t DIGITS = 12;
  // Without a dash, find gives npos and min turns it into the whole length, so digits counts what
  // stands before the first dash. "unknown" fails the test below at its "u", and so would a hash
  // in capitals.
  const std::size_t digits = std::min(commit.find('-'), commit.size());
  const bool hash = std::all_of(commit.begin(), commit.begin() + static_cast<std::ptrdiff_t>(digits),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!hash || digits <= DIGITS) {
    return commit;
  }
  // The second substr starts at the dash itself, so forty digits and "-dirty" become twelve digits
  // and "-dirty".
  return commit.substr(0, DIGITS) + commit.substr(digits);
}

}  // namespace

// Searches from the front, so the first of two fields with one key wins. The reference points into
// the caller's vector and is good only while that vector lives unchanged.
const Field& field_of(const std::vector<Field>& fields, std::string_view key) {
  const auto found =
      std::find_if(fields.begin(), fields.end(), [key](const Field& field) { return field.key == key; });
  if (found == fields.end()) {
    throw UnknownField("no field \"" + std::string(key) + "\" among the summary's");
  }
  return *found;
}

// Tells only whether there is a value at all: a count of 0 or a flag that is false is present. The
// sentences below ask this before they read a count whose 0 would look like a measurement.
bool present(const Field& field) { return !std::holds_alternative<std::monostate>(field.value); }

// Takes the unsigned alternative alone, so a field that holds a double gives 0 here and is not
// truncated; number_of reads both kinds.
std::uint64_t count_of(const Field& field) {
  const std::uint64_t* count = std::get_if<std::uint64_t>(&field.value);
  return count == nullptr ? 0 : *count;
}

std::optional<double> number_of(const Field& field) {
  if (const double* number = std::get_if<double>(&field.value)) {
    return *number;
  }
  if (const std::uint64_t* count = std::get_if<std::uint64_t>(&field.value)) {
    // A double holds counts exactly up to 2^53; larger ones are rounded.
    return static_cast<double>(*count);
  }
  return std::nullopt;
}

bool flag_of(const Field& field) {
  const bool* flag = std::get_if<bool>(&field.value);
  return flag != nullptr && *flag;
}

// The reference points into sections_, so it must not outlive this object. The header's at and
// text both come through here, which is why a wrong section key throws before any field is looked
// for.
const std::vector<Field>& Sections::fields(std::string_view key) const {
  const auto found = std::find_if(sections_.begin(), sections_.end(),
                                  [key](const Section& section) { return section.key == key; });
  if (found == sections_.end()) {
    throw UnknownField("no section \"" + std::string(key) + "\" in the summary");
  }
  return found->fields;
}

std::string profile_title(const Sections& sections) {
  // The return type is spelled out because a lambda without it would return a copy of the Field.
  const auto config = [&sections](std::string_view key) -> const Field& {
    return sections.at("config", key);
  };
  std::string text = "quendrix-profile " + sections.text("provenance", "version") + ": " +
                     counted(count_of(config("repetitions")), "run", "runs") + " of " +
                     sections.text("config", "warmup") + " warm-up and ";
  // A set duration decides the wording: the title then gives the time and leaves out the
  // configured step count, even if there is one.
  text += present(config("duration_ns"))
              ? "timed steps for " + duration_text(count_of(config("duration_ns")))
              : counted(count_of(config("iterations")), "timed step", "timed steps");
  if (present(config("period_ns"))) {
    text += ", released every " + duration_text(count_of(config("period_ns")));
  }
  return text;
}

// The order of the tests matters: no runs at all, then a run known by its index, then any other
// difference, then differing step counts. Only what passes them all may quote one checksum for
// every run, and the first test is what allows runs.front() at the end.
std::string checksum_text(const ProfileSummary& summary, const Sections& sections) {
  if (summary.runs.empty()) {
    return "not measured, no timed step ran";
  }
  const ChecksumCheck& check = summary.checksums;
  // The index is checked against the runs before it is used; one out of range falls through to the
  // general test below. The number printed is the run's own, not this index.
  if (check.mismatched_run && *check.mismatched_run < summary.runs.size()) {
    const RunSummary& run = summary.runs[*check.mismatched_run];
    return "DIFFERS in run " + decimal(run.run) +
           (run.result.cpu ? " on CPU " + decimal(*run.result.cpu) : std::string()) +
           " from the single loop's for its own step count";
  }
  if (!flag_of(sections.at("repetitions", "checksums_equal"))) {
    return "DIFFERS between runs that all start from the same state";
  }
  // Runs of different lengths end in different states, so there is no single checksum to print,
  // only what each was compared with.
  if (check.step_counts > 1) {
    const std::string counts = decimal(check.step_counts) + " step counts";
    return check.against_reference
               ? "each run's equal to the single loop's for its own step count (the runs did " + counts + ")"
               : "equal where the runs did the same step count; the runs did " + counts +
                     ", and a loop computed again for each would take about as long as they did";
  }
  return display_text(field_of(run_fields(summary.runs.front()), "checksum")) +
         (summary.runs.size() == 1 ? " (one run)" : " in every run");
}

std::string ratio_meaning(const Sections& sections) {
  return "the mean step over the mean of its 64 sine calls alone (" + sections.text("bound", "mean_ns") +
         " ns)";
}

UnobservedMeaning unobserved_meaning(const ProfileSummary& summary, const Sections& sections) {
  // Returns both parts empty when there is no such figure, so a caller can tell from the strings
  // that there is nothing to explain.
  if (!present(sections.at("steps", "unobserved_mean_ns"))) {
    return {};
  }
  const std::uint64_t warmup = count_of(sections.at("config", "warmup"));
  const bool runs = summary.runs.size() > 1;
  UnobservedMeaning meaning;
  meaning.which = counted(unobserved_steps_of(warmup), "warm-up step", "warm-up steps");
  meaning.which += runs ? " a run, timed only at their ends, the runs' median" : ", timed only at their ends";
  meaning.how = summary.periodic ? "back to back, " : "";
  meaning.how += "as quendrix-bench times its steps";
  if (const Field& overhead = sections.at("steps", "per_step_overhead_ns"); present(overhead)) {
    meaning.how += ": the readings add ";
    meaning.how += display_text(overhead);
    meaning.how += " ns a step";
  }
  return meaning;
}

std::string built_by(const Sections& sections) {
  std::string build = sections.text("provenance", "build_type");
  // flag_of gives false for a missing value too, so a build that does not state its optimisation
  // is also described as not optimised.
  if (!flag_of(sections.at("platform", "optimized"))) {
    build += " (not optimised)";
  }
  return "Built by " + sections.text("provenance", "compiler") + " (" + build + ", " +
         sections.text("provenance", "flags") + ") from commit " +
         commit_digits(sections.text("provenance", "commit"));
}

std::string ran_on(const Sections& sections) {
  const bool pinned = present(sections.at("platform", "pinned_cpu"));
  const bool loops = present(sections.at("config", "cpus"));
  // The list of loop CPUs comes first and hides a pinned CPU if both are set. The start CPU is
  // added only when neither is, since only then could the process have moved away from it.
  std::string cpu = loops    ? "one loop on each of CPUs " + sections.text("config", "cpus")
                    : pinned ? "pinned to CPU " + sections.text("platform", "pinned_cpu")
                             : std::string("not pinned");
  if (!pinned && !loops && present(sections.at("platform", "start_cpu"))) {
    cpu += " (started on CPU " + sections.text("platform", "start_cpu") + ")";
  }
  return "Ran on " + sections.text("provenance", "cpu_model") + ", " + cpu + ", at " +
         sections.text("provenance", "start_time_utc");
}

}  // namespace quendrix
