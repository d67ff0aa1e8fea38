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

#include "profile/output/writers.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

// The canvas, and the plot area inside it, in pixels.
constexpr double WIDTH = 880.0;
constexpr double LEFT = 90.0;
constexpr double RIGHT = 840.0;
constexpr double TOP = 86.0;
constexpr double BOTTOM = 450.0;

// Half the height of a line of the plot's text: a label whose baseline is
// this far below a line is centred on it.
constexpr double TEXT_HALF_HEIGHT = 4.0;

// Below the x axis' title: the legend, one line per curve; below it the
// provenance in small type, wrapped into lines of about 135 characters; the
// canvas ends a margin below its last line.
constexpr double LEGEND_Y = BOTTOM + 66.0;
constexpr double LEGEND_LINE_HEIGHT = 20.0;
constexpr double FOOTER_GAP = 8.0;
constexpr double FOOTER_LINE_HEIGHT = 15.0;
constexpr double BOTTOM_MARGIN = 16.0;
constexpr std::string_view FOOTER_STYLE = R"(font-size="11" fill="#555")";

// The relative rounding error that the 1-2-5 series of the y axis forgives.
constexpr double SERIES_TOLERANCE = 1e-12;

// The curves' colours: Okabe and Ito's palette, which readers with the
// common colour vision deficiencies tell apart (without its yellow, too
// pale on white), each with a dash pattern of its own, so that the curves of
// an overlay differ in grey too. The first colour is a profile's own curve.
constexpr std::array<std::string_view, 7> CURVE_COLOURS = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                           "#E69F00", "#56B4E9", "#000000"};
constexpr std::array<std::string_view, 7> CURVE_DASHES = {"", "8 3", "2 2", "8 3 2 3", "4 4", "12 4", "1 3"};
// A curve drawn under the others (PlotCurve::under): wide and pale.
constexpr std::string_view UNDER_WIDTH = "6";
constexpr std::string_view UNDER_OPACITY = R"( stroke-opacity="0.45")";
constexpr std::string_view CURVE_COLOUR = CURVE_COLOURS[0];
constexpr std::string_view MEAN_COLOUR = "#009E73";
constexpr std::string_view BOUND_COLOUR = "#D55E00";
// The deadline across a periodic plot.
constexpr std::string_view DEADLINE_COLOUR = "#000000";
constexpr std::string_view GRID_STYLE = R"(stroke="#ddd")";
constexpr std::string_view SUBTITLE_STYLE = R"(fill="#333")";
// A white outline under a label keeps it readable where it crosses a line.
constexpr std::string_view HALO = R"(stroke="white" stroke-width="4" paint-order="stroke")";

// A coordinate with two decimals: enough for a screen, and short.
std::string coordinate(double value) { return fixed(value, 2); }

// The power of ten at or below `value`.
double decade_of(double value) { return std::pow(10.0, std::floor(std::log10(value))); }

// The 1-2-5 series: the largest value <= `value` and the smallest >= it.
double series_floor(double value) {
  const double decade = decade_of(value);
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * decade <= value * (1.0 + SERIES_TOLERANCE)) {
      return step * decade;
    }
  }
  return decade;
}

double series_ceil(double value) {
  const double decade = decade_of(value);
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * decade >= value * (1.0 - SERIES_TOLERANCE)) {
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

// The axes for curves of at most `count` samples from `low_ns` to
// `high_ns`: x up to the last sample's decade; y, log10 of the latency, from
// half the lowest value (room for the labels below the body) to above the
// maximum's label, at least a factor 2 high, its ends on the 1-2-5 series.
Axes axes_for(double low_ns, double high_ns, std::uint64_t count) {
  const double low = std::max(low_ns, 1.0);
  const double high = std::max(high_ns, low * 2.0);
  return {std::max(1.0, std::ceil(std::log10(static_cast<double>(std::max<std::uint64_t>(count, 1))))),
          series_floor(low / 2.0), series_ceil(high * 1.6)};
}

// log10 of 1 / (1 - q) for the fraction `below` / `count`; the last sample
// sits at log10(count), where the fraction before it ends.
double decades_at(std::uint64_t below, std::uint64_t count) {
  const std::uint64_t above = count - below;
  return std::log10(static_cast<double>(count) / static_cast<double>(std::max<std::uint64_t>(above, 1)));
}

// Appends every piece to `svg`. (Building the elements by appending, not
// with "literal" + std::string, also keeps GCC 12 from a false -Wrestrict.)
void append(std::string& svg, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    svg += piece;
  }
}

