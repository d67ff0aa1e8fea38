// The SVG plot of a profile: the per-step latency against its percentile,
// both on log axes, as latency tools plot a tail. The x axis runs through
// 0%, 90%, 99%, 99.9%, ... at equal distances (log10 of 1 / (1 - q)), so the
// rare slow steps get as much room as the common ones; the y axis is log10
// of the latency. The step mean and the sine bound are drawn across it.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/control_loop.hpp"
#include "profile/statistics.hpp"
#include "profile/text_tools.hpp"
#include "profile/writers.hpp"

namespace quendrix {
namespace {

constexpr double WIDTH = 880.0;
constexpr double HEIGHT = 580.0;
constexpr double LEFT = 90.0;
constexpr double RIGHT = 840.0;
constexpr double TOP = 86.0;
constexpr double BOTTOM = 450.0;

constexpr const char* CURVE_COLOUR = "#1f5fa8";
constexpr const char* MEAN_COLOUR = "#2a8a3a";
constexpr const char* BOUND_COLOUR = "#c0561b";
// A white outline under a label keeps it readable where it crosses a line.
constexpr std::string_view HALO = "stroke=\"white\" stroke-width=\"4\" paint-order=\"stroke\"";

// A coordinate with two decimals: enough for a screen, and short.
std::string coordinate(double value) { return fixed(value, 2); }

// A latency as people write it: "500 ns", "2 µs", "1.5 ms".
std::string time_text(double ns) {
  struct Unit {
    double scale;
    const char* name;
  };
  constexpr Unit UNITS[] = {{1e9, " s"}, {1e6, " ms"}, {1e3, " \xC2\xB5s"}, {1.0, " ns"}};
  for (const Unit& unit : UNITS) {
    if (ns >= unit.scale || unit.scale == 1.0) {
      const double value = ns / unit.scale;
      // Whole numbers print without a point; others with one decimal.
      const bool whole = std::fabs(value - std::round(value)) < 1e-9;
      return fixed(value, whole ? 0 : 1) + unit.name;
    }
  }
  return fixed(ns, 0) + " ns";
}

// The 1-2-5 series: the largest value <= `value` and the smallest >= it.
double series_floor(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * decade <= value * (1.0 + 1e-12)) {
      return step * decade;
    }
  }
  return decade;
}

double series_ceil(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * decade >= value * (1.0 - 1e-12)) {
      return step * decade;
    }
  }
  return 10.0 * decade;
}

struct Axes {
  double x_max;  // log10 of 1 / (1 - q) at the right edge
  double y_low;  // ns at the bottom edge
  double y_high;
  [[nodiscard]] double x(double decades) const { return LEFT + (RIGHT - LEFT) * decades / x_max; }
  [[nodiscard]] double y(double ns) const {
    const double clamped = std::max(ns, 1.0);
    return BOTTOM - (BOTTOM - TOP) * (std::log10(clamped) - std::log10(y_low)) /
                        (std::log10(y_high) - std::log10(y_low));
  }
};

// log10 of 1 / (1 - q) for the fraction `below` / `count`; the last sample
// sits at log10(count), where the fraction before it ends.
double decades_at(std::uint64_t below, std::uint64_t count) {
  const std::uint64_t above = count - below;
  return std::log10(static_cast<double>(count) / static_cast<double>(std::max<std::uint64_t>(above, 1)));
}

// Appends every piece to `svg`. (Building the elements by appending, not
// with "literal" + std::string, also keeps GCC 12 from a false -Wrestrict.)
void add(std::string& svg, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    svg += piece;
  }
}

void text_element(std::string& svg, double x, double y, std::string_view anchor, std::string_view style,
                  std::string_view text) {
  add(svg, {"<text x=\"", coordinate(x), "\" y=\"", coordinate(y), "\" text-anchor=\"", anchor, "\""});
  if (!style.empty()) {
    add(svg, {" ", style});
  }
  add(svg, {">", xml_text(text), "</text>\n"});
}

void line_element(std::string& svg, double x1, double y1, double x2, double y2, std::string_view style) {
  add(svg, {"<line x1=\"", coordinate(x1), "\" y1=\"", coordinate(y1), "\" x2=\"", coordinate(x2),
            "\" y2=\"", coordinate(y2), "\" ", style, "/>\n"});
}

