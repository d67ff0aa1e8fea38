// The drawing of the SVG plots (svg_drawing.hpp).
#include "profile/output/svg_drawing.hpp"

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

#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix::svg {

std::string coordinate(double value) { return fixed(value, 2); }

// The power of ten at or below the value: 350 has a logarithm of about 2.54, floored to 2, which
// gives 100. The value must be above zero, as the logarithm has no finite result otherwise.
double decade_of(double value) { return std::pow(10.0, std::floor(std::log10(value))); }

// Rounds down to 1, 2 or 5 times a power of ten by trying the largest step first: for 350, 500 is
// too much and 200 is taken. The tolerance lets a value that rounding left just under a step still
// count as on it.
double series_floor(double value) {
  const double decade = decade_of(value);
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * decade <= value * (1.0 + SERIES_TOLERANCE)) {
      return step * decade;
    }
  }
  return decade;
}

// The counterpart upwards, smallest step first: 350 gives 500. The step of 10 is needed for values
// above five decades' worth, such as 700, which gives 1000.
double series_ceil(double value) {
  const double decade = decade_of(value);
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * decade >= value * (1.0 - SERIES_TOLERANCE)) {
      return step * decade;
    }
  }
  return 10.0 * decade;
}

// Raising low to 1 and high to twice low keeps the logarithms defined and the span above zero,
// even for equal or zero latencies. For 700 to 3000 ns and 100000 steps, x spans 5 decades and y
// runs from 200 (350 rounded down) to 5000 (4800 rounded up).
Axes axes_for(double low_ns, double high_ns, std::uint64_t count) {
  const double low = std::max(low_ns, 1.0);
  const double high = std::max(high_ns, low * 2.0);
  return {std::max(1.0, std::ceil(std::log10(static_cast<double>(std::max<std::uint64_t>(count, 1))))),
          series_floor(low / 2.0), series_ceil(high * 1.6)};
}

// How far right a percentile lies: with 990 of 1000 steps below, 10 remain, and log10(1000 / 10)
// is 2, the mark of 99%. Below must not exceed count, or the unsigned difference wraps. With
// nothing above, 1 is used, so the end stays finite at log10(count).
double decades_at(std::uint64_t below, std::uint64_t count) {
  const std::uint64_t above = count - below;
  return std::log10(static_cast<double>(count) / static_cast<double>(std::max<std::uint64_t>(above, 1)));
}

// The pieces are views, often of temporary strings made in the call; those live until the full
// expression ends, so they must be used here and not kept. No piece may view svg itself, which can
// reallocate while it grows.
void append(std::string& svg, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    svg += piece;
  }
}

std::string stroke(std::string_view colour, std::string_view width, std::string_view dashes) {
  std::string style;
  append(style, {R"(stroke=")", colour, R"(" stroke-width=")", width, "\""});
  if (!dashes.empty()) {
    append(style, {R"( stroke-dasharray=")", dashes, "\""});
  }
  return style;
}

// Each character is replaced once while the result is built, so the ampersand of an inserted
// entity is not escaped again. Callers pass plain text; escaping it beforehand would show the
// entities themselves.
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
    // The search goes on behind the inserted text, which is plain ASCII with literal backslashes
    // and so cannot match again.
    for (std::size_t at = result.find(bytes); at != std::string::npos;
         at = result.find(bytes, at + shown.size())) {
      result.replace(at, bytes.size(), shown);
    }
  }
  return result;
}

// Escapes the text but writes anchor and style as they are, so these two must already be valid
// attribute text.
void text_element(std::string& svg, double x, double y, std::string_view anchor, std::string_view style,
                  std::string_view text) {
  append(svg, {"<text x=\"", coordinate(x), "\" y=\"", coordinate(y), "\" text-anchor=\"", anchor, "\""});
  if (!style.empty()) {
    append(svg, {" ", style});
  }
  append(svg, {">", xml_text(text), "</text>\n"});
}

// An estimate from a table of advances in thousandths of the font size. A character outside
// printable ASCII counts as a full em, added at its first byte only, so the three bytes of an
// ellipsis count once.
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

// Steps back over UTF-8 continuation bytes (binary 10xxxxxx), so that a cut never splits a
// character. A position at the end of the text is returned unchanged.
std::size_t character_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) {
    --at;
  }
  return at;
}

