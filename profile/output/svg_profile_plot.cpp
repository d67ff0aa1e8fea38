// The SVG plots of the profile: the per-step latency against its
// percentile, both on log axes, as latency tools plot a tail. The x axis
// runs through 0%, 90%, 99%, 99.9%, ... at equal distances (log10 of
// 1 / (1 - q)), so the rare slow steps get as much room as the common ones;
// the y axis is log10 of the latency. A profile's plot has one curve, its
// reported percentiles marked, and the step mean and the sine bound drawn
// across it; an overlay has one curve per result, each in its colour.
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

// Where a label may go beside its point, tried in this order, each step a
// line further from it: the curve never falls, so the spaces above and to
// the left of a point and below and to the right of it are free of it;
// above on the right and below on the left come after.
struct LabelPlace {
  double dx;
  double dy;  // of the baseline
  double step_dy;
  std::string_view anchor;
};
// The first step leaves a label's box LABEL_MARGIN from its own point.
constexpr std::array<LabelPlace, 4> LABEL_PLACES = {{{-7.0, -10.0, -14.0, "end"},
                                                     {7.0, 20.0, 14.0, "start"},
                                                     {7.0, -10.0, -14.0, "start"},
                                                     {-7.0, 20.0, 14.0, "end"}}};
constexpr int LABEL_STEPS = 24;
// The room kept free around a label, and between a label and the frame.
constexpr double LABEL_MARGIN = 3.0;
constexpr double FRAME_MARGIN = 2.0;
constexpr double MARK_COLUMN = 18.0;

// A place for `label` of the point at (x, y) inside `area`, clear of what is
// `occupied`: the first of LABEL_PLACES, at the fewest steps from the point,
// that is free; the nearest place inside the area if none is.
std::pair<double, double> label_position(const std::string& label, double x, double y, const Box& area,
                                         const Occupied& occupied, std::string_view& anchor) {
  for (int step = 0; step < LABEL_STEPS; ++step) {
    for (const LabelPlace& place : LABEL_PLACES) {
      const double lx = x + place.dx;
      const double ly = y + place.dy + place.step_dy * step;
      const Box box = text_box(lx, ly, place.anchor, label);
      if (box.inside(area, FRAME_MARGIN) && occupied.free(box, LABEL_MARGIN)) {
        anchor = place.anchor;
        return {lx, ly};
      }
    }
  }
  // Nowhere free: inside the area, above the point.
  const double width = text_width(label, LABEL_SIZE);
  anchor = "start";
  return {std::clamp(x - width / 2, area.left + FRAME_MARGIN, area.right - FRAME_MARGIN - width),
          std::clamp(y - 10.0, area.top + FRAME_MARGIN + ASCENT * LABEL_SIZE,
                     area.bottom - FRAME_MARGIN - DESCENT * LABEL_SIZE)};
}

// The reported percentiles and the maximum, marked and labelled, each label
// beside its point, inside the frame and clear of the other labels and
// points.
void add_marks(std::string& svg, const LatencySummary& steps, const Axes& axes) {
  struct Mark {
    std::string_view name;
    double decades;
    std::uint64_t value;
  };
  const double last = decades_at(steps.count - 1, steps.count);
  std::vector<Mark> marks;
  for (std::size_t i = 0; i < PERCENTILES.size(); ++i) {
    const double above = static_cast<double>(P100 - PERCENTILES[i].ppm) / static_cast<double>(P100);
    marks.push_back({PERCENTILES[i].label, -std::log10(above), steps.percentiles_ns[i]});
  }
  marks.push_back({"max", last, steps.max_ns});
  // A mark further right than the last sample cannot be told apart from
  // the maximum: there are fewer steps than this percentile needs.
  std::erase_if(marks, [last](const Mark& mark) { return mark.decades > last + 1e-9; });
  Occupied occupied;
  for (const Mark& mark : marks) {
    const double x = axes.x(mark.decades);
    const double y = axes.y(static_cast<double>(mark.value));
    append(svg, {R"(<circle cx=")", coordinate(x), R"(" cy=")", coordinate(y), R"(" r=")",
                 coordinate(MARK_RADIUS), R"(" fill=")", CURVE_COLOUR, "\"/>\n"});
    // A label right above or below another point would read as its label:
    // each point keeps a column clear, which its own label, beside it,
    // never enters.
    occupied.add({x - MARK_RADIUS, y - MARK_COLUMN, x + MARK_RADIUS, y + MARK_COLUMN});
  }
  const Box area{LEFT, TOP, RIGHT, BOTTOM};
  for (const Mark& mark : marks) {
    const double x = axes.x(mark.decades);
    const double y = axes.y(static_cast<double>(mark.value));
    const std::string label = std::string(mark.name) + " " + decimal(mark.value) + " ns";
    std::string_view anchor;
    const auto [lx, ly] = label_position(label, x, y, area, occupied, anchor);
    occupied.add(text_box(lx, ly, anchor, label));
    text_element(svg, lx, ly, anchor, HALO, label);
  }
}

}  // namespace