// A line's style: its colour, its width, and its dash pattern if it has one.
std::string stroke(std::string_view colour, std::string_view width, std::string_view dashes = {}) {
  std::string style;
  append(style, {R"(stroke=")", colour, R"(" stroke-width=")", width, "\""});
  if (!dashes.empty()) {
    append(style, {R"( stroke-dasharray=")", dashes, "\""});
  }
  return style;
}

// Text as XML takes it: XML's reserved characters (&, <, >, ") as
// entities, and what XML forbids in a document or a terminal would obey
// (control bytes, bytes that are not UTF-8, the non-characters U+FFFE and
// U+FFFF) written as escaped() writes them, \x1b for an ESC.
std::string xml_text(std::string_view text) {
  std::string result;
  for (const char c : escaped(text)) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      default:
        result += c;
    }
  }
  // U+FFFE and U+FFFF are UTF-8 (EF BF BE, EF BF BF), but no XML character.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 2> NON_CHARACTERS = {{
      {"\xEF\xBF\xBE", R"(\xef\xbf\xbe)"},
      {"\xEF\xBF\xBF", R"(\xef\xbf\xbf)"},
  }};
  for (const auto& [bytes, shown] : NON_CHARACTERS) {
    for (std::size_t at = result.find(bytes); at != std::string::npos;
         at = result.find(bytes, at + shown.size())) {
      result.replace(at, bytes.size(), shown);
    }
  }
  return result;
}

void text_element(std::string& svg, double x, double y, std::string_view anchor, std::string_view style,
                  std::string_view text) {
  append(svg, {"<text x=\"", coordinate(x), "\" y=\"", coordinate(y), "\" text-anchor=\"", anchor, "\""});
  if (!style.empty()) {
    append(svg, {" ", style});
  }
  append(svg, {">", xml_text(text), "</text>\n"});
}

// The advance widths of DejaVu Sans, the plots' first font, in thousandths
// of the font's size: the printable ASCII characters from the space on.
// Other fonts of the list are narrower, so a box from these holds the text
// in any of them; a character beyond ASCII counts as a whole em.
constexpr std::array<std::uint16_t, 95> ADVANCES = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};
// Above and below a line of text, in ems: the font's ascent and descent,
// the box a browser gives the text.
constexpr double ASCENT = 0.93;
constexpr double DESCENT = 0.24;
constexpr double LABEL_SIZE = 13.0;

// The width of `text` in pixels at `size`.
double text_width(std::string_view text, double size) {
  double ems = 0.0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      ems += ADVANCES[byte - 0x20] / 1000.0;
    } else if ((byte & 0xC0U) != 0x80U) {  // the first byte of a character
      ems += 1.0;
    }
  }
  return ems * size;
}

// The first byte of the character at or before `at` in `text`: where a
// UTF-8 string can be cut.
std::size_t character_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) {
    --at;
  }
  return at;
}

// `word` cut to about `keep` bytes around an ellipsis in its middle: a third
// of them from its start, the rest from its end, where a file's name or a
// program's ends.
std::string cut_in_the_middle(std::string_view word, std::size_t keep) {
  const std::size_t head = character_start(word, keep / 3);
  const std::size_t tail = character_start(word, word.size() - (keep - keep / 3));
  return std::string(word.substr(0, head)) + "\u2026" + std::string(word.substr(tail));
}

// `text` made to fit `room` pixels at `size`: while it is too wide, its
// longest word (a path or a command, which a long folder makes long) is cut
// in the middle, keeping the start and the end that tell such names apart,
// down to MIN_KEPT bytes of each word. A text that fits is returned as it
// is; one whose words are all short may still be too wide.
std::string fitted(std::string_view text, double size, double room) {
  constexpr std::size_t MIN_KEPT = 18;
  struct Word {
    std::string_view whole;
    std::size_t kept;
  };
  std::vector<Word> words;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back({text.substr(at, end - at), end - at});
    at = end + 1;
  }
  const auto joined = [&words] {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Word& word = words[i];
      line += i == 0 ? "" : " ";
      line +=
          word.kept == word.whole.size() ? std::string(word.whole) : cut_in_the_middle(word.whole, word.kept);
    }
    return line;
  };
  std::string result(text);
  while (text_width(result, size) > room) {
    Word* longest = nullptr;
    for (Word& word : words) {
      if (word.kept > MIN_KEPT && (longest == nullptr || word.kept > longest->kept)) {
        longest = &word;
      }
    }
    if (longest == nullptr) {
      break;
    }
    // The most of it that fits, or MIN_KEPT if none does.
    std::size_t low = MIN_KEPT;
    std::size_t high = longest->kept - 1;
    while (low < high) {
      longest->kept = low + (high - low + 1) / 2;
      if (text_width(joined(), size) <= room) {
        low = longest->kept;
      } else {
        high = longest->kept - 1;
      }
    }
    longest->kept = low;
    result = joined();
  }
  return result;
}

