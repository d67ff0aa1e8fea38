// The benchmark's way from a failed write to its diagnostic and status 101
// allocates nothing: when memory is exhausted, that is how the failure is
// still told. (allocation_counter.hpp counts every operator new of the test
// executable.)
#include <array>
#include <cerrno>
#include <string_view>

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

}  // namespace
}  // namespace quendrix
