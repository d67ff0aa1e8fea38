// The history's outputs: what was added or is stored, and the series with
// their changes and noise bands, as text, JSON, CSV and Markdown, and the
// series as a plot with each change marked and its commit named.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile/history/history_report.hpp"
#include "profile/output/comparison_text.hpp"
#include "profile/output/svg_drawing.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// A commit as the text shows it: its first 12 characters (and "-dirty").
std::string short_commit(std::string_view commit) {
  // Twelve characters or fewer are returned whole, so a short name keeps its own suffix and never
  // gets a second one. A std::string argument prefers the overload declared in
  // comparison_text.hpp, which takes that type without a conversion; the two shorten alike and
  // should stay so.
  if (commit.size() <= 12) {
    return std::string(commit);
  }
  std::string text(commit.substr(0, 12));
  // The suffix is looked for in the full commit, since the cut may have removed it.
  if (commit.ends_with("-dirty")) {
    text += "-dirty";
  }
  return text;
}

// The enumerator's value is the index into the names, so the table must keep the order of the
// enumeration. A value beyond the table throws instead of reading past its end.
std::string_view action_name(HistoryAction action) {
  return HISTORY_ACTION_NAMES.at(static_cast<std::size_t>(action));
}

// Works like action_name: the table of names must follow the order of SeriesOrder.
std::string_view order_name(SeriesOrder order) {
  return SERIES_ORDER_NAMES.at(static_cast<std::size_t>(order));
}

// A figure's value with the decimals its unit takes: a ratio four, a time
// in ns one, a count none.
std::string value_text(const HistoryFigureRow& figure, double value) {
  // An empty unit marks a ratio. This is the same test by which figure_heading leaves out the
  // parentheses.
  if (figure.unit.empty()) {
    return fixed(value, 4);
  }
  if (figure.unit == "ns") {
    return fixed(value, 1);
  }
  // Other units take the shortest form, so a whole count shows no decimals.
  return shortest(value);
}

// The label with its unit in parentheses, or the label alone for a figure without a unit. The
// text, the Markdown headings and the plot titles all use it.
std::string figure_heading(const HistoryFigureRow& figure) {
  std::string text(figure.label);
  if (!figure.unit.empty()) {
    text += " (" + std::string(figure.unit) + ")";
  }
  return text;
}

// Joins the parts of the series' key into one title. The settings come last and, when empty, are
// dropped together with their comma. Nothing is escaped here: each output escapes or fits the
// title in its own way.
std::string series_title(const HistorySeries& series) {
  return "host " + series.key.host + ", build " + series.key.build + ", " + series.key.kind +
         (series.key.settings.empty() ? std::string() : ", " + series.key.settings);
}

// "5.02% higher" or "3.10% lower": the change's size as its estimate says.
std::string size_words(const SeriesChange& change) {
  // Without a ratio there is no percentage to give, so the two medians are named instead and the
  // function ends here.
  if (!change.ratio) {
    return "from a median of " + shortest(change.median_before) + " to " + shortest(change.median_after) +
           " (no ratio: the median before is 0)";
  }
  // A ratio of 1.0502 gives 5.02 and "5.02% higher"; 0.969 gives -3.1 and "3.10% lower". The sign
  // goes into the word, hence the absolute value, and a ratio of exactly 1 reads as "0.00%
  // higher".
  const double percent = (*change.ratio - 1.0) * 100.0;
  std::string text = fixed(std::abs(percent), 2) + "% " + (percent >= 0.0 ? "higher" : "lower") + " (ratio " +
                     fixed(*change.ratio, 4);
  // Both ends are needed to print an interval; with either one absent the text says that there
  // were too few points. The parenthesis opened before the ratio is closed by the return in both
  // cases.
  if (change.low && change.high) {
    text += ", 95% interval " + fixed(*change.low, 4) + " to " + fixed(*change.high, 4);
  } else {
    text += ", too few points on a side for an interval";
  }
  return text + ")";
}

// The sentence shared by the show and check texts. It returns the commits and times unescaped, and
// add_points and add_changes escape the finished line before it reaches the terminal.
std::string change_line(const SeriesChange& change) {
  return "between " + short_commit(change.commit_before) + " (" + change.time_before + ") and " +
         short_commit(change.commit_after) + " (" + change.time_after + "): " + size_words(change);
}

