// The plot of ab's rounds: the rounds' ratios against the round's number with
// the estimate and its band, and the programs' latencies, above the overlay
// of the programs' latency curves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "profile/output/svg_drawing.hpp"
#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {

using namespace svg;

namespace {

// The plot of rounds: two panels of the rounds against their number, each
// with its own y axis, above the overlay of the programs' curves.
constexpr double PANEL_HEIGHT = 230.0;
// The gap holds the upper panel's round labels (18 below its bottom), the word "round" (36 below)
// and the lower panel's title (60 below, which is 10 above that panel).
constexpr double PANEL_GAP = 70.0;
constexpr double FIRST_PANEL_TOP = 96.0;
constexpr std::string_view BAND_STYLE = R"(fill-opacity="0.15")";

// Turns a round's number and a value into canvas coordinates for one panel. The axis' ends must
// differ, since y() divides by their distance.
struct Panel {
  double top = 0.0;
  double bottom = 0.0;
  LinearAxis axis;
  std::size_t rounds = 0;
  [[nodiscard]] double x(double round) const {
    // A single round would give a span of 0 and a division by it; with 1 instead, round 1 lies on
    // the left edge. With 5 rounds, round 3 lies at 2/4, halfway across.
    const double span = rounds > 1 ? static_cast<double>(rounds - 1) : 1.0;
    return LEFT + (RIGHT - LEFT) * (round - 1.0) / span;
  }
  [[nodiscard]] double y(double value) const {
    // SVG's y grows downwards, so a larger value is subtracted from the bottom. Nothing is clamped
    // here: a value off the axis lands outside the frame.
    return bottom - (bottom - top) * (value - axis.low) / (axis.high - axis.low);
  }
};

// A panel's frame, its grid and labels, its title above it and its x axis'
// title below it.
void add_panel_frame(std::string& svg, const Panel& panel, std::string_view title, std::string_view y_title,
                     std::string_view unit) {
  fitted_text_element(svg, LEFT, panel.top - 10.0, "start", R"(font-weight="bold")", title,
                      LABEL_SIZE * BOLD_WIDTH, WIDTH - 10.0 - LEFT);
  append(svg, {R"(<rect x=")", coordinate(LEFT), R"(" y=")", coordinate(panel.top), R"(" width=")",
               coordinate(RIGHT - LEFT), R"(" height=")", coordinate(panel.bottom - panel.top),
               R"(" fill="none" stroke="#444"/>)", "\n"});
  const int decimals = tick_decimals(panel.axis.step);
  // Rounded, not truncated: the division may give 3.9999 for 4 steps, and the tick on the top edge
  // would be lost.
  const auto ticks = static_cast<int>(std::lround((panel.axis.high - panel.axis.low) / panel.axis.step));
  for (int tick = 0; tick <= ticks; ++tick) {
    // Multiplied from the low end each time, so that rounding errors do not add up from tick to
    // tick.
    const double value = panel.axis.low + panel.axis.step * tick;
    const double y = panel.y(value);
    line_element(svg, LEFT, y, RIGHT, y, GRID_STYLE);
    text_element(svg, LEFT - 8.0, y + TEXT_HALF_HEIGHT, "end", "",
                 fixed(value, decimals) + std::string(unit));
  }
  // Round 1, then the multiples of a step of the 1-2-5 series.
  const auto step = static_cast<std::size_t>(
      std::max(1.0, linear_axis(0.0, static_cast<double>(std::max<std::size_t>(panel.rounds, 2))).step));
  // A step above 1 starts at 0, which the max below turns into round 1: with a step of 5 and 12
  // rounds the labels are 1, 5 and 10.
  for (std::size_t round = step == 1 ? 1 : 0; round <= panel.rounds; round += step) {
    const double x = panel.x(static_cast<double>(std::max<std::size_t>(round, 1)));
    line_element(svg, x, panel.top, x, panel.bottom, GRID_STYLE);
    text_element(svg, x, panel.bottom + 18.0, "middle", "", decimal(std::max<std::size_t>(round, 1)));
  }
  text_element(svg, (LEFT + RIGHT) / 2, panel.bottom + 36.0, "middle", "", "round");
  // Written by hand for its transform: the origin moves to the panel's mid-height and the text
  // turns to read upwards. It bypasses text_element, so the title has to be escaped here.
  svg += "<text transform=\"translate(22 " + coordinate((panel.top + panel.bottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">" + xml_text(y_title) + "</text>\n";
}

void add_point(std::string& svg, double x, double y, std::string_view colour) {
  append(svg, {R"(<circle cx=")", coordinate(x), R"(" cy=")", coordinate(y), R"(" r="2.5" fill=")", colour,
               "\"/>\n"});
}

void add_polyline(std::string& svg, const std::vector<std::pair<double, double>>& points,
                  std::string_view style) {
  std::string path;
  for (const auto& [x, y] : points) {
    path += path.empty() ? "M" : " L";
    path += coordinate(x) + " " + coordinate(y);
  }
  // Without points no element is written, as a path with empty data would draw nothing.
  if (!path.empty()) {
    append(svg, {"<path d=\"", path, R"(" fill="none" )", style, "/>\n"});
  }
}

// The panels and the legend take a program's colour from here, by its index. The overlay's curves
// are passed in the same order, so a program keeps its colour there; past the palette's end
// colours repeat.
std::string_view colour_of(std::size_t program) { return CURVE_COLOURS[program % CURVE_COLOURS.size()]; }

// The ratios of each program to the base against the round, each with its
// estimate and its band, and 1 and the threshold across.
void add_ratio_panel(std::string& svg, const RoundsReport& report, const Panel& panel) {
  // The first label is the base's, so the record must have at least one.
  add_panel_frame(svg, panel, "Ratio to the base (" + report.record.labels.front() + ") in each round",
                  "latency / the base's", "");
  const std::optional<double>& threshold = report.options.threshold_percent;
  // A missing threshold becomes 0.0, which the test below drops on an axis that starts at 0 or
  // above. The reciprocal marks the same change in the other direction: 1.25 and 0.8.
  for (const double level : {1.0, threshold ? threshold_ratio(*threshold) : 0.0,
                             threshold ? 1.0 / threshold_ratio(*threshold) : 0.0}) {
    // Strictly inside: a level on an edge would only cover the frame, and one beyond it would be
    // drawn outside the panel.
    if (level > panel.axis.low && level < panel.axis.high) {
      line_element(svg, LEFT, panel.y(level), RIGHT, panel.y(level),
                   stroke("#444", level == 1.0 ? "1" : "1.2", level == 1.0 ? std::string_view{} : "5 4"));
    }
  }
  for (const PairedComparison& comparison : report.comparisons) {
    const std::string_view colour = colour_of(comparison.other);
    // The band and the estimate need an interval with a positive low end and a finite high end;
    // the rounds' points below are drawn either way.
    if (comparison.interval && comparison.interval->low > 0.0 && std::isfinite(comparison.interval->high)) {
      // The axis is sized from the rounds' ratios, not from the interval, so a wider band is cut
      // at the panel's edges.
      const double top = panel.y(std::min(comparison.interval->high, panel.axis.high));
      const double bottom = panel.y(std::max(comparison.interval->low, panel.axis.low));
      // At least half a pixel high, so that a very narrow interval still shows.
      append(svg, {R"(<rect x=")", coordinate(LEFT), R"(" y=")", coordinate(top), R"(" width=")",
                   coordinate(RIGHT - LEFT), R"(" height=")", coordinate(std::max(bottom - top, 0.5)),
                   R"(" fill=")", colour, "\" ", BAND_STYLE, "/>\n"});
      line_element(svg, LEFT, panel.y(comparison.estimate), RIGHT, panel.y(comparison.estimate),
                   stroke(colour, "1.5", "2 3"));
    }
    for (std::size_t r = 0; r < comparison.ratios.size(); ++r) {
      add_point(svg, panel.x(static_cast<double>(r + 1)), panel.y(comparison.ratios[r]), colour);
    }
  }
}

// Each program's latency in each round: a drift shows in all of them at once.
void add_latency_panel(std::string& svg, const RoundsReport& report, const Panel& panel) {
  add_panel_frame(svg, panel,
                  report.figure == RoundsFigure::steady_mean
                      ? "Mean step without stalls of each program in each round"
                      : "Mean step of each program in each round",
                  "latency of a step, from 0 ns", " ns");
  for (std::size_t program = 0; program < report.record.labels.size(); ++program) {
    // The same figure as in rounds_plot, which sizes this panel's axis from these values; another
    // one here could put points outside the frame.
    const std::vector<double> latencies = round_latencies(report.record.result, program, report.figure);
    std::vector<std::pair<double, double>> points;
    for (std::size_t r = 0; r < latencies.size(); ++r) {
      points.emplace_back(panel.x(static_cast<double>(r + 1)), panel.y(latencies[r]));
    }
    // The line goes first, since SVG paints in document order and the points should lie on top.
    add_polyline(svg, points, stroke(colour_of(program), "1"));
    for (const auto& [x, y] : points) {
      add_point(svg, x, y, colour_of(program));
    }
  }
}

}  // namespace

std::string rounds_plot(const RoundsReport& report) {
  const RoundsRecord& record = report.record;
  const std::size_t rounds = record.result.rounds.size();
  // Starting both ends at 1 keeps equality in range even if every ratio lies on one side: ratios
  // from 1.08 to 1.12 give a range from 1 to 1.12.
  double ratio_low = 1.0;
  double ratio_high = 1.0;
  for (const PairedComparison& comparison : report.comparisons) {
    for (const double ratio : comparison.ratios) {
      ratio_low = std::min(ratio_low, ratio);
      ratio_high = std::max(ratio_high, ratio);
    }
  }
  double latency_high = 0.0;
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    for (const double latency : round_latencies(record.result, program, report.figure)) {
      latency_high = std::max(latency_high, latency);
    }
  }
  const Panel ratios{FIRST_PANEL_TOP, FIRST_PANEL_TOP + PANEL_HEIGHT, linear_axis(ratio_low, ratio_high),
                     rounds};
  const double second_top = ratios.bottom + PANEL_GAP;
  // From 0: a program twice as slow as another lies twice as high.
  const Panel latencies{second_top, second_top + PANEL_HEIGHT, linear_axis(0.0, latency_high), rounds};

