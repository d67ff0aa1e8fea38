// Runs a fuzz target on the inputs it is given, without libFuzzer: every
// file named, and every file of every folder named, once each. So the
// seeds (and any input a fuzzer once found, kept among them) are checked by
// every build, with any compiler, in the ordinary test suite. Exits 0 when
// every input went through, 1 when an argument cannot be read; a broken check
// aborts, as under libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>
#include <vector>

// The fuzz target, as libFuzzer calls it.
// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool run_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fputs(("cannot read " + path.string() + "\n").c_str(), stderr);
    return false;
  }
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  std::size_t inputs = 0;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::filesystem::path path(arguments[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path)) {
        if (!entry.is_regular_file()) {
          continue;
        }
        if (!run_file(entry.path())) {
          return 1;
        }
        ++inputs;
      }
    } else if (!run_file(path)) {
      return 1;
    } else {
      ++inputs;
    }
  }
  std::fputs((std::to_string(inputs) + " inputs went through\n").c_str(), stdout);
  return inputs > 0 ? 0 : 1;
}
