// The drawing of the SVG plots: the canvas and its plot area, the log axes
// of a latency curve (the x axis through 0%, 90%, 99%, 99.9%, ... at equal
// distances, log10 of 1 / (1 - q); the y axis log10 of the latency) and a
// linear axis, the curves' colours and dashes, text fitted to its room and
// escaped for XML, labels kept clear of each other, the title, the legend
// and the footer. Each plot (svg_profile_plot.cpp, svg_overlay_plot.cpp,
// svg_rounds_plot.cpp) is made of these.
#pragma once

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

#include "profile/output/writers.hpp"

namespace quendrix::svg {

// The canvas, and the plot area inside it, in pixels.
inline constexpr double WIDTH = 880.0;
inline constexpr double LEFT = 90.0;
inline constexpr double RIGHT = 840.0;
inline constexpr double TOP = 86.0;
inline constexpr double BOTTOM = 450.0;

// Half the height of a line of the plot's text: a label whose baseline is
// this far below a line is centred on it.
inline constexpr double TEXT_HALF_HEIGHT = 4.0;

// Below the x axis' title: the legend, one line per curve; below it the
// provenance in small type, wrapped into lines of about 135 characters; the
// canvas ends a margin below its last line.
inline constexpr double LEGEND_Y = BOTTOM + 66.0;
inline constexpr double LEGEND_LINE_HEIGHT = 20.0;
inline constexpr double FOOTER_GAP = 8.0;
inline constexpr double FOOTER_LINE_HEIGHT = 15.0;
inline constexpr double BOTTOM_MARGIN = 16.0;
inline constexpr std::string_view FOOTER_STYLE = R"(font-size="11" fill="#555")";

// The relative rounding error that the 1-2-5 series of the y axis forgives.
inline constexpr double SERIES_TOLERANCE = 1e-12;

// The curves' colours: Okabe and Ito's palette, which readers with the
// common colour vision deficiencies tell apart (without its yellow, too
// pale on white), each with a dash pattern of its own, so that the curves of
// an overlay differ in grey too. The first colour is a profile's own curve.
inline constexpr std::array<std::string_view, 7> CURVE_COLOURS = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                                  "#E69F00", "#56B4E9", "#000000"};
inline constexpr std::array<std::string_view, 7> CURVE_DASHES = {"",    "8 3",  "2 2", "8 3 2 3",
                                                                 "4 4", "12 4", "1 3"};

// A curve drawn under the others (PlotCurve::under): wide and pale.
inline constexpr std::string_view UNDER_WIDTH = "6";
inline constexpr std::string_view UNDER_OPACITY = R"( stroke-opacity="0.45")";
inline constexpr std::string_view CURVE_COLOUR = CURVE_COLOURS[0];
inline constexpr std::string_view MEAN_COLOUR = "#009E73";
inline constexpr std::string_view BOUND_COLOUR = "#D55E00";

// The deadline across a periodic plot.
inline constexpr std::string_view DEADLINE_COLOUR = "#000000";
inline constexpr std::string_view GRID_STYLE = R"(stroke="#ddd")";
inline constexpr std::string_view SUBTITLE_STYLE = R"(fill="#333")";

// A white outline under a label keeps it readable where it crosses a line.
inline constexpr std::string_view HALO = R"(stroke="white" stroke-width="4" paint-order="stroke")";

// The radius of a mark on a curve.
inline constexpr double MARK_RADIUS = 3.5;

// The panel zoomed on the body of an overlay's curves, above the log plot of
// their tails: the share of the steps from 0 to 99% and the latency, both
// linear, from the fastest curve's lowest value to the slowest one's p99.
inline constexpr double BODY_TOP = 110.0;
inline constexpr double BODY_BOTTOM = 370.0;
inline constexpr double BODY_SHARE = 0.99;
// The space from the panel's bottom to the log plot below it.
inline constexpr double BODY_GAP = 58.0;

// A coordinate with two decimals: enough for a screen, and short.
std::string coordinate(double value);

// The power of ten at or below `value`.
double decade_of(double value);

// The 1-2-5 series: the largest value <= `value` and the smallest >= it.
double series_floor(double value);

double series_ceil(double value);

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