// Writes the figures as name=value pairs separated by spaces, in the order the entry holds them.
// The text and the Markdown table both use it.
std::string entry_figures_text(const HistoryEntry& entry) {
  std::string text;
  for (const EntryFigure& figure : entry.figures) {
    // A stored name may have no row in the table of figures. The lookup then gives null, and the
    // value is printed in its shortest form because no unit is known to choose the decimals.
    const HistoryFigureRow* row = find_history_figure(figure.name);
    text += (text.empty() ? "" : " ") + figure.name + "=" +
            (row != nullptr ? value_text(*row, figure.value) : shortest(figure.value));
  }
  return text;
}

std::string entries_text(const HistoryReport& report) {
  std::string text;
  if (report.action == HistoryAction::add) {
    // The flags are counted, not the entries: with five entries of which three are new, the line
    // speaks of 3 results added and the bracket of the 2 stored already. The bracket is left out
    // when all were new.
    const auto added = static_cast<std::size_t>(std::count(report.added.begin(), report.added.end(), true));
    text += "added " + counted(added, "result", "results") + " to " + escaped(report.store);
    if (added < report.added.size()) {
      text += " (" + counted(report.added.size() - added, "was", "were") + " stored already)";
    }
    text += "\n";
  } else {
    text += counted(report.entries.size(), "result", "results") + " in " + escaped(report.store) + "\n";
  }
  for (std::size_t i = 0; i < report.entries.size(); ++i) {
    const HistoryEntry& entry = report.entries[i];
    text += "  ";
    if (report.action == HistoryAction::add) {
      // Both words are padded to eight characters so that the columns after them line up. The
      // checked access throws if there are fewer flags than entries.
      text += report.added.at(i) ? "added   " : "kept    ";
    }
    // The fields come from stored results, so each is escaped before it goes to the terminal.
    text += escaped(entry.start_time) + "  " + escaped(entry.kind) + "  " + escaped(entry.host) + "  " +
            escaped(short_commit(entry.commit)) + "  " + escaped(entry.build()) + "\n";
    text += "      " + escaped(entry.source) + ": " + escaped(entry_figures_text(entry));
    // An entry without settings ends after its figures, with no dangling semicolon.
    if (!entry.settings.empty()) {
      text += "; " + escaped(entry.settings_text());
    }
    text += "\n";
  }
  return text;
}

// Describes one stretch of a series: its median and the two ends of its noise band, with the
// decimals of the figure's unit.
std::string band_text(const HistoryFigureRow& figure, const SeriesStretch& band) {
  return "median " + value_text(figure, band.median) + ", noise band " + value_text(figure, band.band_low) +
         " to " + value_text(figure, band.band_high);
}

// show: every point, each stretch headed by its change and its band.
void add_points(std::string& text, const HistorySeries& series) {
  const HistoryFigureRow& figure = *series.figure;
  // Counts the stretches already headed, and so is also the index of the next one. The walk needs
  // the stretches in the order of their first points, and the first points distinct, since one
  // heading at most is written before a point.
  std::size_t stretch = 0;
  for (std::size_t i = 0; i < series.points.size(); ++i) {
    const SeriesPoint& point = series.points[i];
    if (stretch < series.stretches.size() && series.stretches[stretch].begin == i) {
      // A change lies between two stretches, so stretch k is preceded by change k - 1 and the
      // first stretch by none. With stretches beginning at points 0 and 4, point 0 gets just its
      // band, and point 4 gets changes[0] followed by the band of stretches[1]. There must be a
      // change for each stretch after the first.
      if (stretch > 0) {
        text += "  -- change: " + escaped(change_line(series.changes[stretch - 1])) + "\n";
      }
      text += "  -- " + band_text(figure, series.stretches[stretch]) + "\n";
      ++stretch;
    }
    // Points are numbered from 1 for the reader. The commit's column is 18 wide: twelve characters
    // and the six of "-dirty".
    text += "  " + pad_left(decimal(i + 1), 5) + "  " + escaped(point.start_time) + "  " +
            pad_right(escaped(short_commit(point.commit)), 18) +
            pad_left(value_text(figure, point.value), 12);
    // The interval is shown when both ends are there. The number of results is added for a point
    // that combines more than one; a point without an interval does not show it.
    if (point.low && point.high) {
      text += "  (" + value_text(figure, *point.low) + " to " + value_text(figure, *point.high) +
              (point.results > 1 ? ", " + decimal(point.results) + " results" : std::string()) + ")";
    }
    text += "\n";
  }
}

// Appends the threshold and its outcome to a change's line. The percentage is dereferenced
// unchecked, so call this only for a report that has a threshold.
std::string gate_words(const HistoryReport& report, GateResult gate) {
  return "; --fail-above " + shortest(*report.fail_above_percent) + "%: " + std::string(gate_name(gate));
}

