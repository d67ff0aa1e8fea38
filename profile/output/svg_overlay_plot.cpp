// The overlay of several results' latency curves on the axes of a profile's
// plot, each curve in its own colour and dashes with its label in the legend;
// and the overlay below a panel zoomed on the curves' body.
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

// Draws several results' latency curves into one SVG document, returned as a string. svg_overlay
// makes a single log-scale plot: it merges the ranges of the curves and the optional level into
// shared axes, settles the legend, whose size decides the canvas' height, then appends title,
// grid, level, curves, legend and footer in that order. svg_overlay_with_body calls it for the
// tails and nests the result below a linear panel of the first 99%, drawn by the helpers around
// BodyPanel. Each curve's points must be in ascending order of value, as the first and last are
// taken for its extremes.
std::string svg_overlay(std::string_view title, std::string_view subtitle,
                        const std::vector<PlotCurve>& curves, const std::vector<std::string>& footer_parts,
                        const std::optional<PlotLevel>& level) {
  const std::vector<std::string> footer = wrapped(footer_parts);
  double low = 0.0;
  double high = 0.0;
  std::uint64_t count = 0;
  bool any = false;
  for (const PlotCurve& curve : curves) {
    // The x axis is shared, so it is sized by the curve with the most samples: next to one of 1000
    // samples, a curve of 100 ends before the right edge.
    std::uint64_t samples = 0;
    for (const CurvePoint& point : curve.points) {
      samples += point.count;
    }
    if (curve.points.empty()) {
      continue;
    }
    const auto first = static_cast<double>(curve.points.front().value_ns);
    const auto last = static_cast<double>(curve.points.back().value_ns);
    // The first curve with points replaces the initial zeros; a plain min with 0 would keep the
    // low end at 0, which has no place on a log axis.
    low = any ? std::min(low, first) : first;
    high = any ? std::max(high, last) : last;
    count = std::max(count, samples);
    any = true;
  }
  // The level lies within the plot.
  if (any && level && level->value_ns > 0) {
    low = std::min(low, static_cast<double>(level->value_ns));
    high = std::max(high, static_cast<double>(level->value_ns));
  }

  std::vector<std::pair<std::string, std::string>> legend;
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // Curves without points get an entry too, so that legend[i] stays the style of curves[i] when
    // they are drawn below.
    legend.emplace_back(curve_style(i, drawn, curves[i].under), curves[i].label);
    if (!curves[i].under) {
      ++drawn;
    }
  }
  if (level) {
    legend.emplace_back(stroke(DEADLINE_COLOUR, "1.5", "9 3 2 3"), level->label);
  }
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add_title(svg, canvas_height(legend.size(), footer.size()), title, subtitle,
            "each curve: the latency at or below which that share of a result's steps lies");
  if (!any) {
    text_element(svg, WIDTH / 2, (TOP + BOTTOM) / 2, "middle", "", "no timed steps");
  } else {
    const Axes axes = axes_for(low, high, count);
    add_frame_and_grid(svg, axes);
    // A level of 0 keeps its legend entry but gets no line, just as it did not stretch the range
    // above. Its entry was added last, hence legend.back(), and drawing it before the curves
    // leaves them on top.
    if (level && level->value_ns > 0) {
      const double y = axes.y(static_cast<double>(level->value_ns));
      line_element(svg, LEFT, y, RIGHT, y, legend.back().first);
    }
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (!curves[i].points.empty()) {
        add_curve(svg, curves[i].points, axes, legend[i].first);
      }
    }
  }
  add_legend_and_footer(svg, legend, footer);
  end_plot(svg);
  return svg;
}

