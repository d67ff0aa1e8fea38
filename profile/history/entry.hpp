// A result as the history keeps it: where, when and from which build it
// came, the settings it ran with, and its figures (the few a series can
// show), made from a profile's result file or from ab's rounds file by the
// readers that compare uses, so that the history refuses what they refuse.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/results/result_file.hpp"
#include "profile/rounds/rounds.hpp"

namespace quendrix {

// The kinds of result, as the store names them and --command filters them.
inline constexpr std::string_view PROFILE_KIND = "profile";
inline constexpr std::string_view AB_KIND = "ab";

// A figure a series can show: its name (on the command line and in the
// store), its label and unit, and how a profile's file gives it (none for
// ab's ratio, which the comparison of the rounds gives).
struct HistoryFigureRow {
  std::string_view name;
  std::string_view label;
  std::string_view unit;  // "ns", "periods", "" for a ratio
  std::optional<double> (*of_profile)(const ResultFile& file) = nullptr;
};

namespace history_figures {
std::optional<double> steady(const ResultFile& file);
std::optional<double> mean(const ResultFile& file);
std::optional<double> p50(const ResultFile& file);
std::optional<double> p99(const ResultFile& file);
std::optional<double> p99_99(const ResultFile& file);
std::optional<double> response_p99_99(const ResultFile& file);
std::optional<double> misses(const ResultFile& file);
}  // namespace history_figures

inline constexpr auto HISTORY_FIGURES = std::to_array<HistoryFigureRow>({
    {"steady", "mean step without stalls", "ns", history_figures::steady},
    {"mean", "mean step", "ns", history_figures::mean},
    {"p50", "median step", "ns", history_figures::p50},
    {"p99", "p99 step", "ns", history_figures::p99},
    {"p99.99", "p99.99 step", "ns", history_figures::p99_99},
    {"response-p99.99", "p99.99 response time", "ns", history_figures::response_p99_99},
    // A period is missed when its step ends after the deadline, or when no
    // step ran in it at all (its release skipped after an overrun).
    {"misses", "periods missed (late steps and skipped releases)", "periods", history_figures::misses},
    {"ratio", "ratio to the base (B/A)", "", nullptr},
});

// The figure a series of `kind` shows when none is asked for.
std::string_view default_figure(std::string_view kind) noexcept;

// The row of the figure named `name`, or null.
const HistoryFigureRow* find_history_figure(std::string_view name) noexcept;

// A figure's value, and for a ratio its 95% interval.
struct EntryFigure {
  std::string name;
  double value = 0.0;
  std::optional<double> low;
  std::optional<double> high;

  friend bool operator==(const EntryFigure&, const EntryFigure&) = default;
};

struct HistoryEntry {
  // The SHA-256 of the result's identity (compare/result_identity.hpp): a
  // file added twice is one entry.
  std::string identity;
  std::string kind;    // PROFILE_KIND or AB_KIND
  std::string schema;  // the file's
  // The build's provenance (of ab's rounds: program B's, the one compared
  // with the base; the base's commit apart).
  std::string host;
  std::string cpu_model;
  std::string compiler;
  std::string build_type;
  std::string flags;
  std::string commit;
  std::string base_commit;  // ab's program A; empty for a profile
  std::string version;
  std::string start_time;  // ISO 8601, UTC: "2026-12-20T14:03:12Z"
  std::string source;      // the file's name as it was added
  // The run settings, by their keys in the files ("iterations"), and for ab
  // its own ("ab.programs"), in the order of the keys.
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<EntryFigure> figures;

  // The build as one word of the filters and the series: compiler, build
  // type and flags.
  [[nodiscard]] std::string build() const;
  // The settings as one text: "iterations=100000 repetitions=20".
  [[nodiscard]] std::string settings_text() const;
  [[nodiscard]] const EntryFigure* figure(std::string_view name) const;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The entry of a profile's result file, and of ab's rounds (their first
// comparison, B against A; a third program's ratio is "ratio.C").
HistoryEntry entry_of(const ResultFile& file);
HistoryEntry entry_of(const RoundsRecord& record);

// The entry of the file `path`, read by the readers of results and of ab's
// rounds; raises ResultError with one line (without the file's name) when it
// is neither.
HistoryEntry read_entry(const std::string& path);

}  // namespace quendrix