// check: the changes alone, and the change from the first stretch to the
// last where there are several.
void add_changes(std::string& text, const HistoryReport& report, std::size_t s) {
  const HistorySeries& series = report.series[s];
  // The checks run parallel to the series, so the same index serves both. A report without a check
  // for this series throws here.
  const CheckedSeries& checked = report.checked.at(s);
  for (std::size_t c = 0; c < series.changes.size(); ++c) {
    const SeriesChange& change = series.changes[c];
    // The p-value is printed with the number of permutations behind it, which limits how fine it
    // can be.
    text += "  change " + decimal(c + 1) + ": " + escaped(change_line(change)) +
            "; p = " + fixed(change.p_value, 3) + " by " + decimal(report.change_options.permutations) +
            " permutations";
    // An empty list of gates means that no gates are shown. Otherwise gates[c] belongs to
    // changes[c], and the list must be at least as long as the changes.
    if (!checked.gates.empty()) {
      text += gate_words(report, checked.gates[c]);
    }
    text += "\n";
  }
  // A series without changes still has one stretch covering it, and its band is what the reader
  // gets. The stretches must not be empty here.
  if (series.changes.empty()) {
    text += "  no change: " + band_text(*series.figure, series.stretches.front()) + "\n";
  }
  // With a single change, first to last would repeat that change, so the line needs at least two.
  if (checked.overall && series.changes.size() > 1) {
    text += "  first to last stretch: " + escaped(size_words(*checked.overall));
    if (!checked.gates.empty()) {
      // The gate of the overall change stands last in the list, after those of the single changes.
      // series_json reads it from the same place.
      text += gate_words(report, checked.gates.back());
    }
    text += "\n";
  }
}

// The text of show and check: two heading lines for each series, then its points or its changes,
// and at the end the gate of the whole report. With no series it returns one sentence, and no gate
// line follows.
std::string series_text(const HistoryReport& report) {
  if (report.series.empty()) {
    return "no series in " + escaped(report.store) + " has that figure\n";
  }
  std::string text;
  for (std::size_t s = 0; s < report.series.size(); ++s) {
    const HistorySeries& series = report.series[s];
    text += "series " + decimal(s + 1) + " of " + decimal(report.series.size()) + ": " +
            escaped(series_title(series)) + "\n";
    text += "  " + figure_heading(*series.figure) + " by " + std::string(order_name(series.order)) + ", " +
            counted(series.points.size(), "point", "points") + ", " +
            counted(series.changes.size(), "change", "changes") + "\n";
    // Show lists every point; the other action that comes here, check, lists the changes.
    if (report.action == HistoryAction::show) {
      add_points(text, series);
    } else {
      add_changes(text, report, s);
    }
  }
  // A report that has a gate must also have the percentage, which is dereferenced without a test.
  if (report.gate) {
    text += "--fail-above " + shortest(*report.fail_above_percent) +
            "%: " + std::string(gate_name(*report.gate)) +
            (*report.gate == GateResult::failed         ? ": a change's interval lies above it"
             : *report.gate == GateResult::inconclusive ? ": a change's interval spans it, or has none"
                                                        : ": no change's interval lies above it") +
            "\n";
  }
  return text;
}

