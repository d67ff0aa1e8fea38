// What the text report and the Markdown of a profile share: the summary's
// fields looked up by section and key, and the sentences of its answer (the
// checksum, the step/bound ratio's meaning, the build and where it ran), so
// that both say the same in the same words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "profile/results/summary.hpp"

namespace quendrix {

// A key that names no field of the summary: a fault of the writer that
// asked for it, told at once (by the tests, which write every output of
// fixed profiles) rather than printed as a value that is not there.
class UnknownField : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The field of `fields` named `key`; UnknownField if there is none.
const Field& field_of(const std::vector<Field>& fields, std::string_view key);

bool present(const Field& field);

// A field's value as a count, a number or a yes or no (0, nothing or no
// when it is of another kind or absent).
std::uint64_t count_of(const Field& field);
std::optional<double> number_of(const Field& field);
bool flag_of(const Field& field);

// The summary's sections (summary_sections), by their keys.
class Sections {
 public:
  explicit Sections(const ProfileSummary& summary) : sections_(summary_sections(summary)) {}

  // The fields of the section `key`; UnknownField if there is no such
  // section.
  [[nodiscard]] const std::vector<Field>& fields(std::string_view key) const;
  [[nodiscard]] const Field& at(std::string_view section, std::string_view key) const {
    return field_of(fields(section), key);
  }
  // The field's value as text for people (display_text).
  [[nodiscard]] std::string text(std::string_view section, std::string_view key) const {
    return display_text(at(section, key));
  }
  [[nodiscard]] const std::vector<Section>& all() const noexcept { return sections_; }

 private:
  std::vector<Section> sections_;
};

// The figures of the answer, in its order: the keys of distribution_fields.
inline constexpr std::array<std::string_view, 5> ANSWER_KEYS = {"p50_ns", "p99_ns", "p99_9_ns", "max_ns",
                                                                "mean_ns"};

// The title: "quendrix-profile 1.0.0: 20 runs of 10000 warm-up and 100000
// timed steps", and the period of a periodic profile.
std::string profile_title(const Sections& sections);

// The runs' checksum: "3177711982.4648 in every run", "... (one run)", or
// that it differs.
std::string checksum_text(const ProfileSummary& summary, const Sections& sections);

// What the step/bound ratio is: "the mean step over the mean of its 64 sine
// calls alone (764.5 ns)".
std::string ratio_meaning(const Sections& sections);

// What the unobserved figure is (the median of the runs' means of their
// steps timed only at their ends), in two parts for two lines: which steps
// ("5000 warm-up steps a run, timed only at their ends, the runs' median"),
// and how, with back to back what the readings add ("as quendrix-bench
// times its steps: the readings add 27.2 ns a step"). Both empty when no
// step was timed so.
struct UnobservedMeaning {
  std::string which;
  std::string how;
};
UnobservedMeaning unobserved_meaning(const ProfileSummary& summary, const Sections& sections);

// The build: "Built by GNU 12.2.0 (Release, -O3 -ffp-contract=off) from
// commit eb5f98c7e6ff".
std::string built_by(const Sections& sections);

// Where it ran: "Ran on AMD EPYC, pinned to CPU 3, at 2026-12-20T17:22:51Z"
// (or "not pinned", or "one loop on each of CPUs 2,3").
std::string ran_on(const Sections& sections);

}  // namespace quendrix
