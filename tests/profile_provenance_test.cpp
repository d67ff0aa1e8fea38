// Where a result came from: every field of the provenance from its own
// source, what stands in for a source that tells nothing, and the start time
// as ISO 8601.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "profile/measure/provenance.hpp"

namespace quendrix {
namespace {

using namespace std::chrono;

TEST(UtcTimeText, IsIso8601InUtcToTheSecond) {
  const struct {
    system_clock::time_point time;
    std::string text;
  } cases[] = {
      {sys_days{1970y / January / 1}, "1970-01-01T00:00:00Z"},
      // A day above 12, so that a day in the month's place shows.
      {sys_days{2026y / December / 20} + 14h + 3min + 12s, "2026-12-20T14:03:12Z"},
      // Every part below ten has its zero; the month and the day differ.
      {sys_days{2030y / January / 5} + 7h + 8min + 9s, "2030-01-05T07:08:09Z"},
      // A leap day's last second; the part of a second is cut, not rounded.
      {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59Z"},
      {system_clock::time_point{seconds{1000000000}}, "2001-09-09T01:46:40Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utc_time_text(c.time), c.text);
  }
}

// Each field from its own source, every value distinct, so that a field
// taken from another source shows.
TEST(DescribeRun, TakesEveryFieldFromItsOwnSource) {
  BuildInfo build;
  build.version = "1.2.3";
  build.commit = "0123456789abcdef0123456789abcdef01234567-dirty";
  build.compiler = "GNU 12.2.0";
  build.target = "x86_64-linux-gnu";
  build.build_type = "RelWithDebInfo";
  build.flags = "-O2 -ffp-contract=off";
  SystemFacts system;
  system.c_library = "glibc 2.36";
  system.cpu_model = "AMD EPYC 7B13 64-Core Processor";
  system.smt = "off";
  system.load_average = "0.52 0.61 0.70";
  system.os = "Debian GNU/Linux 12 (bookworm)";
  system.kernel = "Linux 6.1.0-18-amd64";
  system.host = "builder";
  const system_clock::time_point start = sys_days{2026y / December / 20} + 14h + 3min + 12s;

  const struct {
    const char* name;
    Provenance provenance;
    std::string version, commit, compiler, target, build_type, flags, c_library, cpu_model, logical_cpus,
        pinned_cpu, governor, smt, load_average, os, kernel, host, start_time_utc;
  } cases[] = {
      {"everything told", describe_run(build, system, 1, 3U, std::string("performance"), start), "1.2.3",
       "0123456789abcdef0123456789abcdef01234567-dirty", "GNU 12.2.0", "x86_64-linux-gnu", "RelWithDebInfo",
       "-O2 -ffp-contract=off", "glibc 2.36", "AMD EPYC 7B13 64-Core Processor", "1", "3", "performance",
       "off", "0.52 0.61 0.70", "Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64", "builder",
       "2026-12-20T14:03:12Z"},
      {"nothing told", describe_run(BuildInfo{}, SystemFacts{}, 0, std::nullopt, std::nullopt, start),
       "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown",
       "not pinned", "not reported", "unknown", "unknown", "unknown", "unknown", "unknown",
       "2026-12-20T14:03:12Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Provenance& p = c.provenance;
    EXPECT_EQ(p.version, c.version);
    EXPECT_EQ(p.commit, c.commit);
    EXPECT_EQ(p.compiler, c.compiler);
    EXPECT_EQ(p.target, c.target);
    EXPECT_EQ(p.build_type, c.build_type);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.c_library, c.c_library);
    EXPECT_EQ(p.cpu_model, c.cpu_model);
    EXPECT_EQ(p.logical_cpus, c.logical_cpus);
    EXPECT_EQ(p.pinned_cpu, c.pinned_cpu);
    EXPECT_EQ(p.governor, c.governor);
    EXPECT_EQ(p.smt, c.smt);
    EXPECT_EQ(p.load_average, c.load_average);
    EXPECT_EQ(p.os, c.os);
    EXPECT_EQ(p.kernel, c.kernel);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.start_time_utc, c.start_time_utc);
  }
}

// The build's part, each field from its own source: the project's version
// and the configuration as the build system has them, the compiler as it
// names itself, and a target triple that is not the compiler.
TEST(BuildInfo, IsWhatThisBuildIs) {
  const BuildInfo build = build_info();
  EXPECT_EQ(build.version, QUENDRIX_TEST_VERSION);
  EXPECT_EQ(build.build_type, QUENDRIX_TEST_BUILD_TYPE);
  const auto number = [](int value) { return std::to_string(value); };
#if defined(__clang__)
  EXPECT_EQ(build.compiler, "Clang " + number(__clang_major__) + "." + number(__clang_minor__) + "." +
                                number(__clang_patchlevel__));
#elif defined(__GNUC__)
  EXPECT_EQ(build.compiler,
            "GNU " + number(__GNUC__) + "." + number(__GNUC_MINOR__) + "." + number(__GNUC_PATCHLEVEL__));
#endif
  // A triple such as x86_64-linux-gnu or x86_64-w64-mingw32: words joined
  // by dashes, no spaces.
  EXPECT_NE(build.target.find('-'), std::string::npos) << build.target;
  EXPECT_EQ(build.target.find(' '), std::string::npos) << build.target;
  EXPECT_NE(build.flags.find("-ffp-contract=off"), std::string::npos) << build.flags;
#if defined(__OPTIMIZE__)
  EXPECT_TRUE(build.optimized);
#else
  EXPECT_FALSE(build.optimized);
#endif
  // The commit the build looked up: the source commit, of hexadecimal
  // digits (and the mark of local changes), or unknown.
  EXPECT_EQ(build.commit, source_commit());
  const std::string commit = build.commit.substr(0, build.commit.find("-dirty"));
  EXPECT_TRUE(commit == "unknown" ||
              (commit.size() == 40 && commit.find_first_not_of("0123456789abcdef") == std::string::npos))
      << build.commit;
}

// The table every output lists the fields by: each key with its own field
// and label, and only the load and the start time left out of what a
// comparison calls the setup.
TEST(ProvenanceFields, NameEachFieldOnceWithItsOwnKey) {
  Provenance provenance;
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    provenance.*field.value = std::string(field.key);
  }
  EXPECT_EQ(provenance.version, "version");
  EXPECT_EQ(provenance.commit, "commit");
  EXPECT_EQ(provenance.compiler, "compiler");
  EXPECT_EQ(provenance.target, "target");
  EXPECT_EQ(provenance.build_type, "build_type");
  EXPECT_EQ(provenance.flags, "flags");
  EXPECT_EQ(provenance.c_library, "c_library");
  EXPECT_EQ(provenance.cpu_model, "cpu_model");
  EXPECT_EQ(provenance.logical_cpus, "logical_cpus");
  EXPECT_EQ(provenance.pinned_cpu, "pinned_cpu");
  EXPECT_EQ(provenance.governor, "governor");
  EXPECT_EQ(provenance.smt, "smt");
  EXPECT_EQ(provenance.load_average, "load_average");
  EXPECT_EQ(provenance.os, "os");
  EXPECT_EQ(provenance.kernel, "kernel");
  EXPECT_EQ(provenance.host, "host");
  EXPECT_EQ(provenance.start_time_utc, "start_time_utc");
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    SCOPED_TRACE(field.key);
    EXPECT_EQ(field.describes_setup, field.key != "load_average" && field.key != "start_time_utc");
  }
}

}  // namespace
}  // namespace quendrix