// Keeps an absent value apart from zero: it becomes null, and the key stays in the object.
Json optional_json(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// One stored result as JSON, unescaped and unshortened: the commit is whole here, unlike in the
// text. Settings and figures become objects keyed by name.
Json entry_json(const HistoryEntry& entry) {
  // Starting from an explicit object makes an entry without settings give {} and not null; the
  // figures below do the same.
  Json settings = Json::object();
  for (const auto& [key, value] : entry.settings) {
    settings[key] = value;
  }
  Json figures = Json::object();
  for (const EntryFigure& figure : entry.figures) {
    // A repeated figure name would overwrite the earlier one, as the name is the key. The nested
    // braces of key and value pairs become a JSON object.
    figures[figure.name] = {
        {"value", figure.value}, {"low", optional_json(figure.low)}, {"high", optional_json(figure.high)}};
  }
  return {{"identity", entry.identity},
          {"kind", entry.kind},
          {"schema", entry.schema},
          {"host", entry.host},
          {"cpu_model", entry.cpu_model},
          {"build", entry.build()},
          {"compiler", entry.compiler},
          {"build_type", entry.build_type},
          {"flags", entry.flags},
          {"commit", entry.commit},
          {"base_commit", entry.base_commit},
          {"version", entry.version},
          {"start_time", entry.start_time},
          {"source", entry.source},
          {"settings", settings},
          {"figures", figures}};
}

// Used for the single changes and for the overall one. The index counts from 0 and names the first
// point after the change, which is also how the CSV rows and the plot read it.
Json change_json(const SeriesChange& change) {
  return {{"index", change.index},
          {"commit_before", change.commit_before},
          {"commit_after", change.commit_after},
          {"time_before", change.time_before},
          {"time_after", change.time_after},
          {"median_before", change.median_before},
          {"median_after", change.median_after},
          {"ratio", optional_json(change.ratio)},
          {"low", optional_json(change.low)},
          {"high", optional_json(change.high)},
          {"p_value", change.p_value}};
}

// Takes the report and an index, not the series alone, because the gates and the overall change
// are held in report.checked under the same index.
Json series_json(const HistoryReport& report, std::size_t s) {
  const HistorySeries& series = report.series[s];
  Json points = Json::array();
  for (const SeriesPoint& point : series.points) {
    points.push_back({{"commit", point.commit},
                      {"start_time", point.start_time},
                      {"value", point.value},
                      {"low", optional_json(point.low)},
                      {"high", optional_json(point.high)},
                      {"results", point.results}});
  }
  Json changes = Json::array();
  for (std::size_t c = 0; c < series.changes.size(); ++c) {
    Json change = change_json(series.changes[c]);
    // Unlike add_changes, this accepts a report with no checks for the series, and then the change
    // has no "gate" key at all.
    if (s < report.checked.size() && !report.checked[s].gates.empty()) {
      change["gate"] = gate_name(report.checked[s].gates[c]);
    }
    changes.push_back(std::move(change));
  }
  Json stretches = Json::array();
  for (const SeriesStretch& stretch : series.stretches) {
    // The end is exclusive, so begin 0 and end 4 cover points 0 to 3, and the next stretch begins
    // at 4.
    stretches.push_back({{"begin", stretch.begin},
                         {"end", stretch.end},
                         {"median", stretch.median},
                         {"band_low", stretch.band_low},
                         {"band_high", stretch.band_high}});
  }
  Json json = {{"host", series.key.host},
               {"build", series.key.build},
               {"kind", series.key.kind},
               {"settings", series.key.settings},
               {"figure", series.figure->name},
               {"unit", series.figure->unit},
               {"order", order_name(series.order)},
               {"points", points},
               {"changes", changes},
               {"stretches", stretches}};
  // The overall change is written whenever the check has one, even with a single change, where the
  // text leaves it out. Its gate is again the last of the list.
  if (s < report.checked.size() && report.checked[s].overall) {
    Json overall = change_json(*report.checked[s].overall);
    if (!report.checked[s].gates.empty()) {
      overall["gate"] = gate_name(report.checked[s].gates.back());
    }
    json["overall"] = overall;
  }
  return json;
}

}  // namespace

// Add and list deal with stored results, and the remaining actions with series. The JSON, CSV and
// Markdown writers split the actions in the same way, so a new action needs a decision in all
// four.
std::string history_text(const HistoryReport& report) {
  return report.action == HistoryAction::add || report.action == HistoryAction::list ? entries_text(report)
                                                                                     : series_text(report);
}

// Builds one document with a common head and either "results" or the series and how they were
// searched. The library's default object sorts its keys, so the output does not follow the order
// of the assignments.
std::string history_json(const HistoryReport& report) {
  Json json = {{"schema", "quendrix-profile-history/1"},
               {"action", action_name(report.action)},
               {"store", report.store}};
  if (report.action == HistoryAction::add || report.action == HistoryAction::list) {
    Json entries = Json::array();
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
      Json entry = entry_json(report.entries[i]);
      // The flag has a meaning for add alone, so the entries of list do not carry the key.
      if (report.action == HistoryAction::add) {
        entry["added"] = static_cast<bool>(report.added.at(i));
      }
      entries.push_back(std::move(entry));
    }
    json["results"] = entries;
  } else {
    Json series = Json::array();
    for (std::size_t s = 0; s < report.series.size(); ++s) {
      series.push_back(series_json(report, s));
    }
    json["series"] = series;
    // The options of the change search are written beside its results, so that a reader can tell
    // with which permutations, significance, shortest segment and seed they were found.
    json["change_points"] = {{"method", "e-divisive means"},
                             {"permutations", report.change_options.permutations},
                             {"significance", report.change_options.significance},
                             {"min_segment", report.change_options.min_segment},
                             {"seed", report.change_options.seed}};
    // These two keys are present for show and check even without a threshold, and are then null.
    json["fail_above_percent"] = optional_json(report.fail_above_percent);
    json["gate"] = report.gate ? Json(gate_name(*report.gate)) : Json(nullptr);
  }
  // Dumping throws on a string that is not valid UTF-8, and an infinite or NaN number is written
  // as null.
  return json.dump(2) + "\n";
}