// The axes for curves of at most `count` samples from `low_ns` to
// `high_ns`: x up to the last sample's decade; y, log10 of the latency, from
// half the lowest value (room for the labels below the body) to above the
// maximum's label, at least a factor 2 high, its ends on the 1-2-5 series.
Axes axes_for(double low_ns, double high_ns, std::uint64_t count);

// log10 of 1 / (1 - q) for the fraction `below` / `count`; the last sample
// sits at log10(count), where the fraction before it ends.
double decades_at(std::uint64_t below, std::uint64_t count);

// Appends every piece to `svg`. (Building the elements by appending, not
// with "literal" + std::string, also keeps GCC 12 from a false -Wrestrict.)
void append(std::string& svg, std::initializer_list<std::string_view> pieces);

// A line's style: its colour, its width, and its dash pattern if it has one.
std::string stroke(std::string_view colour, std::string_view width, std::string_view dashes = {});

// Text as XML takes it: XML's reserved characters (&, <, >, ") as
// entities, and what XML forbids in a document or a terminal would obey
// (control bytes, bytes that are not UTF-8, the non-characters U+FFFE and
// U+FFFF) written as escaped() writes them, \x1b for an ESC.
std::string xml_text(std::string_view text);

void text_element(std::string& svg, double x, double y, std::string_view anchor, std::string_view style,
                  std::string_view text);

// The advance widths of DejaVu Sans, the plots' first font, in thousandths
// of the font's size: the printable ASCII characters from the space on.
// Other fonts of the list are narrower, so a box from these holds the text
// in any of them; a character beyond ASCII counts as a whole em.
inline constexpr std::array<std::uint16_t, 95> ADVANCES = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};

// Above and below a line of text, in ems: the font's ascent and descent,
// the box a browser gives the text.
inline constexpr double ASCENT = 0.93;
inline constexpr double DESCENT = 0.24;
inline constexpr double LABEL_SIZE = 13.0;

// The width of `text` in pixels at `size`.
double text_width(std::string_view text, double size);

// The first byte of the character at or before `at` in `text`: where a
// UTF-8 string can be cut.
std::size_t character_start(std::string_view text, std::size_t at);

// `word` cut to about `keep` bytes around an ellipsis in its middle: a third
// of them from its start, the rest from its end, where a file's name or a
// program's ends.
std::string cut_in_the_middle(std::string_view word, std::size_t keep);

// `text` made to fit `room` pixels at `size`: while it is too wide, its
// longest word (a path or a command, which a long folder makes long) is cut
// in the middle, keeping the start and the end that tell such names apart,
// down to MIN_KEPT bytes of each word. A text that fits is returned as it
// is; one whose words are all short may still be too wide.
std::string fitted(std::string_view text, double size, double room);

// A text element fitted to `room` pixels at `size` (fitted): where it had to
// be shortened, the whole text goes with it as its tooltip.
void fitted_text_element(std::string& svg, double x, double y, std::string_view anchor,
                         std::string_view style, std::string_view text, double size, double room);

// A rectangle of the canvas.
struct Box {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  [[nodiscard]] bool overlaps(const Box& other, double margin) const {
    return left < other.right + margin && other.left < right + margin && top < other.bottom + margin &&
           other.top < bottom + margin;
  }
  [[nodiscard]] bool inside(const Box& other, double margin) const {
    return left >= other.left + margin && right <= other.right - margin && top >= other.top + margin &&
           bottom <= other.bottom - margin;
  }
};

// The box of `text` with its baseline at `y`, anchored at `x` ("start",
// "middle" or "end"), at `size`.
Box text_box(double x, double y, std::string_view anchor, std::string_view text, double size = LABEL_SIZE);

// What a plot has placed where a label must not go: the labels placed so
// far and the points marked.
class Occupied {
 public:
  void add(const Box& box) { boxes_.push_back(box); }
  [[nodiscard]] bool free(const Box& box, double margin) const {
    return std::none_of(boxes_.begin(), boxes_.end(),
                        [&](const Box& taken) { return box.overlaps(taken, margin); });
  }

 private:
  std::vector<Box> boxes_;
};

void line_element(std::string& svg, double x1, double y1, double x2, double y2, std::string_view style);

std::string percentile_name(int decades);