// Keeps about a third of the bytes in front and two thirds behind: 18 become 6 and 12. Keep must
// not exceed the word's size, or the subtraction wraps. Both cuts move back to a character's
// start, so the head may come out a little shorter and the tail a little longer.
std::string cut_in_the_middle(std::string_view word, std::size_t keep) {
  const std::size_t head = character_start(word, keep / 3);
  const std::size_t tail = character_start(word, word.size() - (keep - keep / 3));
  return std::string(word.substr(0, head)) + "\u2026" + std::string(word.substr(tail));
}

// Shortens the longest word first and goes on to the next longest only if that is not enough.
// Words of 18 bytes or fewer stay whole, so the result can still be wider than the room.
std::string fitted(std::string_view text, double size, double room) {
  constexpr std::size_t MIN_KEPT = 18;
  struct Word {
    std::string_view whole;
    std::size_t kept;
  };
  std::vector<Word> words;
  // The bound includes the size itself, so an empty text or a trailing space gives an empty last
  // word, and joining the words restores every space.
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
    // Starting below the present length makes every pass shorten a word, so the outer loop ends.
    std::size_t high = longest->kept - 1;
    while (low < high) {
      // The midpoint is rounded up: with low 18 and high 19 it tries 19. Rounded down it would try
      // 18 again and, if that fits, never end.
      longest->kept = low + (high - low + 1) / 2;
      if (text_width(joined(), size) <= room) {
        low = longest->kept;
      } else {
        high = longest->kept - 1;
      }
    }
    // The last length tried may have been too wide, so the word is set back to the one found.
    longest->kept = low;
    result = joined();
  }
  return result;
}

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
  // The title child keeps the full text, which browsers show as a tooltip, so nothing is lost by
  // the cut. It is written only when the text was shortened.
  append(svg, {"><title>", xml_text(text), "</title>", xml_text(shown), "</text>\n"});
}

// The y is the baseline, as in the text elements, so the box reaches ASCENT above it and DESCENT
// below. Its width is the estimate of text_width and its left edge follows from the anchor.
Box text_box(double x, double y, std::string_view anchor, std::string_view text, double size) {
  const double width = text_width(text, size);
  const double left = anchor == "end" ? x - width : anchor == "middle" ? x - width / 2 : x;
  return {left, y - ASCENT * size, left + width, y + DESCENT * size};
}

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
  // From two decades on, each further one adds a nine behind the point: 5 gives "99.999%". 0% and
  // 90% do not fit that pattern and are handled before.
  std::string name = "99";
  if (decades > 2) {
    name += '.';
    name.append(static_cast<std::size_t>(decades - 2), '9');
  }
  return name + "%";
}

void add_subtitle_line(std::string& svg, double y, std::string_view text) {
  const double width = text_width(text, LABEL_SIZE);
  if (width <= LINE_ROOM) {
    text_element(svg, WIDTH / 2, y, "middle", SUBTITLE_STYLE, text);
    return;
  }
  // Shrinks the font by the ratio of room to width, rounded down to a tenth so that rounding
  // cannot make it too wide again, and so that the one decimal written is the size measured. Below
  // 8 it would be hard to read; what is still too wide there is cut by fitted.
  const double size = std::max(8.0, std::floor(LABEL_SIZE * LINE_ROOM / width * 10.0) / 10.0);
  fitted_text_element(svg, WIDTH / 2, y, "middle",
                      std::string(SUBTITLE_STYLE) + R"( font-size=")" + fixed(size, 1) + "\"", text, size,
                      LINE_ROOM);
}

// Gives one or two lines for each sentence. A half may still be too wide, and add_title then cuts
// it, measuring with the same bold size as here; the two sizes must stay equal.
std::vector<std::string> title_lines(const std::vector<std::string>& sentences) {
  constexpr double SIZE = TITLE_SIZE * BOLD_WIDTH;
  std::vector<std::string> lines;
  for (const std::string& sentence : sentences) {
    if (text_width(sentence, SIZE) <= LINE_ROOM) {
      lines.push_back(sentence);
      continue;
    }
    // Two lines, broken at the space that leaves the wider of them least
    // wide.
    std::size_t best = std::string::npos;
    double best_width = 0.0;
    for (std::size_t space = sentence.find(' '); space != std::string::npos;
         space = sentence.find(' ', space + 1)) {
      // Both sides are measured without the space between them, as they will be drawn. On a tie
      // the earlier space stays.
      const double wider = std::max(text_width(std::string_view(sentence).substr(0, space), SIZE),
                                    text_width(std::string_view(sentence).substr(space + 1), SIZE));
      if (best == std::string::npos || wider < best_width) {
        best = space;
        best_width = wider;
      }
    }
    if (best == std::string::npos) {
      lines.push_back(sentence);  // one word: cut in its middle when drawn
      continue;
    }
    lines.push_back(sentence.substr(0, best));
    lines.push_back(sentence.substr(best + 1));
  }
  return lines;
}

