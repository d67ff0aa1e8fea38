// The live line of a long profile: when it is drawn, what it says of the
// loops' figures, and that it clears itself.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "profile/live/progress_line.hpp"
#include "profile/measure/live_figures.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

std::string progress_text;
void capture_progress(std::string_view text) noexcept { progress_text.append(text); }

constexpr std::uint64_t MS = 1000000;
constexpr std::uint64_t S = 1000 * MS;

TEST(ProgressLine, DrawsOnlyAfterASecondOfRunsAndThenOnceASecond) {
  progress_text.clear();
  LiveProgress progress;
  ProgressLine line(progress, true, capture_progress);
  progress.plan(1, 1000, 2, 0, false);
  EXPECT_FALSE(line.draw(ClockReading{9000 * MS}));  // the runs have not started
  progress.start(ClockReading{5000 * MS});
  progress.figures(0).done.store(100);
  progress.figures(0).run.store(1);
  EXPECT_FALSE(line.draw(ClockReading{5900 * MS}));  // within the first second
  EXPECT_EQ(progress_text, "");
  progress.figures(0).done.store(250);
  progress.figures(0).steps.store(200);
  progress.figures(0).worst_response_ns.store(1500);
  EXPECT_TRUE(line.draw(ClockReading{6000 * MS}));
  EXPECT_EQ(progress_text, "\rquendrix-profile: run 1 of 2, 25% of all steps; 200 steps, worst 1.5 µs ");
  progress_text.clear();
  EXPECT_FALSE(line.draw(ClockReading{6900 * MS}));  // 900 ms after the last
  progress.figures(0).done.store(999);
  progress.figures(0).run.store(2);
  EXPECT_TRUE(line.draw(ClockReading{7000 * MS}));
  EXPECT_EQ(progress_text.substr(0, 48), "\rquendrix-profile: run 2 of 2, 99% of all steps;");
  const std::size_t longest = display_width(progress_text) - 1;  // without the carriage return
  progress_text.clear();
  line.finish();
  EXPECT_EQ(progress_text.front(), '\r');
  EXPECT_EQ(progress_text.back(), '\r');
  EXPECT_GE(progress_text.size(), longest + 2);                          // covers the longest line
  EXPECT_EQ(progress_text.find_first_not_of(" \r"), std::string::npos);  // only blanks
  progress_text.clear();
  line.finish();  // nothing drawn any more
  EXPECT_EQ(progress_text, "");

  LiveProgress disabled_progress;
  ProgressLine disabled(disabled_progress, false, capture_progress);
  disabled_progress.plan(1, 10, 1, 0, false);
  disabled_progress.start(ClockReading{0});
  disabled_progress.figures(0).done.store(5);
  EXPECT_FALSE(disabled.draw(ClockReading{5000 * MS}));
  disabled.finish();
  EXPECT_EQ(progress_text, "");
}

TEST(ProgressLine, ShowsEveryLoopsStepsMissesAndWorstTimesAndTheTimeLeft) {
  constexpr std::uint64_t H = 3600 * S;
  LiveProgress progress;
  // Three loops of one run of 3 hours each, released on a period.
  progress.plan(3, 0, 1, 3 * H, true);
  progress.start(ClockReading{10 * S});
  const std::uint64_t steps[] = {65000, 64990, 65000};
  const std::uint64_t misses[] = {0, 2, 1};
  const std::uint64_t wakeups[] = {20000, 41200, 9000};
  const std::uint64_t responses[] = {52300, 50000, 30000};
  for (std::size_t i = 0; i < 3; ++i) {
    progress.figures(i).run.store(1);
    progress.figures(i).steps.store(steps[i]);
    progress.figures(i).misses.store(misses[i]);
    progress.figures(i).worst_wakeup_ns.store(wakeups[i]);
    progress.figures(i).worst_response_ns.store(responses[i]);
  }
  const LiveSnapshot snapshot = progress.snapshot(ClockReading{75 * S + S - 1});
  EXPECT_EQ(snapshot.steps, 194990U);
  EXPECT_EQ(snapshot.misses, 3U);
  EXPECT_EQ(snapshot.worst_wakeup_ns, 41200U);
  EXPECT_EQ(snapshot.worst_response_ns, 52300U);
  // Seconds are cut, not rounded.
  EXPECT_EQ(live_text(snapshot),
            "\rquendrix-profile: run 1 of 1, 0:01:05 elapsed, about 2:58:54 left; 194990 steps on 3 CPUs, "
            "3 missed, worst wake-up 41.2 µs, response 52.3 µs ");
  // A loop index beyond the plan shares the last loop's figures.
  EXPECT_EQ(&progress.figures(7), &progress.figures(2));
  // Past the plan, nothing is left.
  EXPECT_EQ(progress.snapshot(ClockReading{10 * S + 4 * H}).remaining_s, 0U);

  // Four loops of a planned count each (the plan's is one loop's): the share
  // is of every loop's steps.
  LiveProgress counted;
  counted.plan(4, 1000, 1, 0, false);
  counted.start(ClockReading{0});
  for (std::size_t i = 0; i < 4; ++i) {
    counted.figures(i).done.store(250);
  }
  const LiveSnapshot quarter = counted.snapshot(ClockReading{2 * S});
  EXPECT_EQ(quarter.total, 4000U);
  EXPECT_NE(live_text(quarter).find(", 25% of all steps"), std::string::npos) << live_text(quarter);
}