std::vector<std::string> provenance_parts(const Provenance& provenance) {
  std::vector<std::string> parts;
  parts.reserve(PROVENANCE_FIELDS.size());
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    parts.push_back(std::string(field.label) + ": " + provenance.*field.value);
  }
  return parts;
}

namespace {

// The provenance, the real-time setup and the clock as "label: value"
// parts, for the plot's footer; the fields that have no value are left out.
std::vector<std::string> footer_parts(const ProfileSummary& summary) {
  std::vector<std::string> parts = provenance_parts(summary.setup.provenance);
  for (const Section& section : summary_sections(summary)) {
    if (section.key != "realtime" && section.key != "clock") {
      continue;
    }
    // The clock's labels ("moves in steps of") need its name before them.
    const std::string prefix = section.key == "clock" ? "clock, " : "";
    for (const Field& field : section.fields) {
      if (!std::holds_alternative<std::monostate>(field.value)) {
        parts.push_back(prefix + std::string(field.label) + ": " + display_text(field));
      }
    }
  }
  return parts;
}

// The CPUs of the loops, as a list: "10, 11, 12".
std::string cpus_text(const std::vector<CpuSummary>& cpus) {
  std::string text;
  for (const CpuSummary& cpu : cpus) {
    text += text.empty() ? "" : ", ";
    text += decimal(cpu.cpu);
  }
  return text;
}

// A periodic profile: one curve for each of the three times of a step, all
// loops together, the deadline across them; with one loop per CPU each
// CPU's response curve too.
std::string periodic_plot(const ProfileSummary& summary) {
  const auto label = [](std::string_view name, const LatencySummary& figures) {
    return std::string(name) + ": p50 " + decimal(figures.at(P50)) + " ns, p99 " + decimal(figures.at(P99)) +
           " ns, max " + decimal(figures.max_ns) + " ns";
  };
  const Provenance& provenance = summary.setup.provenance;
  const DeadlineSummary& deadline = summary.deadline;
  const std::string subtitle =
      counted(summary.steps.count, "step", "steps") + " released every " +
      duration_text(summary.options.period_ns.value_or(0)) + "; deadline " +
      duration_text(deadline.deadline_ns) +
      (!deadline.held   ? std::string(" not judged")
       : *deadline.held ? std::string(" held")
       : deadline.counts.skipped_releases == 0
           ? " missed by " + decimal(deadline.counts.misses) + " (" + fixed(deadline.miss_rate_percent, 3) +
                 "%)"
           : " missed in " + decimal(deadline.missed_periods) + " of " + decimal(deadline.periods) +
                 " periods (" + fixed(deadline.missed_period_percent, 3) + "%)") +
      "; " + provenance.build_type + " build, " + provenance.compiler + "; " +
      (!summary.cpus.empty()      ? "one loop per CPU: " + cpus_text(summary.cpus)
       : summary.setup.pinned_cpu ? "pinned to CPU " + decimal(*summary.setup.pinned_cpu)
                                  : std::string("not pinned to a CPU"));
  // The wake-up under the response, which lies just above it (wake-up +
  // compute), drawn solid; the compute time far below.
  std::vector<PlotCurve> curves = {
      {label("wake-up (release to the step's first reading)", summary.wakeup), summary.wakeup_curve, true},
      {label("response (release to the step's end)", summary.response), summary.response_curve},
      {label("compute (the step between its two readings)", summary.steps), summary.curve}};
  for (const CpuSummary& cpu : summary.cpus) {
    for (const Distribution& distribution : cpu.distributions) {
      if (distribution.key == "response") {
        curves.push_back(
            {label("response on CPU " + decimal(cpu.cpu), distribution.figures), distribution.curve});
      }
    }
  }
  return svg_overlay(summary.cpus.empty()
                         ? "Wake-up, compute and response time of the periodic steps, by percentile"
                         : "Wake-up, compute and response time of the periodic steps on " +
                               decimal(summary.cpus.size()) + " CPUs, by percentile",
                     subtitle, curves, footer_parts(summary),
                     PlotLevel{deadline.deadline_ns, "deadline: " + duration_text(deadline.deadline_ns)});
}

}  // namespace