// The height that title lines beyond the first add. An empty list gives 0, as the unsigned lines -
// 1 would wrap.
double title_drop(const std::vector<std::string>& sentences) {
  const std::size_t lines = title_lines(sentences).size();
  return lines > 1 ? TITLE_LINE_HEIGHT * static_cast<double>(lines - 1) : 0.0;
}

// Opens the svg element and a group moved down by the title's extra lines, so that whatever is
// drawn next can use fixed coordinates however long the title is. The height passed in leaves that
// shift out, and end_plot must follow to close both elements.
void add_title(std::string& svg, double height, const std::vector<std::string>& title,
               std::string_view subtitle, std::string_view caption) {
  const std::vector<std::string> lines = title_lines(title);
  const double drop = title_drop(title);
  append(svg, {R"(<svg xmlns="http://www.w3.org/2000/svg" width=")", fixed(WIDTH, 0), R"(" height=")",
               fixed(height + drop, 0), R"(" viewBox="0 0 )", fixed(WIDTH, 0), " ", fixed(height + drop, 0),
               R"(" font-family="DejaVu Sans, Arial, Helvetica, sans-serif" font-size="13">)", "\n"});
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fitted_text_element(svg, WIDTH / 2, 28.0 + TITLE_LINE_HEIGHT * static_cast<double>(i), "middle",
                        R"(class="title" font-size="18" font-weight="bold")", lines[i],
                        TITLE_SIZE * BOLD_WIDTH, LINE_ROOM);
  }
  // The subtitle and caption are written before the group opens, so they add the drop themselves.
  add_subtitle_line(svg, 50.0 + drop, subtitle);
  add_subtitle_line(svg, 68.0 + drop, caption);
  append(svg, {R"(<g transform="translate(0 )", coordinate(drop), ")\">\n"});
}

void add_title(std::string& svg, double height, std::string_view title, std::string_view subtitle,
               std::string_view caption) {
  add_title(svg, height, std::vector<std::string>{std::string(title)}, subtitle, caption);
}

// Closes the group and then the svg element, in the reverse of the order add_title opened them.
void end_plot(std::string& svg) { svg += "</g>\n</svg>\n"; }

