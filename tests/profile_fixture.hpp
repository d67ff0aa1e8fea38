// A profile made of known samples, for the tests of the writers and of the
// entry point: three runs of 1000 steps with a tail, a clock and a bound.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "profile/profiler.hpp"
#include "profile/provenance.hpp"

namespace quendrix::testing {

inline constexpr double FIXTURE_CHECKSUM = 3177711982.46484375;

// `mismatched_run`: 0 for equal checksums, else the run (from 1) whose
// checksum is one unit in the last place off.
inline ProfileResults profile_fixture(const RunOptions& options, const ProfileSetup& setup,
                                      unsigned mismatched_run = 0) {
  ProfileResults results;
  results.options = options;
  results.setup = setup;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    results.clock.record(i % 10 == 0 ? 31 : 20);
  }
  LatencyHistogram run_histogram;
  for (std::uint64_t run = 1; run <= 3; ++run) {
    run_histogram.clear();
    for (std::uint64_t i = 0; i < 1000; ++i) {
      run_histogram.record(780 + (i * 37) % 200 + run * 3);
    }
    run_histogram.record(52479 * run);  // one slow step per run
    results.steps.merge(run_histogram);
    LatencyHistogram bound_histogram;
    for (std::uint64_t i = 0; i < 1000; ++i) {
      bound_histogram.record(700 + i % 50 + run);
    }
    results.bound.merge(bound_histogram);
    const double checksum =
        run == mismatched_run ? std::nextafter(FIXTURE_CHECKSUM, 1e300) : FIXTURE_CHECKSUM;
    results.runs.push_back(run_result(run_histogram, bound_histogram, checksum));
  }
  return results;
}

// A provenance whose every field is set, some with characters that each
// format must escape.
inline Provenance provenance_fixture() {
  Provenance provenance;
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    provenance.*field.value = std::string(field.key) + " of the fixture";
  }
  provenance.version = "9.9.9";
  provenance.build_type = "Release";
  provenance.governor = "odd \"governor\", with a comma";
  provenance.cpu_model = R"(CPU <model> | & \ "brand")";
  provenance.pinned_cpu = "not pinned";
  return provenance;
}

inline ProfileSetup setup_fixture() {
  ProfileSetup setup;
  setup.start_cpu = 4;
  setup.governor = "odd \"governor\", with a comma";
  setup.optimized = true;
  setup.provenance = provenance_fixture();
  return setup;
}

inline RunOptions options_fixture() {
  RunOptions options;
  options.repetitions = 3;
  options.iterations = 1001;
  options.warmup = 100;
  return options;
}

}  // namespace quendrix::testing