  // The legend of both panels, one line per program, and the sentences.
  std::vector<std::pair<std::string, std::string>> legend;
  // One entry per program, in index order: the loop that builds the curves reads its labels back
  // by the same index.
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    legend.emplace_back(stroke(colour_of(program), "2"),
                        program_letter(program) + ": " + record.labels[program]);
  }
  // The verdicts are the title; without a round, what the plot shows.
  std::vector<std::string> title;
  for (const PairedComparison& comparison : report.comparisons) {
    title.push_back(comparison.sentence);
  }
  if (title.empty()) {
    title.push_back("Rounds of " + counted(record.labels.size(), "program", "programs"));
  }
  const std::vector<std::string> footer;
  // With the constants above, the panels span 96 to 326 and 396 to 626, so the legend starts at
  // 692, below the lower panel's axis title.
  const double legend_top = latencies.bottom + 66.0;
  // Has to add up the same steps that add_legend_lines takes, because the nested overlay starts at
  // this height.
  const double rounds_height = legend_top + LEGEND_LINE_HEIGHT * static_cast<double>(legend.size()) +
                               FOOTER_GAP + FOOTER_LINE_HEIGHT * static_cast<double>(footer.size()) +
                               BOTTOM_MARGIN;

  std::vector<PlotCurve> curves;
  bool curved = false;
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    // at() throws if a program has no entry in the report's curves; a program without samples
    // needs an empty one.
    curves.push_back({legend[program].second, report.curves.at(program)});
    curved = curved || !report.curves.at(program).empty();
  }
  std::string overlay;
  double overlay_height = 0.0;
  // Without any curve the overlay stays empty and adds no height, so the canvas ends below the
  // legend.
  if (curved) {
    const std::vector<std::string> overlay_title = {
        "Per-step latency by percentile, every round's steps of each program"};
    overlay = svg_overlay_with_body(overlay_title, rounds_plan_text(record), curves, {});
    // The overlay comes back as text only, so its height is worked out again from its parts; it
    // must follow the layout of svg_overlay_with_body, or the canvas cuts it off or leaves a blank
    // strip.
    overlay_height = BODY_BOTTOM + BODY_GAP + canvas_height(curves.size(), 0) + title_drop(overlay_title);
    // Nested below the rounds, without its own declaration.
    overlay = overlay.substr(overlay.find("<svg "));
    // The attributes go right behind the tag's name in the first, outermost svg element, which
    // moves the whole overlay down as one piece.
    overlay.insert(std::string_view("<svg ").size(), R"(x="0" y=")" + coordinate(rounds_height) + "\" ");
  }

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add_title(
      svg, rounds_height + overlay_height, title, rounds_plan_text(record),
      "a round runs every program once; its ratio is taken within it, so that the machine's drift cancels");
  // The panels' space stays reserved without rounds; the message takes the middle of the upper
  // one, and the legend still follows.
  if (rounds == 0) {
    text_element(svg, WIDTH / 2, (ratios.top + ratios.bottom) / 2, "middle", "", "no complete round");
  } else {
    add_ratio_panel(svg, report, ratios);
    add_latency_panel(svg, report, latencies);
  }
  add_legend_lines(svg, legend_top, legend, footer);
  // Must come before end_plot, so that the overlay is nested inside the root element.
  svg += overlay;
  end_plot(svg);
  return svg;
}

}  // namespace quendrix
