// Writes the plots of a few known profiles into a folder, for the check of
// their labels in a browser (plot_labels_test.sh): the fixtures of the
// writers' tests, and the shapes that crowd a plot's labels (percentiles
// that all fall on one value, a single step, a maximum far above the rest,
// a bound far below the steps).
// Usage: quendrix_plot_samples FOLDER
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile_fixture.hpp"

namespace quendrix {
namespace {

// A back-to-back profile of one run of `samples`, its bound `bound_ns`.
ProfileResults profile_of(const std::vector<std::uint64_t>& samples, std::uint64_t bound_ns) {
  ProfileResults results;
  results.options.repetitions = 1;
  results.options.iterations = samples.size();
  results.setup = testing::setup_fixture();
  results.clock.record(20);
  LatencyHistogram steps;
  for (const std::uint64_t sample : samples) {
    steps.record(sample);
  }
  LatencyHistogram bound;
  bound.record(bound_ns);
  results.steps.merge(steps);
  results.bound.merge(bound);
  results.runs.push_back(summarize_run(steps, bound, testing::FIXTURE_CHECKSUM));
  return results;
}

std::vector<std::uint64_t> repeated(std::uint64_t value, std::size_t count) {
  std::vector<std::uint64_t> values(count, value);
  return values;
}

bool write(const std::string& folder, const std::string& name, const std::string& svg) {
  std::ofstream file(folder + "/" + name, std::ios::binary);
  file << svg;
  return static_cast<bool>(file.flush());
}

}  // namespace
}  // namespace quendrix

int main(int argc, char** argv) {
  using namespace quendrix;
  if (argc != 2) {
    std::cerr << "usage: quendrix_plot_samples FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  ProfileSetup periodic_setup = testing::setup_fixture();
  periodic_setup.pinned_cpu = 3;
  periodic_setup.realtime = testing::realtime_fixture();

  std::vector<std::uint64_t> crowded = repeated(800, 200000);
  crowded.push_back(801);
  std::vector<std::uint64_t> far_max = repeated(600, 50000);
  far_max.push_back(std::uint64_t{1} << 40U);
  std::vector<std::uint64_t> widening;
  for (std::uint64_t i = 0; i < 100000; ++i) {
    widening.push_back(500 + i % 9000);
  }

  const struct {
    const char* name = nullptr;
    ProfileResults results;
  } samples[] = {
      {"back-to-back.svg", testing::profile_fixture(testing::options_fixture(), testing::setup_fixture())},
      {"periodic.svg", testing::periodic_fixture(periodic_setup, true)},
      {"crowded.svg", profile_of(crowded, 790)},
      {"one-step.svg", profile_of({800}, 700)},
      {"far-max.svg", profile_of(far_max, 2)},
      {"widening.svg", profile_of(widening, 400)},
  };
  bool written = true;
  for (const auto& sample : samples) {
    written = write(folder, sample.name, svg_plot(summarize_profile(sample.results))) && written;
  }
  if (!written) {
    std::cerr << "quendrix_plot_samples: cannot write into " << folder << "\n";
    return 1;
  }
  return 0;
}
