// Where a result came from: the build, baked in when it was built, and the
// machine and the moment of the run, read when the run starts. Every output
// carries the same fields, as text; what cannot be told reads "unknown" or
// says why ("not pinned", "not reported").
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quendrix {

inline constexpr std::string_view UNKNOWN = "unknown";

struct Provenance {
  std::string version{UNKNOWN};
  // The source commit in full; "-dirty" follows it when the tree had local
  // changes; "unknown" for a build outside a repository.
  std::string commit{UNKNOWN};
  std::string compiler{UNKNOWN};    // "GNU 12.2.0"
  std::string target{UNKNOWN};      // "x86_64-linux-gnu"
  std::string build_type{UNKNOWN};  // "Release"
  // The flags that decide the code: optimisation, -march and the like, and
  // the pinned arithmetic ("-O3 -ffp-contract=off").
  std::string flags{UNKNOWN};
  std::string c_library{UNKNOWN};  // "glibc 2.36": the sine comes from it
  std::string cpu_model{UNKNOWN};  // the processor's brand string
  std::string logical_cpus{UNKNOWN};
  std::string pinned_cpu{UNKNOWN};    // "3" or "not pinned"
  std::string governor{UNKNOWN};      // "performance", or "not reported"
  std::string smt{UNKNOWN};           // "on", "off", "not supported", or "not reported"
  std::string load_average{UNKNOWN};  // "0.52 0.61 0.70" (1, 5 and 15 minutes), or "not reported"
  std::string os{UNKNOWN};            // "Debian GNU/Linux 12 (bookworm)"
  std::string kernel{UNKNOWN};        // "Linux 6.1.0-18-amd64"
  std::string host{UNKNOWN};
  std::string start_time_utc{UNKNOWN};  // ISO 8601: "2026-12-20T14:03:12Z"
  // The clock that timed the steps: "clock_gettime(CLOCK_MONOTONIC)", "TSC
  // (lfence; rdtsc; lfence), calibrated against QueryPerformanceCounter" (profile_clock.hpp).
  std::string clock{UNKNOWN};

  friend bool operator==(const Provenance&, const Provenance&) = default;
};

struct ProvenanceField {
  std::string_view key;    // in the files
  std::string_view label;  // for people
  std::string Provenance::*value;
  // Part of the setup a comparison names when it differs; the load and the
  // start time differ from run to run and are not.
  bool describes_setup;
};

// Every field, in the order every output lists them.
inline constexpr std::array<ProvenanceField, 18> PROVENANCE_FIELDS = {{
    {"version", "version", &Provenance::version, true},
    {"commit", "source commit", &Provenance::commit, true},
    {"compiler", "compiler", &Provenance::compiler, true},
    {"target", "target", &Provenance::target, true},
    {"build_type", "build type", &Provenance::build_type, true},
    {"flags", "compile flags", &Provenance::flags, true},
    {"c_library", "C library", &Provenance::c_library, true},
    {"cpu_model", "CPU", &Provenance::cpu_model, true},
    {"logical_cpus", "logical CPUs", &Provenance::logical_cpus, true},
    {"pinned_cpu", "pinned to CPU", &Provenance::pinned_cpu, true},
    {"governor", "frequency governor", &Provenance::governor, true},
    {"smt", "SMT", &Provenance::smt, true},
    {"load_average", "load average at start", &Provenance::load_average, false},
    {"os", "operating system", &Provenance::os, true},
    {"kernel", "kernel", &Provenance::kernel, true},
    {"host", "host", &Provenance::host, true},
    {"start_time_utc", "started (UTC)", &Provenance::start_time_utc, false},
    {"clock", "steps timed by", &Provenance::clock, true},
}};

// What the build baked in (build_info.cpp and the generated source commit).
struct BuildInfo {
  std::string version;
  std::string commit;
  std::string compiler;
  std::string target;
  std::string build_type;  // may be empty: a build without a configuration
  std::string flags;
  bool optimized = true;  // whether the compiler optimised this build
};

BuildInfo build_info();

// The source commit the build was made from, as the build wrote it.
std::string_view source_commit() noexcept;

// What the system tells about itself; one file per platform implements it.
struct SystemFacts {
  std::string c_library;
  std::string cpu_model;
  std::string smt;
  std::string load_average;
  std::string os;
  std::string kernel;
  std::string host;
};

// `root` stands for the file system's root where the system tells through
// files (Linux: /etc, /proc and /sys), so that a test can point the reader
// at a prepared folder; empty, it is the real one. Windows asks the
// registry and the system, and has no use for it.
SystemFacts system_facts(const std::string& root = "");

// `time` as ISO 8601 in UTC to the second: "2026-12-20T14:03:12Z".
std::string utc_time_text(std::chrono::system_clock::time_point time);

// The whole provenance of a run that starts at `start`; an empty text of
// `build` or `system` becomes "unknown".
Provenance describe_run(const BuildInfo& build, const SystemFacts& system, unsigned logical_cpus,
                        std::optional<unsigned> pinned_cpu, const std::optional<std::string>& governor,
                        std::chrono::system_clock::time_point start);

}  // namespace quendrix