namespace {

// Quotes a field that holds a comma, a quote or a line break, and doubles the quotes within: a
// "b", c becomes "a ""b"", c". Without this such a field would be read as several fields or rows.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string result = "\"";
  for (const char c : text) {
    result += c == '"' ? "\"\"" : std::string(1, c);
  }
  return result + "\"";
}

// Quotes each field itself, so callers pass raw text; a field quoted beforehand would be quoted
// twice.
std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      line += ',';
    }
    line += csv_field(fields[i]);
  }
  return line + "\n";
}

// An absent value is an empty field, which a reader can tell from a measured 0.
std::string optional_text(const std::optional<double>& value) { return value ? shortest(*value) : ""; }

}  // namespace

namespace {

// One row for each figure of each entry, with the entry's own columns repeated. An entry without
// figures therefore adds no row.
std::string entries_csv(const HistoryReport& report) {
  std::string text = csv_line({"start_time", "kind", "host", "commit", "base_commit", "build", "settings",
                               "source", "figure", "value", "low", "high", "added"});
  for (std::size_t i = 0; i < report.entries.size(); ++i) {
    const HistoryEntry& entry = report.entries[i];
    // List leaves the column empty but keeps it, so that both actions share one header.
    const std::string added =
        report.action == HistoryAction::add ? (report.added.at(i) ? "1" : "0") : std::string();
    for (const EntryFigure& figure : entry.figures) {
      // The values must stay in the order of the header above, thirteen on both sides.
      text +=
          csv_line({entry.start_time, entry.kind, entry.host, entry.commit, entry.base_commit, entry.build(),
                    entry.settings_text(), entry.source, figure.name, shortest(figure.value),
                    optional_text(figure.low), optional_text(figure.high), added});
    }
  }
  return text;
}

// Adds a row for each point, with the stretch it lies in and, on the first point after a change,
// that change.
void add_series_rows(std::string& text, const HistorySeries& series, std::size_t s) {
  std::size_t stretch = 0;
  for (std::size_t i = 0; i < series.points.size(); ++i) {
    // Moves on to the last stretch that begins at or before this point. With beginnings 0 and 4,
    // point 3 stays in the first and point 4 enters the second. The index only grows, so the
    // stretches must be in order.
    while (stretch + 1 < series.stretches.size() && series.stretches[stretch + 1].begin <= i) {
      ++stretch;
    }
    const SeriesPoint& point = series.points[i];
    // Throws for a series that has points but no stretch.
    const SeriesStretch& band = series.stretches.at(stretch);
    const auto change = std::find_if(series.changes.begin(), series.changes.end(),
                                     [i](const SeriesChange& c) { return c.index == i; });
    // The iterator may be the end, so each of the change's columns below tests this flag before it
    // dereferences.
    const bool here = change != series.changes.end();
    // These 22 fields must match the header in history_csv in number and order. The series and
    // point numbers count from 1, while the stretches and changes they are compared with count
    // from 0.
    text += csv_line({decimal(s + 1),
                      series.key.host,
                      series.key.build,
                      series.key.kind,
                      series.key.settings,
                      std::string(series.figure->name),
                      std::string(order_name(series.order)),
                      decimal(i + 1),
                      point.commit,
                      point.start_time,
                      shortest(point.value),
                      optional_text(point.low),
                      optional_text(point.high),
                      decimal(point.results),
                      shortest(band.median),
                      shortest(band.band_low),
                      shortest(band.band_high),
                      here ? "1" : "0",
                      here ? optional_text(change->ratio) : "",
                      here ? optional_text(change->low) : "",
                      here ? optional_text(change->high) : "",
                      here ? shortest(change->p_value) : ""});
  }
}

}  // namespace

std::string history_csv(const HistoryReport& report) {
  if (report.action == HistoryAction::add || report.action == HistoryAction::list) {
    return entries_csv(report);
  }
  // All series go under this one header and are told apart by the first column, so the header
  // appears even when there are no series.
  std::string text =
      csv_line({"series",       "host",       "build",          "kind",       "settings",  "figure",
                "order",        "point",      "commit",         "start_time", "value",     "low",
                "high",         "results",    "stretch_median", "band_low",   "band_high", "change_before",
                "change_ratio", "change_low", "change_high",    "change_p"});
  for (std::size_t s = 0; s < report.series.size(); ++s) {
    add_series_rows(text, report.series[s], s);
  }
  return text;
}

