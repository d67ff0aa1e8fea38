// A stand-in for another build's program, for the tests of `ab`: it prints
// a result at once, as quendrix-bench's five lines or as a profile's JSON,
// whose latency follows fake_build_model.hpp, and records how it was run.
// What it does is set by the file beside it, its own name with ".conf"
// added, one "key=value" a line:
//   kind=bench|profile|garbage|empty|launcher   what it prints (default bench)
//   latency_ns=N, drift=F, noise=F, seed=N      the model's figures
//   shift=F, shift_runs=N   the machine's state: its share, the runs it holds
//   state=FILE   a file shared by the stand-ins of one test: a byte is added
//                for every run, and their count is the machine's count
//   log=FILE     a line for every run: its name, its CPUs and its arguments
//   exit=N       its exit status (from the machine's count exit_from=N on,
//                with a state file); sleep_ms=N before printing; flood_mib=N
//                MiB of text after its result; stderr=TEXT a line there
//   checksum=TEXT, build_type=TEXT, warning=TEXT  in what it prints
// A launcher (kind=launcher) logs its arguments, then runs them as a
// program in its place.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/fake_build_model.hpp"
#include "tests/fake_build_platform.hpp"

namespace {

using Config = std::map<std::string, std::string, std::less<>>;

Config read_config(const std::string& path) {
  Config config;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      config[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return config;
}

std::string value_of(const Config& config, std::string_view key, std::string_view otherwise) {
  const auto found = config.find(key);
  return found != config.end() ? found->second : std::string(otherwise);
}

double number_of(const Config& config, std::string_view key, double otherwise) {
  const std::string text = value_of(config, key, "");
  double value = otherwise;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::uint64_t count_of(const Config& config, std::string_view key, std::uint64_t otherwise) {
  const std::string text = value_of(config, key, "");
  std::uint64_t value = otherwise;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The next count of the machine's runs: one more byte in the state file,
// whose size after it is the count.
std::uint64_t next_count(const std::string& state) {
  if (state.empty()) {
    return 0;
  }
  std::ofstream file(state, std::ios::binary | std::ios::app);
  file.put('.');
  file.flush();
  const std::streamoff size = file.tellp();
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

std::string number_text(double value, int decimals) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  return {buffer.data(), result.ptr};
}

std::string shortest_text(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), result.ptr};
}

// The value of `--name VALUE` among `arguments`, or `otherwise`.
std::string argument(std::span<char*> arguments, std::string_view name, std::string_view otherwise) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == name) {
      return arguments[i + 1];
    }
  }
  return std::string(otherwise);
}

void write_all(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void print_bench(double latency_ns, const std::string& checksum) {
  const double total_ns = latency_ns * 100000.0;
  write_all("QUENDRIX_BENCH_RESULTS:\nTotal iterations: 100000\nChecksum sum: " + checksum +
            "\nTotal elapsed: " + number_text(total_ns / 1e6, 6) + "ms\nAverage loop latency: " +
            number_text(latency_ns / 1000.0, 3) + " \xC2\xB5s (" + number_text(latency_ns, 1) + " ns)\n");
}

void print_profile(const std::vector<double>& latencies, const Config& config, std::span<char*> arguments) {
  const std::string iterations = argument(arguments, "--iterations", "100000");
  const std::string cpu = argument(arguments, "--cpu", "null");
  const std::string checksum = value_of(config, "checksum", "3177711982.4648");
  std::string runs;
  double sum = 0.0;
  for (std::size_t i = 0; i < latencies.size(); ++i) {
    runs += std::string(i == 0 ? "" : ",\n    ") + "{\"run\": " + std::to_string(i + 1) +
            ", \"mean_ns\": " + shortest_text(latencies[i]) + ", \"checksum\": " + checksum + "}";
    sum += latencies[i];
  }
  const double mean = sum / static_cast<double>(latencies.size());
  const std::string build_type = value_of(config, "build_type", "Release");
  const std::string warning = value_of(config, "warning", "");
  std::string provenance;
  for (const char* key :
       {"version", "commit", "compiler", "target", "flags", "c_library", "cpu_model", "logical_cpus",
        "pinned_cpu", "governor", "smt", "load_average", "os", "kernel", "host", "start_time_utc"}) {
    provenance += std::string("\"") + key + "\": \"fake " + key + "\", ";
  }
  write_all(
      "{\n  \"schema\": \"quendrix-profile/2\",\n  \"version\": \"0.0.0\",\n  \"config\": "
      "{\"repetitions\": " +
      std::to_string(latencies.size()) + ", \"iterations\": " + iterations +
      ", \"warmup\": " + argument(arguments, "--warmup", "10000") + ", \"cpu\": " + cpu +
      ", \"period_ns\": null, \"duration_ns\": null, \"break_above_ns\": null},\n  \"provenance\": {" +
      provenance + R"("build_type": ")" + build_type + "\"},\n  \"steps\": {\"mean_ns\": " +
      shortest_text(mean) + ", \"p50_ns\": " + std::to_string(static_cast<std::uint64_t>(mean)) +
      ", \"p99_ns\": " + std::to_string(static_cast<std::uint64_t>(mean * 2)) +
      ", \"max_ns\": " + std::to_string(static_cast<std::uint64_t>(mean * 10)) +
      "},\n  \"curve\": [{\"value_ns\": " + std::to_string(static_cast<std::uint64_t>(mean)) +
      ", \"count\": " + iterations + "}],\n  \"runs\": [" + runs + "],\n  \"warnings\": [" +
      (warning.empty() ? "" : "\"" + warning + "\"") + "],\n  \"notes\": []\n}\n");
}

}  // namespace

