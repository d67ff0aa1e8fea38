// The write loop behind standard output and the exit status, against a
// scripted sink: partial writes, interruptions, zero-byte writes, a missing
// output and operating-system errors.
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bench/entry.hpp"
#include "bench/print_report.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"
#include "scripted_sink.hpp"

namespace quendrix {
namespace {

using testing::interrupted;
using testing::missing;
using testing::os_error;
using testing::Scripted;
using testing::take;

// The report is cut at its line feeds because each line goes out as one attempt when nothing
// disturbs it: the scripts and attempt counts below are reckoned in these pieces. This first line
// is 24 bytes long, which is why take(5), take(1) and take(18) together use it up exactly.
constexpr std::string_view LINE_1 = "QUENDRIX_BENCH_RESULTS:\n";
constexpr std::string_view LINE_2 = "Total iterations: 100000\n";
constexpr std::string_view LINE_3 = "Checksum sum: 3177711982.4648\n";
constexpr std::string_view LINE_4 = "Total elapsed: 77.955828ms\n";
// The micro sign is two bytes in UTF-8, \xC2\xB5. The 30 bytes taken of this line in the
// partial-write case end just after them.
constexpr std::string_view LINE_5 = "Average loop latency: 0.780 \xC2\xB5s (779.6 ns)\n";

// Stands in for a real run, so the report's text is known in advance: 77955828 ns over 100000
// iterations is 779.55828 ns each, printed as 779.6 ns and as 0.780 µs.
BenchmarkResults fixed_results() {
  BenchmarkResults results;
  results.iterations = MEASURED_ITERATIONS;
  results.checksum = 3177711982.46484375;
  set_elapsed_and_averages(results, ElapsedTime{0, 77955828});
  return results;
}

// Has the signature of fixed_results so that run_program can take either, but it always throws.
// The system's wording comes from os_error_text here and in the expected text, so the test does
// not depend on how a platform phrases EINVAL.
BenchmarkResults failing_clock() {
  throw RunFailure("failed to read the monotonic clock: " + std::string(os_error_text(EINVAL).view()));
}

// Global because the capture callback receives only the text and has no context argument. The
// callback appends, so each test must clear this before it runs the program.
std::string diagnostics;  // what the program wrote to its standard error
void capture_diagnostic(std::string_view text) noexcept { diagnostics.append(text); }

std::string full_report() {
  return std::string(LINE_1) + std::string(LINE_2) + std::string(LINE_3) + std::string(LINE_4) +
         std::string(LINE_5);
}

// The two-line diagnostic of a failure while printing. A clock failure has a different second
// line, so its test spells the text out.
std::string failure_diagnostic(std::string_view text) {
  return "quendrix-bench: the benchmark did not complete\nfailed printing to stdout: " + std::string(text) +
         "\n";
}

TEST(RunProgram, WritesOrFailsAsTheSystemAnswers) {
  const Scripted all;  // takes everything offered
  const struct {
    const char* name;
    std::vector<Scripted> script;
    std::string delivered;
    int status;
    std::string diagnostic;
    // Counts interrupted and zero-byte attempts too: the interrupted row has 5 lines and 4
    // interruptions, hence 9.
    std::size_t attempts;  // 0: not checked
  } cases[] = {
      {"every write whole", {}, full_report(), 0, "", 5},
      {"partial writes are continued",
       {take(5), take(1), take(18), all, take(3), take(7), all, all, take(30)},
       full_report(),
       0,
       "",
       0},
      {"interrupted writes are repeated",
       {interrupted(), all, interrupted(), interrupted(), all, all, interrupted(), all, all},
       full_report(),
       0,
       "",
       9},
      {"zero bytes on line 1",
       {take(0), take(0)},
       "",
       101,
       failure_diagnostic("failed to write whole buffer"),
       1},
      {"zero bytes on line 2, the last attempt at exit fails too",
       {all, take(0), take(0)},
       std::string(LINE_1),
       101,
       failure_diagnostic("failed to write the buffered data"),
       3},
      {"zero bytes on line 2, the last attempt at exit delivers it",
       {all, take(0), all},
       std::string(LINE_1) + std::string(LINE_2),
       101,
       failure_diagnostic("failed to write the buffered data"),
       3},
      {"partial line 4, then zero bytes",
       {all, all, all, take(3), take(0), take(0)},
       std::string(LINE_1) + std::string(LINE_2) + std::string(LINE_3) + "Tot",
       101,
       failure_diagnostic("failed to write the buffered data"),
       6},
      // The last attempt at exit sends what the failed write left, and only
      // that: each line arrives once, whole.
      {"partial line 4, then zero bytes, the last attempt at exit delivers the rest",
       {all, all, all, take(3), take(0), all},
       std::string(LINE_1) + std::string(LINE_2) + std::string(LINE_3) + std::string(LINE_4),
       101,
       failure_diagnostic("failed to write the buffered data"),
       6},
      {"partial line 2, then a full device, the last attempt at exit delivers the rest",
       {all, take(10), take(4), os_error(ENOSPC), all},
       std::string(LINE_1) + std::string(LINE_2),
       101,
       failure_diagnostic(os_error_text(ENOSPC).view()),
       5},
      {"missing output on line 1 discards everything", {missing()}, "", 0, "", 1},
      {"missing output on line 3 discards the rest",
       {all, all, missing()},
       std::string(LINE_1) + std::string(LINE_2),
       0,
       "",
       3},
      {"broken pipe on line 3",
       {all, all, os_error(EPIPE), os_error(EPIPE)},
       std::string(LINE_1) + std::string(LINE_2),
       101,
       failure_diagnostic(os_error_text(EPIPE).view()),
       4},
      {"device full on line 1",
       {os_error(ENOSPC)},
       "",
       101,
       failure_diagnostic(os_error_text(ENOSPC).view()),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    // Declared outside the inner block because the stream keeps a pointer to it through sink().
    testing::ScriptedSink sink{c.script};
    // No row expects -1, so a leftover value cannot pass for a result.
    int status = -1;
    {
      // The stream ends with this block, so whatever is written up to its destruction has been
      // recorded before the checks below.
      ReportStream out{sink.sink()};
      status = run_program(out, capture_diagnostic, fixed_results);
    }
    EXPECT_EQ(sink.delivered(), c.delivered);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(diagnostics, c.diagnostic);
    if (c.attempts != 0) {
      EXPECT_EQ(sink.attempts().size(), c.attempts);
    }
  }
}

// The sink has no script and would accept everything, so an empty delivery shows that no line was
// even offered successfully before the failure.
TEST(RunProgram, ClockFailureEndsTheRunBeforeAnyLine) {
  diagnostics.clear();
  testing::ScriptedSink sink;
  ReportStream out{sink.sink()};
  EXPECT_EQ(run_program(out, capture_diagnostic, failing_clock), RUN_FAILURE_STATUS);
  EXPECT_EQ(sink.delivered(), "");
  EXPECT_EQ(diagnostics,
            "quendrix-bench: the benchmark did not complete\n"
            "failed to read the monotonic clock: " +
                std::string(os_error_text(EINVAL).view()) + "\n");
}

TEST(ReportStream, HandsOverUpToTheLastLineFeedAndKeepsTheRest) {
  testing::ScriptedSink sink;
  ReportStream out{sink.sink()};
  out.write("a");
  // The line feed completes the held "a" to "ab\n"; the "c" after it stays in the buffer.
  out.write("b\nc");
  EXPECT_EQ(sink.delivered(), "ab\n");
  out.write("d\ne\nf");
  EXPECT_EQ(sink.delivered(), "ab\ncd\ne\n");
  // The second hand-over carried "cd\ne\n" in one attempt: the cut is at the last line feed, not
  // at each one.
  EXPECT_EQ(sink.attempts().size(), 2U);
  // The "f" has no line feed after it, so only a flush sends it.
  out.flush();
  EXPECT_EQ(sink.delivered(), "ab\ncd\ne\nf");
}

TEST(ReportStream, TextLongerThanTheBufferGoesOutWhole) {
  testing::ScriptedSink sink;
  ReportStream out{sink.sink()};
  // Ten characters more than the buffer holds, and without a line feed. The parentheses matter:
  // braces would select the constructor that takes a list of characters.
  const std::string long_text(ReportStream::CAPACITY + 10, 'x');
  out.write("head ");
  // The buffered "head " has to go out ahead of this text. Only order and completeness are
  // checked, not the number of attempts.
  out.write(long_text);
  out.write("\n");
  out.flush();
  EXPECT_EQ(sink.delivered(), "head " + long_text + "\n");
}

}  // namespace
}  // namespace quendrix