std::string svg_plot(const ProfileSummary& summary) {
  if (summary.periodic) {
    return periodic_plot(summary);
  }
  const LatencySummary& steps = summary.steps;
  const LatencySummary& bound = summary.bound;
  const RunOptions& options = summary.options;
  const Provenance& provenance = summary.setup.provenance;
  const std::vector<std::string> footer = wrapped(footer_parts(summary));
  const bool with_bound = bound.count > 0;

  const std::string subtitle =
      counted(steps.count, "timed step", "timed steps") + " in " +
      counted(options.repetitions, "run", "runs") + " of " + decimal(options.iterations) + " (after " +
      counted(options.warmup, "warm-up step", "warm-up steps") + " each); " + provenance.build_type +
      " build, " + provenance.compiler + "; " +
      (!summary.cpus.empty()      ? "one loop per CPU: " + cpus_text(summary.cpus)
       : summary.setup.pinned_cpu ? "pinned to CPU " + decimal(*summary.setup.pinned_cpu)
                                  : std::string("not pinned to a CPU"));
  const std::string caption =
      "quendrix-profile " + provenance.version + "; every step includes one clock reading (" +
      decimal(summary.clock.at(P50)) + " ns)" +
      (summary.clock_granularity_ns
           ? "; the clock moves in steps of " + decimal(*summary.clock_granularity_ns) + " ns"
           : std::string());

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (steps.count == 0) {
    add_title(svg, canvas_height(0, footer.size()), "Per-step latency of the control loop, by percentile",
              subtitle, caption);
    text_element(svg, WIDTH / 2, (TOP + BOTTOM) / 2, "middle", "", "no timed steps");
    add_legend_and_footer(svg, {}, footer);
    end_plot(svg);
    return svg;
  }

  // The mean, the bound and the curve, with their legend.
  const std::string curve_style = stroke(CURVE_COLOUR, "2");
  const std::string mean_style = stroke(MEAN_COLOUR, "1.5", "2 3");
  const std::string bound_style = stroke(BOUND_COLOUR, "1.5", "7 4");
  std::vector<std::pair<std::string, std::string>> legend = {
      {curve_style,
       "latency at or below which that share of the steps lies (from a histogram, within 0.78%)"},
      {mean_style, "step mean: " + fixed(steps.mean_ns, 1) + " ns"}};
  if (with_bound) {
    const std::optional<double>& ratio = summary.step_to_bound_ratio;
    legend.emplace_back(bound_style,
                        "the step's 64 sine calls alone: " + fixed(bound.mean_ns, 1) + " ns (mean)" +
                            (ratio ? "; step mean / sine bound = " + fixed(*ratio, 3) : std::string()));
  }
  add_title(svg, canvas_height(legend.size(), footer.size()),
            "Per-step latency of the control loop, by percentile", subtitle, caption);

  auto low = static_cast<double>(steps.min_ns);
  if (with_bound && bound.mean_ns >= 1.0) {
    low = std::min(low, bound.mean_ns);
  }
  const Axes axes = axes_for(low, static_cast<double>(steps.max_ns), steps.count);
  add_frame_and_grid(svg, axes);
  line_element(svg, LEFT, axes.y(steps.mean_ns), RIGHT, axes.y(steps.mean_ns), mean_style);
  if (with_bound) {
    line_element(svg, LEFT, axes.y(bound.mean_ns), RIGHT, axes.y(bound.mean_ns), bound_style);
  }
  add_curve(svg, summary.curve, axes, curve_style);
  add_marks(svg, steps, axes);
  add_legend_and_footer(svg, legend, footer);
  end_plot(svg);
  return svg;
}

}  // namespace quendrix