int main(int argc, char** argv) {
  quendrix::fake::binary_output();
  const std::span<char*> words(argv, static_cast<std::size_t>(argc));
  const std::span<char*> arguments = words.subspan(1);
  const std::string self = quendrix::fake::own_path(argv[0]);
  const Config config = read_config(self + ".conf");
  const std::string kind = value_of(config, "kind", "bench");

  if (const std::string log = value_of(config, "log", ""); !log.empty()) {
    std::string line = value_of(config, "name", self) + " cpus=" + quendrix::fake::affinity_text() + " args=";
    for (char* word : arguments) {
      line += std::string("[") + word + "]";
    }
    std::ofstream(log, std::ios::binary | std::ios::app) << line << "\n";
  }
  if (value_of(config, "unpin", "") == "yes") {
    quendrix::fake::unpin();
  }
  if (kind == "launcher") {
    return arguments.empty() ? 127 : quendrix::fake::launch(arguments);
  }
  if (const std::uint64_t sleep_ms = count_of(config, "sleep_ms", 0); sleep_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
  }
  if (const std::string line = value_of(config, "stderr", ""); !line.empty()) {
    std::fputs((line + "\n").c_str(), stderr);
  }
  const quendrix::fake::LatencyModel model{
      number_of(config, "latency_ns", 700.0), number_of(config, "drift", 0.0),
      number_of(config, "noise", 0.0),        count_of(config, "seed", 1),
      number_of(config, "shift", 0.0),        count_of(config, "shift_runs", 0)};
  const std::string state = value_of(config, "state", "");
  std::uint64_t count = 0;
  if (kind == "bench") {
    count = next_count(state);
    print_bench(quendrix::fake::latency_at(model, count), value_of(config, "checksum", "3177711982.4648"));
  } else if (kind == "profile") {
    std::uint64_t repetitions = 1;
    const std::string given = argument(arguments, "--repetitions", "1");
    std::from_chars(given.data(), given.data() + given.size(), repetitions);
    std::vector<double> latencies;
    for (std::uint64_t i = 0; i < repetitions; ++i) {
      count = next_count(state);
      latencies.push_back(quendrix::fake::latency_at(model, count));
    }
    print_profile(latencies, config, arguments);
  } else if (kind == "garbage") {
    write_all("Usage: something else entirely\n");
  }
  if (const std::uint64_t flood = count_of(config, "flood_mib", 0); flood > 0) {
    const std::string mebibyte(std::size_t{1} << 20U, 'x');
    for (std::uint64_t i = 0; i < flood; ++i) {
      write_all(mebibyte);
    }
  }
  std::fflush(stdout);
  return count >= count_of(config, "exit_from", 0) ? static_cast<int>(count_of(config, "exit", 0)) : 0;
}
