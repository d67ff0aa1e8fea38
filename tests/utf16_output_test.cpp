// UTF-8 text written as UTF-16, against a scripted write call: characters
// cut between two pieces, partial writes, failures, and the report itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bench/print_report.hpp"
#include "report/report_stream.hpp"
#include "report/utf16_output.hpp"

namespace quendrix {
namespace {

// One scripted answer; for `written`, `accepted` caps the units taken.
struct Answer {
  WriteStatus status = WriteStatus::written;
  // In UTF-16 units, not bytes, so a cap can fall between the two halves of a surrogate pair.
  std::size_t accepted = SIZE_MAX;
  int error_code = 0;
};

Answer take(std::size_t units) { return {WriteStatus::written, units, 0}; }
Answer fails(int code) { return {WriteStatus::failed, 0, code}; }

// Takes the next answer from a script (everything offered once it is used
// up) and records the units it took and the size of every call.
class ScriptedUnits {
 public:
  explicit ScriptedUnits(std::vector<Answer> script = {}) : script_(std::move(script)) {}

  // Hands out a pointer to this object, which must therefore outlive the output and stay where it
  // is.
  Utf16Output output() { return Utf16Output{&ScriptedUnits::write, this}; }
  [[nodiscard]] const std::u16string& delivered() const { return delivered_; }
  [[nodiscard]] std::size_t largest_call() const { return largest_call_; }

 private:
  static WriteResult write(void* context, const char16_t* units, std::size_t count) {
    auto& self = *static_cast<ScriptedUnits*>(context);
    // Records the size offered, before the answer is looked up, so calls that fail or take only a
    // part count as well.
    self.largest_call_ = std::max(self.largest_call_, count);
    Answer next;
    if (self.next_ < self.script_.size()) {
      next = self.script_[self.next_++];
    }
    if (next.status != WriteStatus::written) {
      return {next.status, 0, next.error_code};
    }
    // A cap larger than the call takes just what was offered; the excess does not carry over to
    // the next call.
    const std::size_t taken = std::min(count, next.accepted);
    self.delivered_.append(units, taken);
    return {WriteStatus::written, taken, 0};
  }