// The room of a line across the canvas, and of a legend's text after its
// sample of the line.
inline constexpr double LINE_ROOM = WIDTH - 20.0;
inline constexpr double LEGEND_TEXT_X = LEFT + 38.0;
inline constexpr double LEGEND_ROOM = WIDTH - 10.0 - LEGEND_TEXT_X;
inline constexpr double FOOTER_SIZE = 11.0;
inline constexpr double FOOTER_ROOM = WIDTH - 10.0 - LEFT;

// Bold type is wider than the advances above: by at most this factor.
inline constexpr double BOLD_WIDTH = 1.12;
inline constexpr double TITLE_SIZE = 18.0;

// A line under the title: in smaller type where the plot's size would not
// hold it (a plan naming long paths), down to 8 pixels, and cut in the
// middle of its long words where even that does not.
void add_subtitle_line(std::string& svg, double y, std::string_view text);

// The lines of a plot's title: each of `sentences` on a line of its own,
// or on two where it is too wide for one (a verdict naming long paths),
// broken at the space that leaves the wider line least wide; a line still
// too wide has its long words cut in the middle when it is drawn.
inline constexpr double TITLE_LINE_HEIGHT = 22.0;
std::vector<std::string> title_lines(const std::vector<std::string>& sentences);

// How much lower everything under the title lies than under a title of one
// line.
double title_drop(const std::vector<std::string>& sentences);

// The document's start for a canvas `height` high below a title of one
// line (the canvas grows by title_drop), a white background, the title's
// lines, the subtitle and the caption; then a group, lowered by the
// title's drop, that holds the rest and that end_plot closes.
void add_title(std::string& svg, double height, const std::vector<std::string>& title,
               std::string_view subtitle, std::string_view caption);
void add_title(std::string& svg, double height, std::string_view title, std::string_view subtitle,
               std::string_view caption);

// The end of a document begun by add_title.
void end_plot(std::string& svg);

// `parts` joined with "; " into lines of about 135 characters; a part too
// long for a line of its own (a sentence naming long paths) broken at its
// spaces.
std::vector<std::string> wrapped(const std::vector<std::string>& parts);

// The canvas' height for `legend_lines` lines of legend and `footer_lines`
// of footer.
double canvas_height(std::size_t legend_lines, std::size_t footer_lines);

// From `top` down: a sample of each line's style and its text, one a line;
// then the footer's lines below it. Each text is fitted to the canvas, so
// that long names are cut in their middle, whole in a tooltip.
void add_legend_lines(std::string& svg, double top,
                      const std::vector<std::pair<std::string, std::string>>& legend,
                      const std::vector<std::string>& footer);

// The legend: a sample of each line's style and its text, one a line; then
// the footer's lines below it. The legend ends where canvas_height expects.
void add_legend_and_footer(std::string& svg, const std::vector<std::pair<std::string, std::string>>& legend,
                           const std::vector<std::string>& footer);

// The grid lines of the y axis and their labels: the 1-2-5 series, or only
// the powers of ten on an axis of more than four decades. A value within
// 0.01% of an end of the axis is still on it.
void add_y_grid(std::string& svg, const Axes& axes);

// The frame and the grid (whole decades on x) with the axes' labels and titles.
void add_frame_and_grid(std::string& svg, const Axes& axes);

// A curve: a step for every point, at the point's value, from the fraction
// of the samples below it to the fraction it reaches.
void add_curve(std::string& svg, const std::vector<CurvePoint>& points, const Axes& axes,
               std::string_view style);

// The style of an overlay's curve: the colour of its place `index`, and the
// dashes of its place `drawn` among the curves not drawn under the others
// (so the first of those is solid; past the palette's end the colours come
// round again with the next dashes), or wide and pale when it goes under.
std::string curve_style(std::size_t index, std::size_t drawn, bool under);

// The ends and ticks of a linear axis from `low` to `high`: about five ticks
// of the 1-2-5 series, the ends on ticks.
struct LinearAxis {
  double low = 0.0;
  double high = 1.0;
  double step = 1.0;
};

LinearAxis linear_axis(double low, double high);

// The decimals that tell the ticks of `step` apart.
int tick_decimals(double step);

}  // namespace quendrix::svg