// A text element fitted to `room` pixels at `size` (fitted): where it had to
// be shortened, the whole text goes with it as its tooltip.
void fitted_text_element(std::string& svg, double x, double y, std::string_view anchor,
                         std::string_view style, std::string_view text, double size, double room) {
  const std::string shown = fitted(text, size, room);
  if (shown == text) {
    text_element(svg, x, y, anchor, style, text);
    return;
  }
  append(svg, {"<text x=\"", coordinate(x), "\" y=\"", coordinate(y), "\" text-anchor=\"", anchor, "\""});
  if (!style.empty()) {
    append(svg, {" ", style});
  }
  append(svg, {"><title>", xml_text(text), "</title>", xml_text(shown), "</text>\n"});
}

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
Box text_box(double x, double y, std::string_view anchor, std::string_view text, double size = LABEL_SIZE) {
  const double width = text_width(text, size);
  const double left = anchor == "end" ? x - width : anchor == "middle" ? x - width / 2 : x;
  return {left, y - ASCENT * size, left + width, y + DESCENT * size};
}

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

void line_element(std::string& svg, double x1, double y1, double x2, double y2, std::string_view style) {
  append(svg, {"<line x1=\"", coordinate(x1), "\" y1=\"", coordinate(y1), "\" x2=\"", coordinate(x2),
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

// The room of a line across the canvas, and of a legend's text after its
// sample of the line.
constexpr double LINE_ROOM = WIDTH - 20.0;
constexpr double LEGEND_TEXT_X = LEFT + 38.0;
constexpr double LEGEND_ROOM = WIDTH - 10.0 - LEGEND_TEXT_X;
constexpr double FOOTER_SIZE = 11.0;
constexpr double FOOTER_ROOM = WIDTH - 10.0 - LEFT;
// Bold type is wider than the advances above: by at most this factor.
constexpr double BOLD_WIDTH = 1.12;
constexpr double TITLE_SIZE = 18.0;

// A line under the title: in smaller type where the plot's size would not
// hold it (a plan naming long paths), down to 8 pixels, and cut in the
// middle of its long words where even that does not.
void add_subtitle_line(std::string& svg, double y, std::string_view text) {
  const double width = text_width(text, LABEL_SIZE);
  if (width <= LINE_ROOM) {
    text_element(svg, WIDTH / 2, y, "middle", SUBTITLE_STYLE, text);
    return;
  }
  const double size = std::max(8.0, std::floor(LABEL_SIZE * LINE_ROOM / width * 10.0) / 10.0);
  fitted_text_element(svg, WIDTH / 2, y, "middle",
                      std::string(SUBTITLE_STYLE) + R"( font-size=")" + fixed(size, 1) + "\"", text, size,
                      LINE_ROOM);
}

// The document's start for a canvas `height` high, a white background and
// the three lines of the title.
void add_title(std::string& svg, double height, std::string_view title, std::string_view subtitle,
               std::string_view caption) {
  append(svg, {R"(<svg xmlns="http://www.w3.org/2000/svg" width=")", fixed(WIDTH, 0), R"(" height=")",
               fixed(height, 0), R"(" viewBox="0 0 )", fixed(WIDTH, 0), " ", fixed(height, 0),
               R"(" font-family="DejaVu Sans, Arial, Helvetica, sans-serif" font-size="13">)", "\n"});
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  fitted_text_element(svg, WIDTH / 2, 28.0, "middle", R"(font-size="18" font-weight="bold")", title,
                      TITLE_SIZE * BOLD_WIDTH, LINE_ROOM);
  add_subtitle_line(svg, 50.0, subtitle);
  add_subtitle_line(svg, 68.0, caption);
}

// `parts` joined with "; " into lines of about 135 characters; a part too
// long for a line of its own (a sentence naming long paths) broken at its
// spaces.
std::vector<std::string> wrapped(const std::vector<std::string>& parts) {
  constexpr std::size_t LINE = 135;
  std::vector<std::string> lines;
  for (const std::string& part : parts) {
    if (!lines.empty() && lines.back().size() + 2 + part.size() <= LINE) {
      lines.back() += "; " + part;
      continue;
    }
    std::string_view rest = part;
    while (rest.size() > LINE) {
      const std::size_t space = rest.rfind(' ', LINE);
      if (space == std::string_view::npos || space == 0) {
        break;
      }
      lines.emplace_back(rest.substr(0, space));
      rest.remove_prefix(space + 1);
    }
    lines.emplace_back(rest);
  }
  return lines;
}

// The canvas' height for `legend_lines` lines of legend and `footer_lines`
// of footer.
double canvas_height(std::size_t legend_lines, std::size_t footer_lines) {
  return LEGEND_Y + LEGEND_LINE_HEIGHT * static_cast<double>(legend_lines) + FOOTER_GAP +
         FOOTER_LINE_HEIGHT * static_cast<double>(footer_lines) + BOTTOM_MARGIN;
}

// From `top` down: a sample of each line's style and its text, one a line;
// then the footer's lines below it. Each text is fitted to the canvas, so
// that long names are cut in their middle, whole in a tooltip.
void add_legend_lines(std::string& svg, double top,
                      const std::vector<std::pair<std::string, std::string>>& legend,
                      const std::vector<std::string>& footer) {
  double y = top;
  for (const auto& [style, text] : legend) {
    line_element(svg, LEFT, y - TEXT_HALF_HEIGHT, LEFT + 30.0, y - TEXT_HALF_HEIGHT, style);
    fitted_text_element(svg, LEGEND_TEXT_X, y, "start", "", text, LABEL_SIZE, LEGEND_ROOM);
    y += LEGEND_LINE_HEIGHT;
  }
  y += FOOTER_GAP - LEGEND_LINE_HEIGHT + FOOTER_LINE_HEIGHT;
  for (const std::string& line : footer) {
    fitted_text_element(svg, LEFT, y, "start", FOOTER_STYLE, line, FOOTER_SIZE, FOOTER_ROOM);
    y += FOOTER_LINE_HEIGHT;
  }
}

// The legend: a sample of each line's style and its text, one a line; then
// the footer's lines below it. The legend ends where canvas_height expects.
void add_legend_and_footer(std::string& svg, const std::vector<std::pair<std::string, std::string>>& legend,
                           const std::vector<std::string>& footer) {
  add_legend_lines(svg, LEGEND_Y, legend, footer);
}

// The grid lines of the y axis and their labels: the 1-2-5 series, or only
// the powers of ten on an axis of more than four decades. A value within
// 0.01% of an end of the axis is still on it.
void add_y_grid(std::string& svg, const Axes& axes) {
  const bool decades_only = std::log10(axes.y_high / axes.y_low) > 4.0;
  const double lowest = axes.y_low * 0.9999;
  const double highest = axes.y_high * 1.0001;
  for (int exponent = static_cast<int>(std::floor(std::log10(axes.y_low)));
       std::pow(10.0, exponent) <= highest; ++exponent) {
    const double decade = std::pow(10.0, exponent);
    for (const double step : {1.0, 2.0, 5.0}) {
      const double value = step * decade;
      if (value < lowest || value > highest || (decades_only && step != 1.0)) {
        continue;
      }
      const double y = axes.y(value);
      line_element(svg, LEFT, y, RIGHT, y, GRID_STYLE);
      text_element(svg, LEFT - 8.0, y + TEXT_HALF_HEIGHT, "end", "", time_text(value));
    }
  }
}

// The frame and the grid (whole decades on x) with the axes' labels and titles.
void add_frame_and_grid(std::string& svg, const Axes& axes) {
  append(svg, {R"(<rect x=")", coordinate(LEFT), R"(" y=")", coordinate(TOP), R"(" width=")",
               coordinate(RIGHT - LEFT), R"(" height=")", coordinate(BOTTOM - TOP),
               R"(" fill="none" stroke="#444"/>)", "\n"});
  add_y_grid(svg, axes);
  for (int decades = 0; decades <= static_cast<int>(axes.x_max); ++decades) {
    const double x = axes.x(decades);
    line_element(svg, x, TOP, x, BOTTOM, GRID_STYLE);
    // Far enough below for the label of a grid line at the bottom edge.
    text_element(svg, x, BOTTOM + 20.0, "middle", "", percentile_name(decades));
  }
  text_element(svg, (LEFT + RIGHT) / 2, BOTTOM + 40.0, "middle", "",
               "percentile of the timed steps (log scale: each mark has ten times fewer steps above it)");
  svg += "<text transform=\"translate(22 " + coordinate((TOP + BOTTOM) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">latency of one step (log scale)</text>\n";
}

// A curve: a step for every point, at the point's value, from the fraction
// of the samples below it to the fraction it reaches.
void add_curve(std::string& svg, const std::vector<CurvePoint>& points, const Axes& axes,
               std::string_view style) {
  std::uint64_t count = 0;
  for (const CurvePoint& point : points) {
    count += point.count;
  }
  std::string path;
  std::uint64_t below = 0;
  for (const CurvePoint& point : points) {
    const double y = axes.y(static_cast<double>(point.value_ns));
    path += path.empty() ? "M" : " L";
    path += coordinate(axes.x(decades_at(below, count))) + " " + coordinate(y);
    below += point.count;
    path += " L" + coordinate(axes.x(decades_at(std::min(below, count - 1), count))) + " " + coordinate(y);
  }
  append(svg, {"<path d=\"", path, R"(" fill="none" )", style, "/>\n"});
}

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
constexpr double MARK_RADIUS = 3.5;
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
    svg += "</svg>\n";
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
  svg += "</svg>\n";
  return svg;
}

namespace {

// The style of an overlay's curve: the colour of its place `index`, and the
// dashes of its place `drawn` among the curves not drawn under the others
// (so the first of those is solid; past the palette's end the colours come
// round again with the next dashes), or wide and pale when it goes under.
std::string curve_style(std::size_t index, std::size_t drawn, bool under) {
  const std::string_view colour = CURVE_COLOURS[index % CURVE_COLOURS.size()];
  if (under) {
    return stroke(colour, UNDER_WIDTH) + std::string(UNDER_OPACITY);
  }
  return stroke(colour, "2", CURVE_DASHES[(drawn + drawn / CURVE_COLOURS.size()) % CURVE_DASHES.size()]);
}

}  // namespace

std::string svg_overlay(std::string_view title, std::string_view subtitle,
                        const std::vector<PlotCurve>& curves, const std::vector<std::string>& footer_parts,
                        const std::optional<PlotLevel>& level) {
  const std::vector<std::string> footer = wrapped(footer_parts);
  double low = 0.0;
  double high = 0.0;
  std::uint64_t count = 0;
  bool any = false;
  for (const PlotCurve& curve : curves) {
    std::uint64_t samples = 0;
    for (const CurvePoint& point : curve.points) {
      samples += point.count;
    }
    if (curve.points.empty()) {
      continue;
    }
    const auto first = static_cast<double>(curve.points.front().value_ns);
    const auto last = static_cast<double>(curve.points.back().value_ns);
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
  svg += "</svg>\n";
  return svg;
}

namespace {

// The plot of rounds: two panels of the rounds against their number, each
// with its own y axis, above the overlay of the programs' curves.
constexpr double PANEL_HEIGHT = 230.0;
constexpr double PANEL_GAP = 70.0;
constexpr double FIRST_PANEL_TOP = 96.0;
constexpr std::string_view BAND_STYLE = R"(fill-opacity="0.15")";

// The ends and ticks of a linear axis from `low` to `high`: about five ticks
// of the 1-2-5 series, the ends on ticks.
struct LinearAxis {
  double low = 0.0;
  double high = 1.0;
  double step = 1.0;
};

LinearAxis linear_axis(double low, double high) {
  // No span, or one too narrow for the ticks' arithmetic (two ratios a
  // rounding apart, whose ticks would fall on one value): 1% of the values'
  // size on either side.
  const double size = std::max(std::fabs(low), std::fabs(high));
  if (!(high - low > size * 1e-9)) {
    const double pad = std::max(size * 0.01, 1e-9);
    low -= pad;
    high += pad;
  }
  const double raw = (high - low) / 5.0;
  const double decade = decade_of(raw);
  double step = decade * 10.0;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * decade >= raw) {
      step = factor * decade;
      break;
    }
  }
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

// The decimals that tell the ticks of `step` apart.
int tick_decimals(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

struct Panel {
  double top = 0.0;
  double bottom = 0.0;
  LinearAxis axis;
  std::size_t rounds = 0;
  [[nodiscard]] double x(double round) const {
    const double span = rounds > 1 ? static_cast<double>(rounds - 1) : 1.0;
    return LEFT + (RIGHT - LEFT) * (round - 1.0) / span;
  }
  [[nodiscard]] double y(double value) const {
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
  const auto ticks = static_cast<int>(std::lround((panel.axis.high - panel.axis.low) / panel.axis.step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = panel.axis.low + panel.axis.step * tick;
    const double y = panel.y(value);
    line_element(svg, LEFT, y, RIGHT, y, GRID_STYLE);
    text_element(svg, LEFT - 8.0, y + TEXT_HALF_HEIGHT, "end", "",
                 fixed(value, decimals) + std::string(unit));
  }
  // Round 1, then the multiples of a step of the 1-2-5 series.
  const auto step = static_cast<std::size_t>(
      std::max(1.0, linear_axis(0.0, static_cast<double>(std::max<std::size_t>(panel.rounds, 2))).step));
  for (std::size_t round = step == 1 ? 1 : 0; round <= panel.rounds; round += step) {
    const double x = panel.x(static_cast<double>(std::max<std::size_t>(round, 1)));
    line_element(svg, x, panel.top, x, panel.bottom, GRID_STYLE);
    text_element(svg, x, panel.bottom + 18.0, "middle", "", decimal(std::max<std::size_t>(round, 1)));
  }
  text_element(svg, (LEFT + RIGHT) / 2, panel.bottom + 36.0, "middle", "", "round");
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
  if (!path.empty()) {
    append(svg, {"<path d=\"", path, R"(" fill="none" )", style, "/>\n"});
  }
}

std::string_view colour_of(std::size_t program) { return CURVE_COLOURS[program % CURVE_COLOURS.size()]; }

// The ratios of each program to the base against the round, each with its
// estimate and its band, and 1 and the threshold across.
void add_ratio_panel(std::string& svg, const RoundsReport& report, const Panel& panel) {
  add_panel_frame(svg, panel, "Ratio to the base (" + report.record.labels.front() + ") in each round",
                  "latency / the base's", "");
  const std::optional<double>& threshold = report.options.threshold_percent;
  for (const double level : {1.0, threshold ? threshold_ratio(*threshold) : 0.0,
                             threshold ? 1.0 / threshold_ratio(*threshold) : 0.0}) {
    if (level > panel.axis.low && level < panel.axis.high) {
      line_element(svg, LEFT, panel.y(level), RIGHT, panel.y(level),
                   stroke("#444", level == 1.0 ? "1" : "1.2", level == 1.0 ? std::string_view{} : "5 4"));
    }
  }
  for (const PairedComparison& comparison : report.comparisons) {
    const std::string_view colour = colour_of(comparison.other);
    if (comparison.interval && comparison.interval->low > 0.0 && std::isfinite(comparison.interval->high)) {
      const double top = panel.y(std::min(comparison.interval->high, panel.axis.high));
      const double bottom = panel.y(std::max(comparison.interval->low, panel.axis.low));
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
                  "latency of a step", " ns");
  for (std::size_t program = 0; program < report.record.labels.size(); ++program) {
    const std::vector<double> latencies = round_latencies(report.record.result, program, report.figure);
    std::vector<std::pair<double, double>> points;
    for (std::size_t r = 0; r < latencies.size(); ++r) {
      points.emplace_back(panel.x(static_cast<double>(r + 1)), panel.y(latencies[r]));
    }
    add_polyline(svg, points, stroke(colour_of(program), "1"));
    for (const auto& [x, y] : points) {
      add_point(svg, x, y, colour_of(program));
    }
  }
}

}  // namespace

namespace {

// The panel zoomed on the body of an overlay's curves, above the log plot of
// their tails: the share of the steps from 0 to 99% and the latency, both
// linear, from the fastest curve's lowest value to the slowest one's p99.
constexpr double BODY_TOP = 110.0;
constexpr double BODY_BOTTOM = 370.0;
constexpr double BODY_SHARE = 0.99;
// The space from the panel's bottom to the log plot below it.
constexpr double BODY_GAP = 58.0;

// The value of `points` at which the share `share` of their samples is
// reached.
double value_at_share(const std::vector<CurvePoint>& points, double share) {
  std::uint64_t count = 0;
  for (const CurvePoint& point : points) {
    count += point.count;
  }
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

struct BodyPanel {
  LinearAxis axis;
  [[nodiscard]] static double x(double share) { return LEFT + (RIGHT - LEFT) * share / BODY_SHARE; }
  [[nodiscard]] double y(double ns) const {
    return BODY_BOTTOM - (BODY_BOTTOM - BODY_TOP) * (ns - axis.low) / (axis.high - axis.low);
  }
  [[nodiscard]] bool holds(double ns) const { return ns >= axis.low && ns <= axis.high; }
};

void add_body_frame(std::string& svg, const BodyPanel& panel) {
  text_element(svg, LEFT, BODY_TOP - 12.0, "start", R"(font-weight="bold")",
               "The body, p0 to p99 (linear): a dot marks each result's median, a thin line its mean");
  append(svg, {R"(<rect x=")", coordinate(LEFT), R"(" y=")", coordinate(BODY_TOP), R"(" width=")",
               coordinate(RIGHT - LEFT), R"(" height=")", coordinate(BODY_BOTTOM - BODY_TOP),
               R"(" fill="none" stroke="#444"/>)", "\n"});
  const int decimals = tick_decimals(panel.axis.step);
  const auto ticks = static_cast<int>(std::lround((panel.axis.high - panel.axis.low) / panel.axis.step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = panel.axis.low + panel.axis.step * tick;
    line_element(svg, LEFT, panel.y(value), RIGHT, panel.y(value), GRID_STYLE);
    text_element(svg, LEFT - 8.0, panel.y(value) + TEXT_HALF_HEIGHT, "end", "",
                 fixed(value, decimals) + " ns");
  }
  for (int percent = 0; percent <= 99; percent += percent == 90 ? 9 : 10) {
    const double x = BodyPanel::x(percent / 100.0);
    line_element(svg, x, BODY_TOP, x, BODY_BOTTOM, GRID_STYLE);
    // Far enough below for the label of a grid line at the bottom edge.
    text_element(svg, x, BODY_BOTTOM + 20.0, "middle", "",
                 decimal(static_cast<std::uint64_t>(percent)) + "%");
  }
  text_element(svg, (LEFT + RIGHT) / 2, BODY_BOTTOM + 38.0, "middle", "", "percentile of the timed steps");
  svg += "<text transform=\"translate(22 " + coordinate((BODY_TOP + BODY_BOTTOM) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">latency of one step</text>\n";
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
    const double from = static_cast<double>(below) / static_cast<double>(count);
    if (from >= BODY_SHARE) {
      break;
    }
    below += point.count;
    const double to = std::min(static_cast<double>(below) / static_cast<double>(count), BODY_SHARE);
    const double y = panel.y(std::min(static_cast<double>(point.value_ns), panel.axis.high));
    path += path.empty() ? "M" : " L";
    path += coordinate(BodyPanel::x(from)) + " " + coordinate(y);
    path += " L" + coordinate(BodyPanel::x(to)) + " " + coordinate(y);
  }
  if (!path.empty()) {
    append(svg, {"<path d=\"", path, R"(" fill="none" )", style, "/>\n"});
  }
}

}  // namespace

std::string svg_overlay_with_body(std::string_view title, std::string_view subtitle,
                                  const std::vector<PlotCurve>& curves,
                                  const std::vector<std::string>& footer) {
  double low = 0.0;
  double high = 0.0;
  bool any = false;
  for (const PlotCurve& curve : curves) {
    if (curve.points.empty()) {
      continue;
    }
    const auto first = static_cast<double>(curve.points.front().value_ns);
    const double p99 = value_at_share(curve.points, BODY_SHARE);
    low = any ? std::min(low, first) : first;
    high = any ? std::max(high, p99) : p99;
    any = true;
  }
  std::string tails = svg_overlay("The whole tail, by percentile (log scales)", subtitle, curves, footer);
  if (!any) {
    return tails;
  }
  // The log plot nested below the panel, without its own declaration.
  tails = tails.substr(tails.find("<svg "));
  tails.insert(std::string_view("<svg ").size(), R"(x="0" y=")" + coordinate(BODY_BOTTOM + BODY_GAP) + "\" ");
  const double tails_height = canvas_height(curves.size(), wrapped(footer).size());

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add_title(svg, BODY_BOTTOM + BODY_GAP + tails_height, title, subtitle,
            "each curve: the latency at or below which that share of a result's steps lies");
  const BodyPanel panel{linear_axis(low, high)};
  add_body_frame(svg, panel);
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& curve = curves[i];
    const std::string style = curve_style(i, drawn, curve.under);
    drawn += curve.under ? 0U : 1U;
    if (curve.points.empty()) {
      continue;
    }
    const std::string_view colour = CURVE_COLOURS[i % CURVE_COLOURS.size()];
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
  svg += tails;
  svg += "</svg>\n";
  return svg;
}

std::string rounds_plot(const RoundsReport& report) {
  const RoundsRecord& record = report.record;
  const std::size_t rounds = record.result.rounds.size();
  double ratio_low = 1.0;
  double ratio_high = 1.0;
  for (const PairedComparison& comparison : report.comparisons) {
    for (const double ratio : comparison.ratios) {
      ratio_low = std::min(ratio_low, ratio);
      ratio_high = std::max(ratio_high, ratio);
    }
  }
  double latency_low = 0.0;
  double latency_high = 0.0;
  bool any = false;
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    for (const double latency : round_latencies(record.result, program, report.figure)) {
      latency_low = any ? std::min(latency_low, latency) : latency;
      latency_high = any ? std::max(latency_high, latency) : latency;
      any = true;
    }
  }
  const Panel ratios{FIRST_PANEL_TOP, FIRST_PANEL_TOP + PANEL_HEIGHT, linear_axis(ratio_low, ratio_high),
                     rounds};
  const double second_top = ratios.bottom + PANEL_GAP;
  const Panel latencies{second_top, second_top + PANEL_HEIGHT, linear_axis(latency_low, latency_high),
                        rounds};

  // The legend of both panels, one line per program, and the sentences.
  std::vector<std::pair<std::string, std::string>> legend;
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    legend.emplace_back(stroke(colour_of(program), "2"),
                        program_letter(program) + ": " + record.labels[program]);
  }
  std::vector<std::string> sentences;
  for (const PairedComparison& comparison : report.comparisons) {
    sentences.push_back(comparison.sentence);
  }
  const std::vector<std::string> footer = wrapped(sentences);
  const double legend_top = latencies.bottom + 66.0;
  const double rounds_height = legend_top + LEGEND_LINE_HEIGHT * static_cast<double>(legend.size()) +
                               FOOTER_GAP + FOOTER_LINE_HEIGHT * static_cast<double>(footer.size()) +
                               BOTTOM_MARGIN;

  std::vector<PlotCurve> curves;
  bool curved = false;
  for (std::size_t program = 0; program < record.labels.size(); ++program) {
    curves.push_back({legend[program].second, report.curves.at(program)});
    curved = curved || !report.curves.at(program).empty();
  }
  std::string overlay;
  double overlay_height = 0.0;
  if (curved) {
    overlay = svg_overlay_with_body("Per-step latency by percentile, every round's steps of each program",
                                    rounds_plan_text(record), curves, {});
    overlay_height = BODY_BOTTOM + BODY_GAP + canvas_height(curves.size(), 0);
    // Nested below the rounds, without its own declaration.
    overlay = overlay.substr(overlay.find("<svg "));
    overlay.insert(std::string_view("<svg ").size(), R"(x="0" y=")" + coordinate(rounds_height) + "\" ");
  }

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add_title(
      svg, rounds_height + overlay_height,
      "Rounds of " + counted(record.labels.size(), "program", "programs"), rounds_plan_text(record),
      "a round runs every program once; its ratio is taken within it, so that the machine's drift cancels");
  if (rounds == 0) {
    text_element(svg, WIDTH / 2, (ratios.top + ratios.bottom) / 2, "middle", "", "no complete round");
  } else {
    add_ratio_panel(svg, report, ratios);
    add_latency_panel(svg, report, latencies);
  }
  add_legend_lines(svg, legend_top, legend, footer);
  svg += overlay;
  svg += "</svg>\n";
  return svg;
}

}  // namespace quendrix
