// The series of the history: the stored results of one host, one build,
// one kind and one set of run settings, one figure of each against time or
// against the order of the commits; their changes (change_points.hpp), each
// with the commits on either side, its size with an interval, its
// significance; and the noise band of each stretch between changes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/history/change_points.hpp"
#include "profile/history/entry.hpp"

namespace quendrix {

// The order of a series' points: each result at its start time, or one
// point per commit (the median of its results), the commits in the order
// of their first result.
enum class SeriesOrder { time, commit };

inline constexpr std::array<std::string_view, 2> SERIES_ORDER_NAMES = {"time", "commit"};

struct SeriesKey {
  std::string host;
  std::string build;
  std::string kind;
  std::string settings;

  friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
};

struct SeriesPoint {
  std::string commit;
  std::string start_time;  // of its (first) result
  double value = 0.0;
  // A ratio's interval (one result), or the least and the largest of the
  // commit's results (several).
  std::optional<double> low;
  std::optional<double> high;
  std::size_t results = 1;
};

// The change before point `index`: its commits on either side, the ratio of
// the medians after and before, its 95% interval (Hodges-Lehmann, of the
// points of the two stretches it parts) and the permutation test's p.
struct SeriesChange {
  std::size_t index = 0;
  std::string commit_before;
  std::string commit_after;
  std::string time_before;
  std::string time_after;
  double median_before = 0.0;
  double median_after = 0.0;
  std::optional<double> ratio;  // nothing where the median before is 0
  std::optional<double> low;
  std::optional<double> high;
  double p_value = 1.0;
};

// A stretch without a change: its points' median and its noise band, the
// median +- 2 x 1.4826 x their median absolute deviation (about 95% of the
// points of a normal noise).
struct SeriesStretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  double median = 0.0;
  double band_low = 0.0;
  double band_high = 0.0;
};

struct HistorySeries {
  SeriesKey key;
  const HistoryFigureRow* figure = nullptr;
  SeriesOrder order = SeriesOrder::time;
  std::vector<SeriesPoint> points;
  std::vector<SeriesChange> changes;
  std::vector<SeriesStretch> stretches;
};

// The commits a series keeps: from the first point of a commit that starts
// with `since` to the last of one that starts with `until`, in the series'
// order (each end optional).
struct CommitRange {
  std::optional<std::string> since;
  std::optional<std::string> until;
};

// Each series of `entries` that has the figure `figure`, in the order of
// their first result, its points in `order` within `range` (a series
// without the range's commits is left out).
std::vector<HistorySeries> make_series(const std::vector<HistoryEntry>& entries,
                                       const HistoryFigureRow& figure, SeriesOrder order,
                                       const CommitRange& range);

// The entries of `entries`, in their order, from the first of a commit
// that starts with `since` to the last of one that starts with `until`;
// none when either is not among them.
std::vector<HistoryEntry> entries_in_range(std::vector<HistoryEntry> entries, const CommitRange& range);

// The changes and the stretches of `series`, found with `options`.
void find_changes(HistorySeries& series, const ChangePointOptions& options);

// The median of `values` (not empty).
double median_of(std::vector<double> values);

}  // namespace quendrix
