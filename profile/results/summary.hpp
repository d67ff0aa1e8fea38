// The summary of a profile: every figure the outputs show, computed once by
// summarize_profile, and the field tables through which the JSON, CSV and
// Markdown writers print it. A new figure is one row of one table here; the
// writers iterate the tables and know no figure by name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "profile/measure/latency_summary.hpp"
#include "profile/measure/runs.hpp"
#include "profile/results/statistics.hpp"

namespace quendrix {

// The schema of the JSON document and of the CSV rows. Fields are only ever
// added; a change of meaning changes the schema's number. Version 1 had no
// provenance, no curve and no noise section, and one CSV line per profile.
// In version 2 every step back to back had two readings of its own, always
// of the monotonic clock, and the clock section only its cost.
inline constexpr std::string_view PROFILE_SCHEMA = "quendrix-profile/3";
inline constexpr std::string_view PROFILE_SCHEMA_1 = "quendrix-profile/1";
inline constexpr std::string_view PROFILE_SCHEMA_2 = "quendrix-profile/2";
// The schemas a result file may have, oldest first.
inline constexpr std::array<std::string_view, 3> READABLE_SCHEMAS = {PROFILE_SCHEMA_1, PROFILE_SCHEMA_2,
                                                                     PROFILE_SCHEMA};

struct RunSummary {
  std::uint64_t run =
      0;  // from 1, in the order the runs ran (with one loop per CPU, each CPU's run has its number)
  RunResult result;
  std::optional<double> step_to_bound_ratio;
  bool periodic = false;  // released on a period: the wake-up, response and deadline figures count
};

// How the steps of a periodic profile kept their deadline, counted in
// periods: every release is a period, whether its step ran (steps) or an
// overrun skipped it (skipped releases), and a period went without a step in
// time when its step missed the deadline or it was skipped.
struct DeadlineSummary {
  std::uint64_t deadline_ns = 0;
  std::uint64_t period_ns = 0;
  DeadlineCounts counts;
  std::uint64_t steps = 0;
  double miss_rate_percent = 0.0;  // misses per step, in percent
  std::uint64_t periods = 0;       // steps + skipped releases: the releases covered
  std::uint64_t missed_periods = 0;
  double missed_period_percent = 0.0;  // of the periods
  std::uint64_t longest_gap_ns = 0;    // the longest run of missed periods, in time
  // Every period had its step within the deadline; nothing when no step ran
  // (not judged).
  std::optional<bool> held;
  std::string verdict;  // in words (deadline_verdict)
};

// The deadline's figures of `steps` steps and their `counts`.
DeadlineSummary summarize_deadline(const DeadlineCounts& counts, std::uint64_t steps,
                                   std::uint64_t deadline_ns, std::uint64_t period_ns);

// What the loop does after an overrun, as every output states it.
inline constexpr std::string_view AFTER_OVERRUN =
    "the loop skips the releases that passed, as a real controller does, and goes on at the first release "
    "after the step's end";

// One distribution of a profile's steps, as every file shows it: its name in
// the files, its figures, its histogram's rows and its curve.
struct Distribution {
  std::string_view key;    // "wakeup", "compute", "response"
  std::string_view title;  // "wake-up latency"
  LatencySummary figures;
  std::vector<HistogramRow> histogram;
  std::vector<CurvePoint> curve;
};

// Each distribution of a set of steps: the compute time (back to back the
// step's time) always, the wake-up and response times of a periodic run.
std::vector<Distribution> distributions_of(const LatencyHistogram& compute,
                                           const std::optional<PeriodicResults>& periodic);

// What one CPU's loop measured, with one loop per CPU.
struct CpuSummary {
  unsigned cpu = 0;
  std::uint64_t runs = 0;
  RunSummary whole;  // its figures over all its runs, as a run's (no run number)
  CpuNotes notes;    // what the machine says of the CPU (realtime_setup)
  // The checksum of its runs when all of them did the same step count and
  // agree; nothing otherwise (each run has its own, runs[]).
  std::optional<double> checksum;
  DeadlineSummary deadline;
  std::vector<Distribution> distributions;
  // For the histogram file: its steps (of a periodic profile, its wake-ups)
  // by the microsecond, when they were counted.
  MicrosecondCounts microseconds;
};

struct ProfileSummary {
  RunOptions options;
  ProfileSetup setup;
  LatencySummary clock;  // back-to-back readings: the cost of one
  // The clock's measured granularity, the bookkeeping inside every step
  // back to back, and the calibration of the time-stamp counter over the
  // whole profile (ProfileResults).
  std::optional<std::uint64_t> clock_granularity_ns;
  std::optional<double> bookkeeping_ns;
  std::optional<TscCalibration> run_calibration;
  // With --mlock: what each loop locked of its own memory, and how much the
  // process's locked memory grew while the loops locked it (ProfileResults).
  std::optional<LoopMemory> loop_memory;
  std::optional<std::uint64_t> locked_growth_bytes;
  LatencySummary steps;  // every timed step of every run
  std::vector<HistogramRow> histogram;
  std::vector<CurvePoint> curve;
  std::vector<RunSummary> runs;
  RepetitionSummary repetitions;
  // The warm-ups' steps timed only at their ends: what a step costs
  // unobserved, the figure to compare with quendrix-bench's.
  UnobservedSummary unobserved;
  ChecksumCheck checksums;  // of runs of several step counts (ProfileResults)
  LatencySummary bound;     // the sine sets
  std::optional<double> step_to_bound_ratio;
  // The lowest and highest of the runs' own step/bound ratios.
  std::optional<double> lowest_run_ratio;
  std::optional<double> highest_run_ratio;
  NoiseSummary noise;
  std::vector<LostPin> lost_pins;  // each pinned loop's that was lost (ProfileResults)
  NotRunning not_running;
  std::vector<std::string> notes;
  // With a period (`periodic` below): the wake-up and response times of
  // every step (`steps` holds their compute times), their curves, the
  // deadline, and how the steps waited for their release.
  LatencySummary wakeup;
  LatencySummary response;
  std::vector<CurvePoint> wakeup_curve;
  std::vector<CurvePoint> response_curve;
  DeadlineSummary deadline;
  std::optional<std::string> timer;
  // After a break: the step above --break-above and the steps before it.
  std::optional<BreakEvidence> broke;
  // When the runs were asked to stop before their end.
  std::optional<EarlyStop> stopped;
  // Every distribution of every step, all loops together: compute, and of a
  // periodic profile wake-up and response too.
  std::vector<Distribution> distributions;
  // With one loop per CPU: each CPU's own figures, in the order of --cpus.
  std::vector<CpuSummary> cpus;
  // For the histogram file, with one loop: its steps (of a periodic
  // profile, its wake-ups) by the microsecond, when they were counted.
  MicrosecondCounts microseconds;
  // Whether the steps ran with a period.
  bool periodic = false;
  // The text report in full (--verbose): the setup, the clock, the
  // histogram and every run after the answer; the files always have them.
  bool verbose = false;
};

ProfileSummary summarize_profile(const ProfileResults& results);

// A figure as every writer sees it: absent, a count, a number, a yes or no,
// or a text.
using FieldValue = std::variant<std::monostate, std::uint64_t, double, bool, std::string>;

struct Field {
  std::string_view key;    // in the files, with its unit: "p99_ns"
  std::string_view label;  // for people: "p99"
  FieldValue value;
  int decimals = 0;  // the digits after the point a person is shown of a number
};

// The fields of a section of the summary, in their order.
struct Section {
  std::string_view key;    // the JSON object's name, the prefix of a CSV column
  std::string_view title;  // a heading for people
  std::vector<Field> fields;
};

// Count (under `count_key`), min, mean, every percentile of PERCENTILES and
// max of a distribution.
std::vector<Field> distribution_fields(const LatencySummary& summary, std::string_view count_key);

// A run's fields: its number, its steps' distribution (its count under
// `count_key`), its checksum, the mean of its sine sets and its step/bound
// ratio.
std::vector<Field> run_fields(const RunSummary& run, std::string_view count_key = "iterations");

// A CPU's fields: its number, its runs, its figures as a run's (run_fields,
// without the run number and the checksum), its deadline's miss rate.
std::vector<Field> cpu_fields(const CpuSummary& cpu);

// The figures of a step as the break's evidence shows it: its number, its
// time since the start, its wake-up, compute and response times.
std::vector<Field> step_fields(const StepRecord& step);

// The sections of the whole profile, in their order: config, provenance,
// platform, realtime, clock, steps, wakeup, response, deadline, repetitions,
// bound, noise, not_running, break, stopped. A section of a periodic run (wakeup,
// response, deadline) or of a break is there in every profile, its values
// absent where they do not apply, so that every file of a schema has the
// same fields.
std::vector<Section> summary_sections(const ProfileSummary& summary);

// A field's value as text for people: a count in decimal, a number with
// its decimals, yes or no, a text as it is, and `absent` for nothing.
std::string display_text(const Field& field, std::string_view absent = "-");

}  // namespace quendrix
