// The series of the history and their changes (series.hpp).
#include "profile/history/series.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "profile/compare/rank_statistics.hpp"

namespace quendrix {

// Takes a copy because nth_element reorders it. `values` must not be empty: values[middle] would
// then be out of range.
double median_of(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) {
    return upper;
  }
  // nth_element leaves nothing larger than `upper` before the middle, so the largest value there
  // is the other middle one. For {4, 1, 3, 2}, upper is 3, lower is 2 and the median 2.5.
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return lower + (upper - lower) / 2.0;
}

namespace {

// The commit is not part of the key, since it is what varies along a series. One different setting
// is enough to start another series.
SeriesKey key_of(const HistoryEntry& entry) {
  return {entry.host, entry.build(), entry.kind, entry.settings_text()};
}

// Merges the results of each commit into one point, at the place of the commit's first result and
// with that result's time, even when other commits lie between them.
std::vector<SeriesPoint> by_commit(const std::vector<SeriesPoint>& points) {
  std::vector<SeriesPoint> commits;
  std::map<std::string, std::size_t> place;
  std::vector<std::vector<double>> values;
  for (const SeriesPoint& point : points) {
    // emplace changes nothing for a commit already present and returns its place, so `commits` and
    // `values` grow together and share their indices.
    const auto [found, added] = place.emplace(point.commit, commits.size());
    if (added) {
      commits.push_back(point);
      values.emplace_back();
    }
    values[found->second].push_back(point.value);
  }
  for (std::size_t i = 0; i < commits.size(); ++i) {
    SeriesPoint& commit = commits[i];
    commit.results = values[i].size();
    // A lone result keeps the interval it came with. Several replace it by their range: 10, 12 and
    // 20 give the value 12, from 10 to 20.
    if (commit.results > 1) {
      commit.value = median_of(values[i]);
      commit.low = *std::min_element(values[i].begin(), values[i].end());
      commit.high = *std::max_element(values[i].begin(), values[i].end());
    }
  }
  return commits;
}

// Keeps the items of `points` (each with a commit) within `range`; false
// when the range's commits are not among them.
template <typename Item>
bool in_range(std::vector<Item>& points, const CommitRange& range) {
  std::size_t first = 0;
  std::size_t last = points.size();
  // Commits match by prefix, so abbreviated ones work. `since` takes the first match and `until`
  // the last, so that all results of both end commits are kept.
  if (range.since) {
    const auto found = std::find_if(points.begin(), points.end(),
                                    [&](const Item& p) { return p.commit.starts_with(*range.since); });
    if (found == points.end()) {
      return false;
    }
    first = static_cast<std::size_t>(found - points.begin());
  }
  if (range.until) {
    const auto found = std::find_if(points.rbegin(), points.rend(),
                                    [&](const Item& p) { return p.commit.starts_with(*range.until); });
    if (found == points.rend()) {
      return false;
    }
    // Turns the reverse position into an exclusive end: among 5 items with the last match at index
    // 3, the reverse offset is 1 and `last` is 4.
    last = points.size() - static_cast<std::size_t>(found - points.rbegin());
  }
  // Catches a `since` that lies after `until`, and also an empty list without any range. On every
  // false return the items are left as they were.
  if (first >= last) {
    return false;
  }
  points = std::vector<Item>(std::make_move_iterator(points.begin() + static_cast<std::ptrdiff_t>(first)),
                             std::make_move_iterator(points.begin() + static_cast<std::ptrdiff_t>(last)));
  return true;
}

// `begin` must be below `end`, as median_of needs a value.
SeriesStretch stretch_of(const std::vector<SeriesPoint>& points, std::size_t begin, std::size_t end) {
  std::vector<double> values;
  for (std::size_t i = begin; i < end; ++i) {
    values.push_back(points[i].value);
  }
  const double median = median_of(values);
  std::vector<double> deviations;
  deviations.reserve(values.size());
  for (const double value : values) {
    deviations.push_back(std::abs(value - median));
  }
  // The factor 1.4826 scales the median absolute deviation to the standard deviation of normal
  // data, so the band is about two deviations either way. For 98, 100 and 103 the deviations'
  // median is 2 and the band 100 ± 5.93; a single value gives a band of no width.
  const double spread = 2.0 * 1.4826 * median_of(deviations);
  return {begin, end, median, median - spread, median + spread};
}

}  // namespace