// Joins short parts on one line and breaks long ones at spaces, counting bytes and not drawn
// width. The rest of a broken part can still take in the next part.
std::vector<std::string> wrapped(const std::vector<std::string>& parts) {
  constexpr std::size_t LINE = 135;
  std::vector<std::string> lines;
  for (const std::string& part : parts) {
    // The 2 is for the "; " between them: a line of 100 bytes takes a part of 33, which makes 135,
    // but not one of 34.
    if (!lines.empty() && lines.back().size() + 2 + part.size() <= LINE) {
      lines.back() += "; " + part;
      continue;
    }
    std::string_view rest = part;
    while (rest.size() > LINE) {
      // The search includes position 135, so the text before the space can fill the line exactly.
      // Without a usable space the rest stays whole on one overlong line.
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

// Must agree with the steps add_legend_lines takes down the page; a change to the spacing there
// without one here would cut off the footer or leave a gap.
double canvas_height(std::size_t legend_lines, std::size_t footer_lines) {
  return LEGEND_Y + LEGEND_LINE_HEIGHT * static_cast<double>(legend_lines) + FOOTER_GAP +
         FOOTER_LINE_HEIGHT * static_cast<double>(footer_lines) + BOTTOM_MARGIN;
}

void add_legend_lines(std::string& svg, double top,
                      const std::vector<std::pair<std::string, std::string>>& legend,
                      const std::vector<std::string>& footer) {
  double y = top;
  for (const auto& [style, text] : legend) {
    // The text's y is its baseline, so the sample line is raised to run level with the middle of
    // the letters.
    line_element(svg, LEFT, y - TEXT_HALF_HEIGHT, LEFT + 30.0, y - TEXT_HALF_HEIGHT, style);
    fitted_text_element(svg, LEGEND_TEXT_X, y, "start", "", text, LABEL_SIZE, LEGEND_ROOM);
    y += LEGEND_LINE_HEIGHT;
  }
  // The loop has already moved one line past the last legend entry. Taking that step back puts the
  // first footer line FOOTER_GAP and one footer line below that entry.
  y += FOOTER_GAP - LEGEND_LINE_HEIGHT + FOOTER_LINE_HEIGHT;
  for (const std::string& line : footer) {
    fitted_text_element(svg, LEFT, y, "start", FOOTER_STYLE, line, FOOTER_SIZE, FOOTER_ROOM);
    y += FOOTER_LINE_HEIGHT;
  }
}

void add_legend_and_footer(std::string& svg, const std::vector<std::pair<std::string, std::string>>& legend,
                           const std::vector<std::string>& footer) {
  add_legend_lines(svg, LEGEND_Y, legend, footer);
}

void add_y_grid(std::string& svg, const Axes& axes) {
  // Beyond a ratio of 10000 the lines at 2 and 5 would crowd, so only powers of ten are drawn: 200
  // to 5000000 is a ratio of 25000 and gets decades alone.
  const bool decades_only = std::log10(axes.y_high / axes.y_low) > 4.0;
  // The small margins keep a line that lies on the axis's edge from being lost to rounding.
  const double lowest = axes.y_low * 0.9999;
  const double highest = axes.y_high * 1.0001;
  // Starts at the decade at or below the lower edge, since its 2 or 5 may be inside: for an edge
  // of 200, 100 is skipped and 200 drawn.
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

void add_frame_and_grid(std::string& svg, const Axes& axes) {
  append(svg, {R"(<rect x=")", coordinate(LEFT), R"(" y=")", coordinate(TOP), R"(" width=")",
               coordinate(RIGHT - LEFT), R"(" height=")", coordinate(BOTTOM - TOP),
               R"(" fill="none" stroke="#444"/>)", "\n"});
  add_y_grid(svg, axes);
  // One line for each whole decade, both ends included; axes_for rounds x_max up to a whole
  // number, so the last line falls on the right edge.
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

// Draws a staircase: each point is a level stretch as wide as its share of the steps, and the line
// to the next point's start is the riser. The points must come in rising order of value, as the
// running count is taken as the steps below. Counts of 90, 9 and 1 give stretches from 0 to 1 and
// from 1 to 2 decades, and the last point ends at 2.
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
    // The right end is held at count - 1 steps below, so the slowest step ends the curve at
    // log10(count).
    path += " L" + coordinate(axes.x(decades_at(std::min(below, count - 1), count))) + " " + coordinate(y);
  }
  append(svg, {"<path d=\"", path, R"(" fill="none" )", style, "/>\n"});
}

std::string curve_style(std::size_t index, std::size_t drawn, bool under) {
  const std::string_view colour = CURVE_COLOURS[index % CURVE_COLOURS.size()];
  if (under) {
    return stroke(colour, UNDER_WIDTH) + std::string(UNDER_OPACITY);
  }
  // The dash pattern moves on by one more after each full round of colours. Were there four of
  // each, the fifth curve would otherwise repeat both the colour and the dashes of the first.
  return stroke(colour, "2", CURVE_DASHES[(drawn + drawn / CURVE_COLOURS.size()) % CURVE_DASHES.size()]);
}

LinearAxis linear_axis(double low, double high) {
  // No span, or one too narrow for the ticks' arithmetic (two ratios a
  // rounding apart, whose ticks would fall on one value): 1% of the values'
  // size on either side.
  const double size = std::max(std::fabs(low), std::fabs(high));
  if (!(high - low > size * 1e-9)) {
    // The fixed minimum is for two zeros, where 1% of the size would be nothing. Two values of 1
    // give 0.99 to 1.01.
    const double pad = std::max(size * 0.01, 1e-9);
    low -= pad;
    high += pad;
  }
  // Aims at about five intervals and takes the next step of 1, 2, 5 or 10 times a decade. For 1.03
  // to 1.27, raw is 0.048 and the step 0.05, and the ends rounded outwards to whole steps are 1.0
  // and 1.3.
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

// The decimals a tick needs to show its step: 0.05 has a logarithm of about -1.3, floored to -2,
// so 2; a step of 20 needs none. The 1e-9 keeps a step such as 0.001, whose logarithm may come out
// just under -3, from getting a digit too many.
int tick_decimals(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

}  // namespace quendrix::svg
