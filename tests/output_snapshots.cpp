// Writes every output of a set of fixed profiles into a folder, one file per
// profile and format (NAME.FORMAT), and each profile's JSON also as
// NAME.result.json for compare to read back (tools/output_snapshots.sh).
// Two builds' folders differ only where their writers do: a change meant to
// keep the outputs as they were is checked by comparing them, byte for byte.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "profile/output/writers.hpp"
#include "profile/results/summary.hpp"
#include "tests/profile_fixture.hpp"

namespace {

using namespace quendrix;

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
  for (const auto& [name, results] : testing::fixed_profiles()) {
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