// Add and list give one table and return early. Show and check give a section for each series, and
// show adds the points in a part that can be folded.
std::string history_markdown(const HistoryReport& report) {
  std::string text;
  if (report.action == HistoryAction::add || report.action == HistoryAction::list) {
    text += "## History: " + std::string(action_name(report.action)) + "\n\n";
    text += counted(report.entries.size(), "result", "results") + ".\n\n";
    // The eight headings, the separator row below and the cells of each entry must agree in
    // number.
    markdown_row(text, {"started (UTC)", "kind", "host", "commit", "build", "figures", "settings", "file"});
    text += "|---|---|---|---|---|---|---|---|\n";
    for (const HistoryEntry& entry : report.entries) {
      markdown_row(text, {entry.start_time, entry.kind, entry.host, short_commit(entry.commit), entry.build(),
                          entry_figures_text(entry), entry.settings_text(), entry.source});
    }
    return text;
  }
  text += "## History: " + std::string(action_name(report.action)) + "\n\n";
  for (std::size_t s = 0; s < report.series.size(); ++s) {
    const HistorySeries& series = report.series[s];
    std::string heading =
        "### " + figure_heading(*series.figure) + " by " + std::string(order_name(series.order)) + ": ";
    std::vector<std::string> cells = {series_title(series)};
    std::string title;
    markdown_row(title, cells);  // escaped as a table's cell
    // The row is built just for its escaping, then stripped of two characters in front and three
    // behind, five in all: the cell's borders and the newline. This slice depends on the exact
    // form of markdown_row's output.
    text += heading + title.substr(2, title.size() - 5) + "\n\n";
    if (series.changes.empty()) {
      text += "No change in " + counted(series.points.size(), "point", "points") + ".\n\n";
    } else {
      markdown_row(text, {"change", "before", "after", "size", "p"});
      text += "|---|---|---|---|---|\n";
      for (std::size_t c = 0; c < series.changes.size(); ++c) {
        const SeriesChange& change = series.changes[c];
        // size_words gives the same wording as the text output, including the case without a
        // ratio.
        markdown_row(text, {decimal(c + 1), short_commit(change.commit_before),
                            short_commit(change.commit_after), size_words(change), fixed(change.p_value, 3)});
      }
      text += "\n";
    }
    if (report.action == HistoryAction::show) {
      // The blank line after the summary is needed for Markdown to read the table inside the HTML
      // element as a table.
      text += "<details><summary>" + counted(series.points.size(), "point", "points") + "</summary>\n\n";
      markdown_row(text, {"#", "started (UTC)", "commit", "value"});
      text += "|---|---|---|---|\n";
      for (std::size_t i = 0; i < series.points.size(); ++i) {
        markdown_row(text,
                     {decimal(i + 1), series.points[i].start_time, short_commit(series.points[i].commit),
                      value_text(*series.figure, series.points[i].value)});
      }
      text += "\n</details>\n\n";
    }
  }
  // The percentage must be set whenever the gate is, as in series_text.
  if (report.gate) {
    text += "**--fail-above " + shortest(*report.fail_above_percent) +
            "%: " + std::string(gate_name(*report.gate)) + "**\n";
  }
  return text;
}

