// Writes every output of a set of fixed profiles into a folder, one file per
// profile and format (NAME.FORMAT), and each profile's JSON also as
// NAME.result.json for compare to read back (tools/output_snapshots.sh).
// Two builds' folders differ only where their writers do: a change meant to
// keep the outputs as they were is checked by comparing them, byte for byte.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile/results/summary.hpp"
#include "tests/profile_fixture.hpp"

namespace {

using namespace quendrix;

std::vector<std::pair<std::string, ProfileResults>> fixed_profiles() {
  std::vector<std::pair<std::string, ProfileResults>> profiles;
  const ProfileSetup setup = testing::setup_fixture();
  profiles.emplace_back("plain", testing::profile_fixture(testing::options_fixture(), setup));
  profiles.emplace_back("mismatch", testing::profile_fixture(testing::options_fixture(), setup, 2));

  RunOptions pinned = testing::options_fixture();
  pinned.cpu = 3;
  pinned.priority = 50;
  pinned.mlock = true;
  pinned.cpu_dma_latency_us = 0;
  pinned.break_above_ns = 900000;
  ProfileSetup pinned_setup = setup;
  pinned_setup.pinned_cpu = 3;
  pinned_setup.realtime = testing::realtime_fixture();
  profiles.emplace_back("pinned", testing::profile_fixture(pinned, pinned_setup));

  ProfileSetup periodic_setup = setup;
  periodic_setup.pinned_cpu = 3;
  periodic_setup.realtime = testing::realtime_fixture();
  profiles.emplace_back("periodic", testing::periodic_fixture(periodic_setup, false));
  profiles.emplace_back("periodic-broke", testing::periodic_fixture(periodic_setup, true));

  ProfileResults timed = testing::periodic_fixture(periodic_setup, false);
  timed.options.duration_ns = 500000000;
  timed.options.offset_ns = 250000;
  timed.options.break_on = BreakOn::wakeup;
  timed.options.break_above_ns = 29500;
  profiles.emplace_back("periodic-timed", std::move(timed));

  RunOptions loops = testing::options_fixture();
  loops.cpus = {2, 5};
  ProfileResults per_cpu = testing::profile_fixture(loops, setup);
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

  ProfileResults stopped = testing::profile_fixture(testing::options_fixture(), setup);
  stopped.stopped = EarlyStop{StopCause::sigint, 3, 2500};
  profiles.emplace_back("stopped", std::move(stopped));
  return profiles;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: output_snapshots FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  bool written = true;
  for (const auto& [name, results] : fixed_profiles()) {
    const ProfileSummary summary = summarize_profile(results);
    std::string path = folder;
    path.append("/").append(name).append(".");
    for (const ProfileFormat& format : PROFILE_FORMATS) {
      written = write_file(std::string(path).append(format.name), format.write(summary)) && written;
    }
    written = write_file(path.append("result.json"), json_report(summary)) && written;
  }
  if (!written) {
    std::cerr << "output_snapshots: a file in " << folder << " could not be written\n";
    return 4;
  }
  return 0;
}
