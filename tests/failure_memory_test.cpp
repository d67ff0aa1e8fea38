// The benchmark's way from a failed write to its diagnostic and status 101
// allocates nothing: when memory is exhausted, that is how the failure is
// still told. (allocation_counter.hpp counts every operator new of the test
// executable.)
#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "bench/entry.hpp"
#include "report/os_error.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

WriteResult device_full(void* /*context*/, const char* /*data*/, std::size_t /*size*/) {
  return {WriteStatus::failed, 0, ENOSPC};
}

// What the program wrote to standard error, in a fixed buffer.
std::array<char, 1024> diagnostic{};
std::size_t diagnostic_size = 0;
void capture(std::string_view text) noexcept {
  for (const char c : text) {
    if (diagnostic_size < diagnostic.size()) {
      diagnostic[diagnostic_size++] = c;
    }
  }
}

BenchmarkResults fixed_results() {
  BenchmarkResults results;
  results.iterations = MEASURED_ITERATIONS;
  return results;
}

TEST(FailurePath, AFailedWriteIsToldWithoutAllocating) {
  const std::uint64_t before = testing::allocations();
  int status = 0;
  {
    ReportStream out{OutputSink{device_full, nullptr}};
    status = run_program(out, capture, fixed_results);
  }
  const std::uint64_t allocated = testing::allocations() - before;
  EXPECT_EQ(allocated, 0U);
  EXPECT_EQ(status, RUN_FAILURE_STATUS);
  const std::string_view told{diagnostic.data(), diagnostic_size};
  EXPECT_EQ(told, "quendrix-bench: the benchmark did not complete\nfailed printing to stdout: " +
                      std::string(os_error_text(ENOSPC).view()) + "\n");
}

// The failure's text is held in the object: kept whole up to its capacity
// and cut there, however the parts fall, always ended by a NUL for what().
TEST(FailurePath, TheTextIsKeptWholeUpToItsCapacityAndCutThere) {
  const std::string full(RunFailure::CAPACITY, 'x');
  const struct {
    const char* name;
    std::vector<std::string> parts;
    std::string text;
  } cases[] = {
      {"short", {"failed ", "printing"}, "failed printing"},
      {"at capacity in one part", {full}, full},
      {"at capacity in two parts", {full.substr(0, 500), full.substr(500)}, full},
      {"beyond it in one part", {full + "yz"}, full},
      {"beyond it in a later part", {full.substr(0, 510), "abcd", "more"}, full.substr(0, 510) + "ab"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> views(c.parts.begin(), c.parts.end());
    const RunFailure failure = views.empty()       ? RunFailure({})
                               : views.size() == 1 ? RunFailure(views[0])
                               : views.size() == 2 ? RunFailure({views[0], views[1]})
                                                   : RunFailure({views[0], views[1], views[2]});
    EXPECT_EQ(failure.text(), c.text);
    EXPECT_EQ(std::string_view(failure.what()), c.text);
  }
}

}  // namespace
}  // namespace quendrix