TEST(ProgressLine, TheTimeLeftOfAThousandRunsOfAThousandDaysIsTold) {
  constexpr std::uint64_t DAY = 86400 * S;
  LiveProgress progress;
  progress.plan(1, 0, 1000, 1000 * DAY, false);
  progress.start(ClockReading{0});
  progress.figures(0).run.store(1);
  // 10^6 days less a second: 24,000,000 hours, beyond 2^64 ns (584 years).
  EXPECT_EQ(live_text(progress.snapshot(ClockReading{S})),
            "\rquendrix-profile: run 1 of 1000, 0:00:01 elapsed, about 23999999:59:59 left ");
}

// The width the scripted terminal has.
std::optional<unsigned> terminal_width;
std::optional<unsigned> scripted_columns() noexcept { return terminal_width; }

TEST(ProgressLine, FitsOneRowOfTheTerminalAndCoversWhatItDrewBefore) {
  progress_text.clear();
  LiveProgress progress;
  ProgressLine line(progress, true, capture_progress, scripted_columns);
  progress.plan(2, 0, 1, 3600 * S, true);
  progress.start(ClockReading{0});
  for (std::size_t i = 0; i < 2; ++i) {
    progress.figures(i).run.store(1);
    progress.figures(i).steps.store(5000);
    progress.figures(i).worst_wakeup_ns.store(41200);
    progress.figures(i).worst_response_ns.store(52300);
  }
  // The line of second k (1 to 9) of the hour's run, and its clauses.
  const auto times = [](std::uint64_t k) {
    return "quendrix-profile: run 1 of 1, 0:00:0" + std::to_string(k) + " elapsed, about 0:59:5" +
           std::to_string(10 - k) + " left";
  };
  const std::string steps = "; 10000 steps on 2 CPUs, 0 missed";
  const std::string worst = ", worst wake-up 41.2 µs, response 52.3 µs ";
  struct Case {
    std::optional<unsigned> columns;
    int clauses = 3;  // of the times, the steps and the worst: 3 whole, 0 cut after 11 characters
  };
  const Case cases[] = {{std::nullopt, 3}, {200, 3}, {80, 1}, {120, 2}, {12, 0}, {150, 3}};
  std::size_t before = 0;
  for (std::uint64_t k = 1; k <= std::size(cases); ++k) {
    const Case& c = cases[k - 1];
    SCOPED_TRACE(c.columns.value_or(0));
    terminal_width = c.columns;
    std::string all = times(k);
    all += steps;
    all += worst;
    const std::string shown = c.clauses == 0   ? all.substr(0, 11)
                              : c.clauses == 1 ? times(k)
                              : c.clauses == 2 ? times(k) + steps
                                               : all;
    progress_text.clear();
    ASSERT_TRUE(line.draw(ClockReading{k * S}));
    // The line in one column less than the terminal's, then spaces over
    // the rest of the line before, as far as the terminal is wide.
    const std::size_t width = display_width(shown);
    const std::size_t covered = c.columns ? std::min<std::size_t>(before, *c.columns - 1) : before;
    std::string expected(1, '\r');
    expected += shown;
    expected.append(covered > width ? covered - width : 0, ' ');
    EXPECT_EQ(progress_text, expected);
    if (c.columns) {
      EXPECT_LT(display_width(progress_text) - 1, *c.columns);
    }
    before = width;
  }
  progress_text.clear();
  line.finish();
  // The longest line covered, between two carriage returns.
  std::string cleared(1, '\r');
  // The first line was whole, and the longest.
  cleared.append(display_width(times(1)) + display_width(steps) + display_width(worst), ' ');
  cleared += '\r';
  EXPECT_EQ(progress_text, cleared);
}

// A line fits a terminal in one column less than its width: a line as wide
// as the terminal is cut at its last clause, one narrower is whole.
TEST(ProgressLine, ALineAsWideAsTheTerminalIsCut) {
  const std::string line = "quendrix-profile: run 1 of 2, 25% of all steps";
  const auto width = static_cast<unsigned>(display_width(line));
  EXPECT_EQ(fitted_to_columns(line, width + 1), line);
  EXPECT_EQ(fitted_to_columns(line, width), "quendrix-profile: run 1 of 2");
  // Cut at a ": " too; without a clause, after the characters that fit,
  // a micro sign one character of two bytes.
  EXPECT_EQ(fitted_to_columns("quendrix-profile: abcdefghij", 20), "quendrix-profile");
  EXPECT_EQ(fitted_to_columns("µµµµµ", 4), "µµµ");
}

}  // namespace
}  // namespace quendrix