std::vector<HistorySeries> make_series(const std::vector<HistoryEntry>& entries,
                                       const HistoryFigureRow& figure, SeriesOrder order,
                                       const CommitRange& range) {
  std::vector<HistorySeries> all;
  for (const HistoryEntry& entry : entries) {
    // A result without the figure adds no point, and creates no series either.
    const EntryFigure* value = entry.figure(figure.name);
    if (value == nullptr) {
      continue;
    }
    const SeriesKey key = key_of(entry);
    auto series =
        std::find_if(all.begin(), all.end(), [&key](const HistorySeries& s) { return s.key == key; });
    if (series == all.end()) {
      // The series keeps a pointer to `figure`, so the row must outlive it, as those of
      // HISTORY_FIGURES do.
      all.push_back({key, &figure, order, {}, {}, {}});
      // push_back may have moved the storage, so the iterator is taken anew.
      series = all.end() - 1;
    }
    // Points follow the order of `entries`, which nothing here sorts: the caller's order decides
    // what counts as before and after.
    series->points.push_back({entry.commit, entry.start_time, value->value, value->low, value->high, 1});
  }
  std::vector<HistorySeries> kept;
  for (HistorySeries& series : all) {
    // Merging comes before the range is cut, so that a commit's point is built from all its
    // results.
    if (order == SeriesOrder::commit) {
      series.points = by_commit(series.points);
    }
    if (in_range(series.points, range)) {
      kept.push_back(std::move(series));
    }
  }
  return kept;
}

std::vector<HistoryEntry> entries_in_range(std::vector<HistoryEntry> entries, const CommitRange& range) {
  if (!in_range(entries, range)) {
    entries.clear();
  }
  return entries;
}

void find_changes(HistorySeries& series, const ChangePointOptions& options) {
  // Cleared before the check for an empty series, so that a repeated call never leaves old changes
  // behind.
  series.changes.clear();
  series.stretches.clear();
  if (series.points.empty()) {
    return;
  }
  std::vector<double> values;
  values.reserve(series.points.size());
  for (const SeriesPoint& point : series.points) {
    values.push_back(point.value);
  }
  const std::vector<ChangePoint> changes = e_divisive(values, options);
  std::size_t begin = 0;
  // Runs once more than there are changes, to close the last stretch. Changes at 4 and 7 in 10
  // points give [0, 4), [4, 7) and [7, 10); no change gives one stretch over everything.
  for (std::size_t c = 0; c <= changes.size(); ++c) {
    const std::size_t end = c < changes.size() ? changes[c].index : series.points.size();
    series.stretches.push_back(stretch_of(series.points, begin, end));
    begin = end;
  }
  // A second pass, because each change needs the stretch after it as well as the one before.
  for (std::size_t c = 0; c < changes.size(); ++c) {
    const SeriesStretch& before = series.stretches[c];
    const SeriesStretch& after = series.stretches[c + 1];
    SeriesChange change;
    change.index = changes[c].index;
    // index - 1 cannot wrap: e_divisive leaves at least two values on either side of a split.
    change.commit_before = series.points[change.index - 1].commit;
    change.commit_after = series.points[change.index].commit;
    change.time_before = series.points[change.index - 1].start_time;
    change.time_after = series.points[change.index].start_time;
    change.median_before = before.median;
    change.median_after = after.median;
    change.p_value = changes[c].p_value;
    // Guards the division; with a median of 0 before, the ratio is set only if ratio_interval
    // gives one below.
    if (before.median > 0.0) {
      change.ratio = after.median / before.median;
    }
    const std::span<const double> all(values);
    const std::span<const double> x = all.subspan(before.begin, before.end - before.begin);
    const std::span<const double> y = all.subspan(after.begin, after.end - after.begin);
    if (const std::optional<RatioInterval> interval = ratio_interval(x, y)) {
      change.ratio = interval->estimate;
      change.low = interval->low;
      change.high = interval->high;
    }
    series.changes.push_back(std::move(change));
  }
}

}  // namespace quendrix
