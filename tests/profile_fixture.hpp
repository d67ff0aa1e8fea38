// A profile made of known samples, for the tests of the writers and of the
// entry point: three runs of 1000 steps with a tail, a clock and a bound.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profile/measure/provenance.hpp"
#include "profile/measure/runs.hpp"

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
  results.clock_granularity_ns = 10;
  results.bookkeeping_ns = 2.5;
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
    results.runs.push_back(summarize_run(run_histogram, bound_histogram, checksum));
  }
  return results;
}

// A periodic profile of known samples: two runs of 500 steps released every
// 1 ms, their wake-up and compute times known, response the sum; a few
// misses of a 30 us deadline; `broke`: the second run stopped at its step 4.
inline constexpr std::uint64_t FIXTURE_PERIOD_NS = 1000000;
inline constexpr std::uint64_t FIXTURE_DEADLINE_NS = 30000;

inline ProfileResults periodic_fixture(const ProfileSetup& setup, bool broke = false) {
  ProfileResults results;
  results.options.repetitions = 2;
  results.options.iterations = 500;
  results.options.warmup = 10;
  results.options.period_ns = FIXTURE_PERIOD_NS;
  results.options.deadline_ns = FIXTURE_DEADLINE_NS;
  if (broke) {
    results.options.break_above_ns = 40000;
  }
  results.setup = setup;
  results.periodic.emplace();
  results.periodic->timer = "scripted timer";
  for (std::uint64_t i = 0; i < 100; ++i) {
    results.clock.record(25);
  }
  // A periodic step has two readings of its own: no bookkeeping in it.
  results.clock_granularity_ns = 10;
  const auto histograms = std::make_unique<PeriodicHistograms>();
  LatencyHistogram bound;
  for (std::uint64_t run = 1; run <= 2; ++run) {
    histograms->wakeup.clear();
    histograms->compute.clear();
    histograms->response.clear();
    bound.clear();
    DeadlineCounts deadline;
    const std::uint64_t steps = broke && run == 2 ? 4 : 500;
    for (std::uint64_t i = 0; i < steps; ++i) {
      // Every hundredth step of the first run wakes 29 us late and misses.
      const std::uint64_t wakeup = run == 1 && i % 100 == 99 ? 29000 + i : 20000 + (i * 13) % 5000;
      const std::uint64_t compute = 1500 + (i * 7) % 500 + run;
      histograms->wakeup.record(wakeup);
      histograms->compute.record(compute);
      histograms->response.record(wakeup + compute);
      deadline.misses += wakeup + compute > FIXTURE_DEADLINE_NS ? 1 : 0;
    }
    if (run == 1) {
      deadline.longest_miss_run = 1;
      deadline.overruns = 1;
      deadline.skipped_releases = 2;
      deadline.longest_missed_periods = 3;  // a step that missed, and the two releases after it
    }
    for (std::uint64_t i = 0; i < steps / 10 + 1; ++i) {
      bound.record(1000 + i % 7);
    }
    RunResult result =
        summarize_run(histograms->compute, bound, FIXTURE_CHECKSUM + static_cast<double>(steps));
    result.wakeup = summarize(histograms->wakeup);
    result.response = summarize(histograms->response);
    result.deadline = deadline;
    results.runs.push_back(result);
    results.steps.merge(histograms->compute);
    results.bound.merge(bound);
    results.periodic->wakeup.merge(histograms->wakeup);
    results.periodic->response.merge(histograms->response);
    results.periodic->deadline.merge(deadline);
  }
  if (broke) {
    BreakEvidence evidence;
    evidence.run = 2;
    for (std::uint64_t step = 1; step <= 3; ++step) {
      evidence.before.push_back({step, (step - 1) * FIXTURE_PERIOD_NS, 20000, 1500, 21500});
    }
    evidence.step = {4, 3 * FIXTURE_PERIOD_NS, 39000, 1600, 40600};
    results.broke = evidence;
  }
  return results;
}