  std::vector<Answer> script_;
  std::size_t next_ = 0;
  std::u16string delivered_;
  std::size_t largest_call_ = 0;
};

// Writes all of `text` the way the report stream does: continuing after a
// partial write, and failing on a write that takes nothing.
void write_all(Utf16Output& output, std::string_view text) {
  // A failed ASSERT leaves only this helper, not the test that called it. The check for zero keeps
  // the loop from running forever, and the upper bound keeps remove_prefix within the text.
  while (!text.empty()) {
    const WriteResult result = output.write(text.data(), text.size());
    ASSERT_EQ(result.status, WriteStatus::written);
    ASSERT_GT(result.accepted, 0U);
    ASSERT_LE(result.accepted, text.size());
    text.remove_prefix(result.accepted);
  }
}

// The text has characters of 2, 3 and 4 bytes and is cut at every position from 0 to its size. A
// cut after byte 9, for example, separates \xC2 from \xB5. At both ends one piece is empty and
// write_all makes no call for it.
TEST(Utf16Output, ACharacterCutBetweenTwoPiecesComesOutWhole) {
  const std::string_view text = "x 0.780 \xC2\xB5s \xE2\x82\xAC \xF0\x9F\x98\x80\n";
  const std::u16string_view units = u"x 0.780 \u00B5s \u20AC \U0001F600\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    ScriptedUnits console;
    Utf16Output output = console.output();
    write_all(output, text.substr(0, cut));
    write_all(output, text.substr(cut));
    EXPECT_EQ(console.delivered(), units);
  }
}

// The result counts bytes while the script counts units: the text is 1 + 2 + 4 + 1 = 8 bytes but 1
// + 1 + 2 + 1 = 5 units. An error after some characters have gone out is reported as a short
// write; it shows as a failure only when no character was accepted. The final "b" is written \x62
// because a plain b would be read as part of the hexadecimal escape before it.
TEST(Utf16Output, AcceptsTheBytesOfTheCharactersThatWentOut) {
  // "a", "µ" (2 bytes), U+1F600 (4 bytes, 2 units), "b".
  const std::string_view text = "a\xC2\xB5\xF0\x9F\x98\x80\x62";
  const struct {
    const char* name;
    std::vector<Answer> script;
    WriteResult result;
    std::u16string delivered;
  } cases[] = {
      {"everything", {}, {WriteStatus::written, 8, 0}, u"a\u00B5\U0001F600b"},
      {"partial writes are continued",
       {take(1), take(3), take(1)},
       {WriteStatus::written, 8, 0},
       u"a\u00B5\U0001F600b"},
      {"interrupted writes are repeated",
       {{WriteStatus::interrupted, 0, 0}, take(2), {WriteStatus::interrupted, 0, 0}},
       {WriteStatus::written, 8, 0},
       u"a\u00B5\U0001F600b"},
      {"a failure after two characters", {take(2), fails(5)}, {WriteStatus::written, 3, 0}, u"a\u00B5"},
      {"half of a surrogate pair counts as not written",
       {take(3), fails(5)},
       {WriteStatus::written, 3, 0},
       u"a\u00B5\xD83D"},
      {"a failure before anything", {fails(5)}, {WriteStatus::failed, 0, 5}, u""},
      {"a missing output", {{WriteStatus::missing, 0, 6}}, {WriteStatus::missing, 0, 6}, u""},
      {"nothing taken", {take(0)}, {WriteStatus::written, 0, 0}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnits console{c.script};
    Utf16Output output = console.output();
    // A single call instead of write_all, since the result of one write is what the rows describe.
    const WriteResult result = output.write(text.data(), text.size());
    EXPECT_EQ(result.status, c.result.status);
    EXPECT_EQ(result.accepted, c.result.accepted);
    EXPECT_EQ(result.error_code, c.result.error_code);
    EXPECT_EQ(console.delivered(), c.delivered);
  }
}

TEST(Utf16Output, KeepsBytesHeldBackWhenTheWriteFails) {
  ScriptedUnits console{{fails(5)}};
  Utf16Output output = console.output();
  // The first byte of a two-byte character is accepted although nothing can be sent yet; from here
  // on the output has to remember it.
  const WriteResult held = output.write("\xC2", 1);
  EXPECT_EQ(held.status, WriteStatus::written);
  EXPECT_EQ(held.accepted, 1U);
  EXPECT_EQ(console.delivered(), u"");
  const WriteResult failed = output.write("\xB5s", 2);
  EXPECT_EQ(failed.status, WriteStatus::failed);
  // The failed write took none of its bytes, so the caller offers the same ones again. Had the
  // output dropped the held \xC2 on failure, \xB5 would now stand alone and no µ could come out.
  write_all(output, "\xB5s");
  EXPECT_EQ(console.delivered(), u"\u00B5s");
}

// 1500 characters are 3000 bytes but 1500 units, and CHUNK limits the units of one call. Comparing
// the whole text as well shows that no character is lost or doubled where one chunk ends and the
// next begins.
TEST(Utf16Output, WritesLongTextInChunks) {
  std::string text;
  std::u16string units;
  for (int i = 0; i < 1500; ++i) {
    text += "\xC2\xB5";
    units += u'\u00B5';
  }
  ScriptedUnits console;
  Utf16Output output = console.output();
  write_all(output, text);
  EXPECT_EQ(console.delivered(), units);
  EXPECT_LE(console.largest_call(), Utf16Output::CHUNK);
}

TEST(Utf16Output, CarriesTheReportThroughTheStream) {
  BenchmarkResults results;
  results.iterations = MEASURED_ITERATIONS;
  results.checksum = 3177711982.46484375;
  // 77955 ns puts the elapsed time in microseconds, so the micro sign appears in two lines. The
  // average is 0.77955 ns, which prints as 0.8 ns and 0.001 µs.
  set_elapsed_and_averages(results, ElapsedTime{0, 77955});
  // The first line is 24 units: 7, then 1, then the remaining 16, as the cap of 30 exceeds them.
  // Later lines are taken whole.
  ScriptedUnits console{{take(7), take(1), take(30)}};
  Utf16Output output = console.output();
  // Text passes from the stream to the UTF-16 output and on to the console. Each is declared after
  // the one it writes to, so destruction runs in the reverse order.
  ReportStream out{output.sink()};
  print_report(results, out);
  out.flush();
  EXPECT_EQ(console.delivered(),
            u"QUENDRIX_BENCH_RESULTS:\n"
            u"Total iterations: 100000\n"
            u"Checksum sum: 3177711982.4648\n"
            u"Total elapsed: 77.955\u00B5s\n"
            u"Average loop latency: 0.001 \u00B5s (0.8 ns)\n");
}

}  // namespace
}  // namespace quendrix