std::string percentile_name(int decades) {
  // 0 -> 0%, 1 -> 90%, 2 -> 99%, 3 -> 99.9%, ...
  if (decades == 0) {
    return "0%";
  }
  if (decades == 1) {
    return "90%";
  }
  std::string name = "99";
  if (decades > 2) {
    name += '.';
    name.append(static_cast<std::size_t>(decades - 2), '9');
  }
  return name + "%";
}

}  // namespace

std::string svg_plot(const ProfileResults& results) {
  const LatencyHistogram& histogram = results.steps;
  const LatencySummary steps = summarize(histogram);
  const LatencySummary bound = summarize(results.bound);
  const LatencySummary clock = summarize(results.clock);
  const std::uint64_t count = steps.count;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(WIDTH, 0) + "\" height=\"" +
         fixed(HEIGHT, 0) + "\" viewBox=\"0 0 " + fixed(WIDTH, 0) + " " + fixed(HEIGHT, 0) +
         "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"13\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  text_element(svg, WIDTH / 2, 28, "middle", "font-size=\"18\" font-weight=\"bold\"",
               "Per-step latency of the control loop, by percentile");
  const ProfileOptions& options = results.options;
  std::string subtitle = decimal(count) + " timed steps in " + decimal(options.repetitions) +
                         (options.repetitions == 1 ? " run" : " runs") + " of " +
                         decimal(options.iterations) + " (after " + decimal(options.warmup) +
                         " warm-up steps each); " +
                         (results.setup.build_type.empty() ? std::string("unknown") : results.setup.build_type) +
                         " build; " +
                         (results.setup.pinned_cpu ? "pinned to CPU " + decimal(*results.setup.pinned_cpu)
                                                   : std::string("not pinned to a CPU"));
  text_element(svg, WIDTH / 2, 50, "middle", "fill=\"#333\"", subtitle);
  text_element(svg, WIDTH / 2, 68, "middle", "fill=\"#333\"",
               "quendrix-profile " + results.setup.version + "; every step includes one clock reading (" +
                   decimal(clock.p50_ns) + " ns)");

  if (count == 0) {
    text_element(svg, WIDTH / 2, HEIGHT / 2, "middle", "", "no timed steps");
    svg += "</svg>\n";
    return svg;
  }

  double low = static_cast<double>(std::max<std::uint64_t>(steps.min_ns, 1));
  if (bound.count > 0 && bound.mean_ns >= 1.0) {
    low = std::min(low, bound.mean_ns);
  }
  const double high = std::max(static_cast<double>(steps.max_ns), low * 2.0);
  // Some room below the lowest line and above the maximum's label.
  Axes axes{std::max(1.0, std::ceil(std::log10(static_cast<double>(count)))), series_floor(low / 1.2),
            series_ceil(high * 1.6)};

  // Frame and grid: the 1-2-5 series on y (only powers of ten when the
  // range spans more than four decades), whole decades on x.
  svg += "<rect x=\"" + coordinate(LEFT) + "\" y=\"" + coordinate(TOP) + "\" width=\"" +
         coordinate(RIGHT - LEFT) + "\" height=\"" + coordinate(BOTTOM - TOP) +
         "\" fill=\"none\" stroke=\"#444\"/>\n";
  const bool decades_only = std::log10(axes.y_high / axes.y_low) > 4.0;
  for (double decade = std::pow(10.0, std::floor(std::log10(axes.y_low))); decade <= axes.y_high * 1.0001;
       decade *= 10.0) {
    for (const double step : {1.0, 2.0, 5.0}) {
      const double value = step * decade;
      if (value < axes.y_low * 0.9999 || value > axes.y_high * 1.0001 || (decades_only && step != 1.0)) {
        continue;
      }
      const double y = axes.y(value);
      line_element(svg, LEFT, y, RIGHT, y, "stroke=\"#ddd\"");
      text_element(svg, LEFT - 8, y + 4, "end", "", time_text(value));
    }
  }
  for (int decades = 0; decades <= static_cast<int>(axes.x_max); ++decades) {
    const double x = axes.x(decades);
    line_element(svg, x, TOP, x, BOTTOM, "stroke=\"#ddd\"");
    text_element(svg, x, BOTTOM + 18, "middle", "", percentile_name(decades));
  }
  text_element(svg, (LEFT + RIGHT) / 2, BOTTOM + 40, "middle", "",
               "percentile of the timed steps (log scale: each mark has ten times fewer steps above it)");
  svg += "<text transform=\"translate(22 " + coordinate((TOP + BOTTOM) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">latency of one step (log scale)</text>\n";

  // The mean and the bound, across the plot; their values are in the legend.
  const std::string mean_style =
      std::string("stroke=\"") + MEAN_COLOUR + "\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\"";
  const std::string bound_style =
      std::string("stroke=\"") + BOUND_COLOUR + "\" stroke-width=\"1.5\" stroke-dasharray=\"7 4\"";
  line_element(svg, LEFT, axes.y(steps.mean_ns), RIGHT, axes.y(steps.mean_ns), mean_style);
  if (bound.count > 0) {
    line_element(svg, LEFT, axes.y(bound.mean_ns), RIGHT, axes.y(bound.mean_ns), bound_style);
  }

  // The curve: a step for every bucket that holds samples, at the bucket's
  // reported value, from the fraction below it to the fraction it reaches.
  std::string path;
  std::uint64_t below = 0;
  for (std::size_t bucket = LatencyHistogram::bucket_of(steps.min_ns);
       bucket < LatencyHistogram::BUCKET_COUNT && below < count; ++bucket) {
    const std::uint64_t in_bucket = histogram.count_in(bucket);
    if (in_bucket == 0) {
      continue;
    }
    const double value = static_cast<double>(std::min(LatencyHistogram::highest_in(bucket), steps.max_ns));
    const double y = axes.y(value);
    path += path.empty() ? "M" : " L";
    path += coordinate(axes.x(decades_at(below, count))) + " " + coordinate(y);
    below += in_bucket;
    path += " L" + coordinate(axes.x(decades_at(std::min(below, count - 1), count))) + " " + coordinate(y);
  }
  svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + CURVE_COLOUR + "\" stroke-width=\"2\"/>\n";

  // The reported percentiles and the maximum, marked and labelled.
  struct Mark {
    const char* name;
    double decades;
    std::uint64_t value;
  };
  const double last = decades_at(count - 1, count);
  const Mark marks[] = {
      {"p50", std::log10(2.0), steps.p50_ns},   {"p90", 1.0, steps.p90_ns},
      {"p99", 2.0, steps.p99_ns},               {"p99.9", 3.0, steps.p99_9_ns},
      {"p99.99", 4.0, steps.p99_99_ns},         {"max", last, steps.max_ns},
  };
  for (const Mark& mark : marks) {
    if (mark.decades > last + 1e-9) {
      continue;  // fewer steps than this percentile needs to be told apart from the max
    }
    const double x = axes.x(mark.decades);
    const double y = axes.y(static_cast<double>(mark.value));
    svg += "<circle cx=\"" + coordinate(x) + "\" cy=\"" + coordinate(y) + "\" r=\"3.5\" fill=\"" +
           CURVE_COLOUR + "\"/>\n";
    // The curve never falls, so the spaces above and to the left of a point
    // and below and to the right of it are free: the label goes above on the
    // left, or below on the right where the left has no room.
    const std::string label = std::string(mark.name) + " " + decimal(mark.value) + " ns";
    if (x - LEFT > 8.0 * static_cast<double>(label.size()) + 10.0) {
      text_element(svg, x - 6, y - 8, "end", HALO, label);
    } else {
      text_element(svg, x + 6, y + 17, "start", HALO, label);
    }
  }

  // Legend: one line of sample and text per curve.
  double legend_y = BOTTOM + 66;
  const auto legend = [&](const std::string& style, const std::string& text) {
    line_element(svg, LEFT, legend_y - 4, LEFT + 30, legend_y - 4, style);
    text_element(svg, LEFT + 38, legend_y, "start", "", text);
    legend_y += 20;
  };
  legend(std::string("stroke=\"") + CURVE_COLOUR + "\" stroke-width=\"2\"",
         "latency at or below which that share of the steps lies (from a histogram, within 0.78%)");
  legend(mean_style, "step mean: " + fixed(steps.mean_ns, 1) + " ns");
  if (bound.count > 0) {
    const std::optional<double> ratio = bound_ratio(steps, bound);
    legend(bound_style, "the step's 64 sine calls alone: " + fixed(bound.mean_ns, 1) + " ns (mean)" +
                            (ratio ? "; step mean / sine bound = " + fixed(*ratio, 3) : std::string()));
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace quendrix