// A periodic profile of one loop on each of CPUs 7 and 8, one run each,
// released every 1 ms for half a second: CPU 7 ran all 500 releases' steps,
// CPU 8 ran 480 (slower: twice CPU 7's compute time), missed 3 and skipped
// 20 releases after an overrun. The runs did two step counts, each checked
// against its count's reference.
inline ProfileResults cpus_fixture(const ProfileSetup& setup) {
  ProfileResults results;
  results.options.repetitions = 1;
  results.options.warmup = 10;
  results.options.period_ns = FIXTURE_PERIOD_NS;
  results.options.duration_ns = 500 * FIXTURE_PERIOD_NS;
  results.options.cpus = {7, 8};
  results.setup = setup;
  results.setup.provenance.pinned_cpu = "7,8, one loop on each";
  results.setup.realtime.cpus = {{7, {false, false, std::vector<unsigned>{}}},
                                 {8, {false, false, std::vector<unsigned>{}}}};
  results.periodic.emplace();
  results.periodic->timer = "scripted timer";
  for (std::uint64_t i = 0; i < 100; ++i) {
    results.clock.record(25);
  }
  results.clock_granularity_ns = 10;
  for (const unsigned cpu : {7U, 8U}) {
    CpuResults loop;
    loop.cpu = cpu;
    loop.periodic.emplace();
    loop.periodic->timer = "scripted timer";
    const std::uint64_t steps = cpu == 7 ? 500 : 480;
    DeadlineCounts deadline;
    for (std::uint64_t i = 0; i < steps; ++i) {
      const std::uint64_t wakeup = 20000 + (i * 13) % 5000;
      const std::uint64_t compute = (cpu == 7 ? 1000 : 2000) + (i * 7) % 100;
      const bool late = cpu == 8 && i % 100 == 50 && i < 350;
      loop.periodic->wakeup.record(late ? wakeup + 2000000 : wakeup);
      loop.periodic->response.record((late ? wakeup + 2000000 : wakeup) + compute);
      loop.steps.record(compute);
      deadline.misses += late ? 1 : 0;
    }
    if (cpu == 8) {
      deadline.longest_miss_run = 1;
      deadline.overruns = 3;
      deadline.skipped_releases = 20;
      deadline.longest_missed_periods = 8;
    }
    for (std::uint64_t i = 0; i < steps / 10; ++i) {
      loop.bound.record(1000 + i % 7);
    }
    RunResult run = summarize_run(loop.steps, loop.bound, FIXTURE_CHECKSUM + static_cast<double>(steps));
    run.cpu = cpu;
    run.wakeup = summarize(loop.periodic->wakeup);
    run.response = summarize(loop.periodic->response);
    run.deadline = deadline;
    loop.periodic->deadline = deadline;
    loop.runs.push_back(run);
    results.runs.push_back(run);
    results.steps.merge(loop.steps);
    results.bound.merge(loop.bound);
    results.periodic->wakeup.merge(loop.periodic->wakeup);
    results.periodic->response.merge(loop.periodic->response);
    results.periodic->deadline.merge(deadline);
    results.cpus.push_back(std::move(loop));
  }
  results.checksums = {2, true, std::nullopt, 0.0};
  return results;
}

// The real-time setup of a periodic profile on a machine that tells all.
inline RealtimeSetup realtime_fixture() {
  RealtimeSetup realtime;
  realtime.priority = 80;
  realtime.memory_locked = true;
  realtime.scheduling = {"SCHED_FIFO", 80, "SCHED_FIFO at priority 80"};
  realtime.cpus = {{3, {false, false, std::vector<unsigned>{10}}}};
  realtime.throttling = RealtimeThrottling{950000, 1000000};
  realtime.clock_resolution_ns = 1;
  return realtime;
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

// A profile of each kind, named: back to back (with equal checksums, with
// one that differs, pinned with every setting of the real-time setup),
// periodic (whole, stopped at a break, of a time with an offset and a break
// on the wake-up), one loop per CPU, and stopped by an interrupt. Every
// output of each is what a change of the writers is held to.
inline std::vector<std::pair<std::string, ProfileResults>> fixed_profiles() {
  std::vector<std::pair<std::string, ProfileResults>> profiles;
  const ProfileSetup setup = setup_fixture();
  profiles.emplace_back("plain", profile_fixture(options_fixture(), setup));
  profiles.emplace_back("mismatch", profile_fixture(options_fixture(), setup, 2));

  RunOptions pinned = options_fixture();
  pinned.cpu = 3;
  pinned.priority = 50;
  pinned.mlock = true;
  pinned.cpu_dma_latency_us = 0;
  pinned.break_above_ns = 900000;
  ProfileSetup pinned_setup = setup;
  pinned_setup.pinned_cpu = 3;
  pinned_setup.realtime = realtime_fixture();
  profiles.emplace_back("pinned", profile_fixture(pinned, pinned_setup));

  ProfileSetup periodic_setup = setup;
  periodic_setup.pinned_cpu = 3;
  periodic_setup.realtime = realtime_fixture();
  profiles.emplace_back("periodic", periodic_fixture(periodic_setup, false));
  profiles.emplace_back("periodic-broke", periodic_fixture(periodic_setup, true));

  ProfileResults timed = periodic_fixture(periodic_setup, false);
  timed.options.duration_ns = 500000000;
  timed.options.offset_ns = 250000;
  timed.options.break_on = BreakOn::wakeup;
  timed.options.break_above_ns = 29500;
  profiles.emplace_back("periodic-timed", std::move(timed));

  RunOptions loops = options_fixture();
  loops.cpus = {2, 5};
  ProfileResults per_cpu = profile_fixture(loops, setup);
  for (std::size_t i = 0; i < per_cpu.runs.size(); ++i) {
    per_cpu.runs[i].cpu = loops.cpus[i % 2];
  }
  for (const unsigned cpu : loops.cpus) {
    CpuResults loop;
    loop.cpu = cpu;
    for (const RunResult& run : per_cpu.runs) {
      if (run.cpu == cpu) {
        loop.runs.push_back(run);
      }
    }
    loop.steps.merge(per_cpu.steps);
    loop.bound.merge(per_cpu.bound);
    per_cpu.cpus.push_back(std::move(loop));
  }
  profiles.emplace_back("per-cpu", std::move(per_cpu));

  ProfileResults stopped = profile_fixture(options_fixture(), setup);
  stopped.stopped = EarlyStop{StopCause::sigint, 3, 2500};
  profiles.emplace_back("stopped", std::move(stopped));
  return profiles;
}

}  // namespace quendrix::testing
