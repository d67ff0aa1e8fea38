// The progress line of a long profile: when it is drawn, what it says, and
// that it clears itself.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "profile/text/progress_line.hpp"

namespace quendrix {
namespace {

std::string progress_text;
void capture_progress(std::string_view text) noexcept { progress_text.append(text); }

TEST(ProgressLine, DrawsOnlyAfterASecondAndAtMostFourTimesASecond) {
  constexpr std::uint64_t MS = 1000000;
  progress_text.clear();
  ProgressLine line(true, capture_progress);
  line.update(10, 1000, 1, 2, ClockReading{5000 * MS});
  line.update(100, 1000, 1, 2, ClockReading{5900 * MS});  // within the first second
  EXPECT_EQ(progress_text, "");
  line.update(250, 1000, 1, 2, ClockReading{6000 * MS});
  EXPECT_EQ(progress_text, "\rquendrix-profile: run 1 of 2, 25% of all steps ");
  progress_text.clear();
  line.update(300, 1000, 1, 2, ClockReading{6200 * MS});  // 200 ms after the last
  EXPECT_EQ(progress_text, "");
  line.update(999, 1000, 2, 2, ClockReading{6250 * MS});
  EXPECT_EQ(progress_text, "\rquendrix-profile: run 2 of 2, 99% of all steps ");
  progress_text.clear();
  line.finish();
  ASSERT_FALSE(progress_text.empty());
  EXPECT_EQ(progress_text.front(), '\r');
  EXPECT_EQ(progress_text.back(), '\r');
  EXPECT_EQ(progress_text.find_first_not_of(" \r"), std::string::npos);  // only blanks
  progress_text.clear();
  line.finish();  // nothing drawn any more
  EXPECT_EQ(progress_text, "");

  ProgressLine disabled(false, capture_progress);
  disabled.update(1, 10, 1, 1, ClockReading{0});
  disabled.update(5, 10, 1, 1, ClockReading{5000 * MS});
  disabled.finish();
  EXPECT_EQ(progress_text, "");
}

TEST(ProgressLine, ShowsTheTimeElapsedAndLeftOfARunOfAKnownTime) {
  constexpr std::uint64_t S = 1000000000;
  constexpr std::uint64_t H = 3600 * S;
  constexpr std::uint64_t M = 60 * S;
  progress_text.clear();
  ProgressLine line(true, capture_progress);
  line.update_time(0, 3 * H, 1, 1, ClockReading{10 * S});
  line.update_time(S / 2, 3 * H, 1, 1, ClockReading{10 * S + S / 2});  // within the first second
  EXPECT_EQ(progress_text, "");
  line.update_time(65 * S, 3 * H + 4 * M + 5 * S, 2, 3, ClockReading{75 * S});
  EXPECT_EQ(progress_text, "\rquendrix-profile: run 2 of 3, 0:01:05 elapsed, about 3:04:05 left ");
  progress_text.clear();
  line.update_time(66 * S, 59 * S + S - 1, 2, 3, ClockReading{76 * S});  // seconds are cut, not rounded
  EXPECT_EQ(progress_text, "\rquendrix-profile: run 2 of 3, 0:01:06 elapsed, about 0:00:59 left ");
  // The line it clears is as long as the longest one drawn.
  progress_text.clear();
  line.update_time(999 * H, 999 * H, 1000, 1000, ClockReading{80 * S});
  const std::size_t longest = progress_text.size() - 1;  // without the carriage return
  progress_text.clear();
  line.finish();
  EXPECT_GE(progress_text.size(), longest + 2);
}

}  // namespace
}  // namespace quendrix