namespace {

// The layout in SVG units. A series takes PLOT_HEIGHT + PLOT_GAP = 290; the gap holds its change
// labels and footer and the title of the next series.
constexpr double PLOT_TOP = 70.0;
constexpr double PLOT_HEIGHT = 220.0;
constexpr double PLOT_GAP = 70.0;

// Draws one series in a frame whose upper edge is at top. SVG paints later elements over earlier
// ones, so the bands come first, then the intervals and the line, the points, and the changes
// last. The series must have a point: history_plot skips those without.
void series_plot(std::string& svg, const HistorySeries& series, double top) {
  const double bottom = top + PLOT_HEIGHT;
  double low = series.points.front().value;
  double high = low;
  for (const SeriesPoint& point : series.points) {
    // A point without an end of its interval counts with its value alone.
    low = std::min({low, point.value, point.low.value_or(point.value)});
    high = std::max({high, point.value, point.high.value_or(point.value)});
  }
  // A band can reach beyond the points, so it widens the range too and stays inside the frame.
  for (const SeriesStretch& band : series.stretches) {
    low = std::min(low, band.band_low);
    high = std::max(high, band.band_high);
  }
  // Leaves 8% of the range free above and below. For a flat series that would be 0, so a tiny
  // floor takes over: with all values at 100 it is about 0.0001, and with all at 0 it is 1e-12.
  // This keeps high - low above zero for the division in y_of.
  const double margin = std::max((high - low) * 0.08, std::abs(high) * 1e-6 + 1e-12);
  low -= margin;
  high += margin;
  const std::size_t n = series.points.size();
  // Spreads the points evenly by position, not by time. It takes a double so that half positions
  // between two points can be asked for. A single point goes to the middle, which also avoids
  // dividing by n - 1 = 0.
  const auto x_of = [n](double i) {
    return n <= 1 ? (svg::LEFT + svg::RIGHT) / 2.0
                  : svg::LEFT + (svg::RIGHT - svg::LEFT) * i / static_cast<double>(n - 1);
  };
  // SVG's y grows downwards, so the value is subtracted from the bottom: low falls on the bottom
  // edge and high on the top edge.
  const auto y_of = [&](double value) { return bottom - (value - low) / (high - low) * PLOT_HEIGHT; };
  svg::text_element(svg, svg::LEFT, top - 12.0, "start", R"(font-size="13" font-weight="bold")",
                    svg::fitted(figure_heading(*series.figure) + " by " +
                                    std::string(order_name(series.order)) + ": " + series_title(series),
                                13.0, svg::RIGHT - svg::LEFT));
  svg::append(svg, {"<rect x=\"", svg::coordinate(svg::LEFT), "\" y=\"", svg::coordinate(top), "\" width=\"",
                    svg::coordinate(svg::RIGHT - svg::LEFT), "\" height=\"", svg::coordinate(PLOT_HEIGHT),
                    "\" fill=\"none\" stroke=\"#999\"/>\n"});
  // Five labels at even steps from edge to edge. They divide the widened range, so the outer ones
  // are not the least and largest values measured.
  for (int tick = 0; tick <= 4; ++tick) {
    const double value = low + (high - low) * tick / 4.0;
    svg::text_element(svg, svg::LEFT - 6.0, y_of(value) + svg::TEXT_HALF_HEIGHT, "end", R"(font-size="11")",
                      value_text(*series.figure, value));
  }
  // The noise band of each stretch, and its median.
  for (const SeriesStretch& band : series.stretches) {
    // A band reaches half a step beyond its points where it has a neighbour, so that two bands
    // meet. With stretches 0 to 4 and 4 to 10, ends exclusive, the first ends at 3 + 0.5 and the
    // second begins at 4 - 0.5, both 3.5.
    const double left = x_of(static_cast<double>(band.begin) - (band.begin > 0 ? 0.5 : 0.0));
    const double right = x_of(static_cast<double>(band.end - 1) + (band.end < n ? 0.5 : 0.0));
    // The upper end of the band has the smaller y and so gives the rectangle's top. The least
    // width and height keep a stretch of one lone point, or a band without spread, visible.
    svg::append(svg, {"<rect x=\"", svg::coordinate(left), "\" y=\"", svg::coordinate(y_of(band.band_high)),
                      "\" width=\"", svg::coordinate(std::max(right - left, 1.0)), "\" height=\"",
                      svg::coordinate(std::max(y_of(band.band_low) - y_of(band.band_high), 0.5)),
                      "\" fill=\"#0072B2\" fill-opacity=\"0.12\"/>\n"});
    svg::append(svg, {"<line x1=\"", svg::coordinate(left), "\" x2=\"", svg::coordinate(right), "\" y1=\"",
                      svg::coordinate(y_of(band.median)), "\" y2=\"", svg::coordinate(y_of(band.median)),
                      "\" stroke=\"#0072B2\" stroke-width=\"1.5\"/>\n"});
  }
  std::string path;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = x_of(static_cast<double>(i));
    const SeriesPoint& point = series.points[i];
    if (point.low && point.high) {
      svg::append(svg, {"<line x1=\"", svg::coordinate(x), "\" x2=\"", svg::coordinate(x), "\" y1=\"",
                        svg::coordinate(y_of(*point.low)), "\" y2=\"", svg::coordinate(y_of(*point.high)),
                        "\" stroke=\"#888\"/>\n"});
    }
    // The first point moves the pen and the others draw to it, giving "M x y L x y" and so on. The
    // path is gathered here and written once after the loop, over the interval lines.
    path += (i == 0 ? "M" : " L") + svg::coordinate(x) + " " + svg::coordinate(y_of(point.value));
  }
  svg::append(svg, {"<path d=\"", path, R"(" fill="none" stroke="#333" stroke-width="1"/>)", "\n"});
  // A second pass puts the dots over the line. The title element is what a browser shows when the
  // pointer rests on a dot, and its text is escaped for XML.
  for (std::size_t i = 0; i < n; ++i) {
    svg::append(
        svg, {"<circle cx=\"", svg::coordinate(x_of(static_cast<double>(i))), "\" cy=\"",
              svg::coordinate(y_of(series.points[i].value)), R"(" r="2.5" fill="#333"><title>)",
              svg::xml_text(short_commit(series.points[i].commit) + " " + series.points[i].start_time + ": " +
                            value_text(*series.figure, series.points[i].value)),
              "</title></circle>\n"});
  }
  // Each change: a line between its two points, its commit named.
  for (const SeriesChange& change : series.changes) {
    // Half a step before the first point after the change: index 4 gives 3.5, exactly where the
    // two bands meet.
    const double x = x_of(static_cast<double>(change.index) - 0.5);
    svg::append(svg, {"<line x1=\"", svg::coordinate(x), "\" x2=\"", svg::coordinate(x), "\" y1=\"",
                      svg::coordinate(top), "\" y2=\"", svg::coordinate(bottom),
                      "\" stroke=\"#D55E00\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n"});
    std::string label = short_commit(change.commit_after);
    if (change.ratio) {
      const double percent = (*change.ratio - 1.0) * 100.0;
      // The sign is written by hand before the absolute value, so a ratio of 0.95 gives " -5.0%".
      // A change without a ratio is labelled with its commit alone.
      label += (percent >= 0.0 ? " +" : " -") + fixed(std::abs(percent), 1) + "%";
    }
    svg::text_element(svg, x + 4.0, bottom + 16.0, "start", R"(font-size="11" fill="#D55E00")", label);
  }
  // The horizontal axis has no labels of its own, so this line names the commits and times at its
  // two ends. It lies 32 below the frame, under the change labels at 16.
  svg::text_element(svg, svg::LEFT, bottom + 32.0, "start", R"(font-size="11" fill="#555")",
                    "first " + short_commit(series.points.front().commit) + " (" +
                        series.points.front().start_time + "), last " +
                        short_commit(series.points.back().commit) + " (" + series.points.back().start_time +
                        "); " + counted(n, "point", "points"));
}

}  // namespace