namespace {

// The value of `points` at which the share `share` of their samples is
// reached.
double value_at_share(const std::vector<CurvePoint>& points, double share) {
  std::uint64_t count = 0;
  for (const CurvePoint& point : points) {
    count += point.count;
  }
  // The first point whose running count gets there wins. With counts 150, 40 and 10 and a share of
  // 0.99, the running counts are 150, 190 and 200, so the third point's value is returned.
  const double wanted = share * static_cast<double>(count);
  std::uint64_t reached = 0;
  for (const CurvePoint& point : points) {
    reached += point.count;
    if (static_cast<double>(reached) >= wanted) {
      return static_cast<double>(point.value_ns);
    }
  }
  return points.empty() ? 0.0 : static_cast<double>(points.back().value_ns);
}

// Maps shares and latencies to the panel's pixels, both linearly. A share of 0 falls on LEFT and
// BODY_SHARE on RIGHT, so 0.5 lies at about x = 468.8, right of the middle. The axis' ends must
// differ, since y divides by their distance.
struct BodyPanel {
  LinearAxis axis;
  [[nodiscard]] static double x(double share) { return LEFT + (RIGHT - LEFT) * share / BODY_SHARE; }
  [[nodiscard]] double y(double ns) const {
    return BODY_BOTTOM - (BODY_BOTTOM - BODY_TOP) * (ns - axis.low) / (axis.high - axis.low);
  }
  [[nodiscard]] bool holds(double ns) const { return ns >= axis.low && ns <= axis.high; }
};

void add_body_frame(std::string& svg, const BodyPanel& panel) {
  text_element(
      svg, LEFT, BODY_TOP - 12.0, "start", R"(font-weight="bold")",
      "The body, p0 to p99 (linear, from 0): a dot marks each result's median, a thin line its mean");
  append(svg, {R"(<rect x=")", coordinate(LEFT), R"(" y=")", coordinate(BODY_TOP), R"(" width=")",
               coordinate(RIGHT - LEFT), R"(" height=")", coordinate(BODY_BOTTOM - BODY_TOP),
               R"(" fill="none" stroke="#444"/>)", "\n"});
  const int decimals = tick_decimals(panel.axis.step);
  // Rounded, not truncated: a quotient such as 0.3 / 0.1 comes out just below 3 in floating point,
  // and truncation would lose the top tick.
  const auto ticks = static_cast<int>(std::lround((panel.axis.high - panel.axis.low) / panel.axis.step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = panel.axis.low + panel.axis.step * tick;
    line_element(svg, LEFT, panel.y(value), RIGHT, panel.y(value), GRID_STYLE);
    text_element(svg, LEFT - 8.0, panel.y(value) + TEXT_HALF_HEIGHT, "end", "",
                 fixed(value, decimals) + " ns");
  }
  // Steps of 10 up to 90, then one of 9, so that the last grid line is 99% on the panel's right
  // edge.
  for (int percent = 0; percent <= 99; percent += percent == 90 ? 9 : 10) {
    const double x = BodyPanel::x(percent / 100.0);
    line_element(svg, x, BODY_TOP, x, BODY_BOTTOM, GRID_STYLE);
    // Far enough below for the label of a grid line at the bottom edge.
    text_element(svg, x, BODY_BOTTOM + 20.0, "middle", "",
                 decimal(static_cast<std::uint64_t>(percent)) + "%");
  }
  text_element(svg, (LEFT + RIGHT) / 2, BODY_BOTTOM + 38.0, "middle", "", "percentile of the timed steps");
  svg += "<text transform=\"translate(22 " + coordinate((BODY_TOP + BODY_BOTTOM) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">latency of one step, from 0 ns</text>\n";
}

// A curve's body: a step for every point below the share BODY_SHARE.
void add_body_curve(std::string& svg, const std::vector<CurvePoint>& points, const BodyPanel& panel,
                    std::string_view style) {
  std::uint64_t count = 0;
  for (const CurvePoint& point : points) {
    count += point.count;
  }
  std::string path;
  std::uint64_t below = 0;
  for (const CurvePoint& point : points) {
    // Points with counts 150, 40 and 10 cover the shares 0 to 0.75, 0.75 to 0.95 and 0.95 to 1,
    // the last cut to 0.99: the x positions run 90, 658.18, 809.70, 840.
    const double from = static_cast<double>(below) / static_cast<double>(count);
    if (from >= BODY_SHARE) {
      break;
    }
    below += point.count;
    const double to = std::min(static_cast<double>(below) / static_cast<double>(count), BODY_SHARE);
    const double y = panel.y(std::min(static_cast<double>(point.value_ns), panel.axis.high));
    // Each step starts at the share where the one before it ended, so the joining "L" draws the
    // vertical rise between two values.
    path += path.empty() ? "M" : " L";
    path += coordinate(BodyPanel::x(from)) + " " + coordinate(y);
    path += " L" + coordinate(BodyPanel::x(to)) + " " + coordinate(y);
  }
  if (!path.empty()) {
    append(svg, {"<path d=\"", path, R"(" fill="none" )", style, "/>\n"});
  }
}

}  // namespace

std::string svg_overlay_with_body(const std::vector<std::string>& title, std::string_view subtitle,
                                  const std::vector<PlotCurve>& curves,
                                  const std::vector<std::string>& footer) {
  // From 0: a curve twice as slow as another lies twice as high.
  double high = 0.0;
  bool any = false;
  for (const PlotCurve& curve : curves) {
    if (curve.points.empty()) {
      continue;
    }
    const double p99 = value_at_share(curve.points, BODY_SHARE);
    high = any ? std::max(high, p99) : p99;
    any = true;
  }
  // Made first because it is also the whole answer when no curve has points.
  std::string tails = svg_overlay("The whole tail, by percentile (log scales)", subtitle, curves, footer);
  if (!any) {
    return tails;
  }
  // The log plot nested below the panel, without its own declaration.
  tails = tails.substr(tails.find("<svg "));
  // The offset goes in as the first attributes of the nested element, which places its own canvas
  // below the panel.
  tails.insert(std::string_view("<svg ").size(), R"(x="0" y=")" + coordinate(BODY_BOTTOM + BODY_GAP) + "\" ");
  // Has to agree with the height svg_overlay gave the nested plot: one legend line per curve, as
  // no level is passed, and the same wrapped footer.
  const double tails_height = canvas_height(curves.size(), wrapped(footer).size());

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add_title(svg, BODY_BOTTOM + BODY_GAP + tails_height, title, subtitle,
            "each curve: the latency at or below which that share of a result's steps lies");
  const BodyPanel panel{linear_axis(0.0, high)};
  add_body_frame(svg, panel);
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& curve = curves[i];
    // Counted as in svg_overlay, with empty curves included, so a curve looks the same in both
    // plots and the nested legend serves the panel too.
    const std::string style = curve_style(i, drawn, curve.under);
    drawn += curve.under ? 0U : 1U;
    if (curve.points.empty()) {
      continue;
    }
    const std::string_view colour = CURVE_COLOURS[i % CURVE_COLOURS.size()];
    // A mean pulled above the axis by a few very slow steps is left out, not drawn outside the
    // panel.
    if (curve.mean_ns && panel.holds(*curve.mean_ns)) {
      line_element(svg, LEFT, panel.y(*curve.mean_ns), RIGHT, panel.y(*curve.mean_ns),
                   stroke(colour, "1", "1 3"));
    }
    add_body_curve(svg, curve.points, panel, style);
    if (curve.median_ns && panel.holds(*curve.median_ns)) {
      append(svg, {R"(<circle cx=")", coordinate(BodyPanel::x(0.5)), R"(" cy=")",
                   coordinate(panel.y(*curve.median_ns)), R"(" r=")", coordinate(MARK_RADIUS + 0.5),
                   R"(" fill=")", colour, R"(" stroke="white"/>)", "\n"});
    }
  }
  // Appended before end_plot closes the group, so the nested plot moves down with the panel under
  // a title of several lines.
  svg += tails;
  end_plot(svg);
  return svg;
}

}  // namespace quendrix