std::string history_plot(const HistoryReport& report) {
  // Counts at least one plot, so a report without series still gives a page of ordinary height
  // with its title.
  const std::size_t plots = std::max<std::size_t>(report.series.size(), 1);
  const double height = PLOT_TOP + static_cast<double>(plots) * (PLOT_HEIGHT + PLOT_GAP) + svg::BOTTOM_MARGIN;
  std::string svg;
  // The viewBox equals the width and height, so the coordinates are the picture's own units. The
  // white rectangle gives it a background, as SVG is transparent by itself.
  svg::append(
      svg, {R"(<svg xmlns="http://www.w3.org/2000/svg" width=")", svg::coordinate(svg::WIDTH),
            R"(" height=")", svg::coordinate(height), R"(" viewBox="0 0 )", svg::coordinate(svg::WIDTH), " ",
            svg::coordinate(height), R"(" font-family="sans-serif">)", "\n",
            R"(<rect width="100%" height="100%" fill="white"/>)", "\n"});
  std::string title = "History of " + report.store + ": " + counted(report.series.size(), "series", "series");
  std::size_t changes = 0;
  for (const HistorySeries& series : report.series) {
    changes += series.changes.size();
  }
  title += ", " + counted(changes, "change", "changes");
  svg::text_element(svg, svg::LEFT, 30.0, "start", R"(font-size="16" font-weight="bold")",
                    svg::fitted(title, 16.0, svg::RIGHT - svg::LEFT));
  for (std::size_t s = 0; s < report.series.size(); ++s) {
    if (!report.series[s].points.empty()) {
      // Each series has a fixed place by its index, and one without points leaves its place blank.
      // The first frame runs from 90 to 310 with its footer at 342; the second begins at 380 with
      // its title at 368, clear of that footer.
      series_plot(svg, report.series[s], PLOT_TOP + 20.0 + static_cast<double>(s) * (PLOT_HEIGHT + PLOT_GAP));
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace quendrix
