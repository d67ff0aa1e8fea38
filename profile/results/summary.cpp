// The summary of a profile, computed once, and its field tables.
#include "profile/results/summary.hpp"

#include <algorithm>
#include <span>
#include <type_traits>

#include "model/control_loop.hpp"
#include "model/uint128.hpp"
#include "profile/measure/run_settings.hpp"
#include "profile/results/clock_fields.hpp"
#include "profile/results/notes.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// The digits people are shown: a mean to a tenth of a nanosecond, a ratio
// to a thousandth, a percentage to a hundredth, a checksum as the benchmark
// prints it.
constexpr int MEAN_DECIMALS = 1;
constexpr int RATIO_DECIMALS = 3;
constexpr int PERCENT_DECIMALS = 2;
constexpr int CHECKSUM_DECIMALS = 4;
// A miss rate to a thousandth of a percent: one step in 100000.
constexpr int MISS_RATE_DECIMALS = 3;
// The histogram's error bound, 1/128, in full.
constexpr int ERROR_BOUND_DECIMALS = 7;

// An empty optional becomes FieldValue{}, the absent value that display_text shows as the caller's
// `absent` text. The number is widened to 64 bits first, as FieldValue holds its whole numbers as
// std::uint64_t.
FieldValue optional_value(std::optional<unsigned> value) {
  return value ? FieldValue{std::uint64_t{*value}} : FieldValue{};
}

FieldValue optional_value(std::optional<std::uint64_t> value) {
  return value ? FieldValue{*value} : FieldValue{};
}

// A measured 0.0 stays a value and is shown as a number; an empty optional alone makes the field
// absent.
FieldValue optional_value(std::optional<double> value) { return value ? FieldValue{*value} : FieldValue{}; }

FieldValue optional_value(const std::optional<std::string>& value) {
  return value ? FieldValue{*value} : FieldValue{};
}

// Tests whether there is an answer, not the answer itself: an optional holding false gives the
// value false ("no"), an empty one gives the absent value.
FieldValue optional_value(std::optional<bool> value) { return value ? FieldValue{*value} : FieldValue{}; }

// `fields` as they are, or with every value absent when they do not apply.
std::vector<Field> absent_unless(std::vector<Field> fields, bool applies) {
  // Only the values are cleared: keys, labels and order stay, so a table has the same rows whether
  // it applies or not. The caller has already built every value by then, so its expressions must
  // be valid to evaluate even when `applies` is false.
  if (!applies) {
    for (Field& field : fields) {
      field.value = {};
    }
  }
  return fields;
}

// The fields of the "realtime" section. What the system could not tell is left absent rather than
// shown as 0 or "no", so each optional is tested before it is read.
std::vector<Field> realtime_fields(const ProfileSummary& summary) {
  const RealtimeSetup& realtime = summary.setup.realtime;
  // The notes of one CPU here; of the CPUs of several loops, each in its
  // CPU's fields (cpu_fields).
  const bool one = realtime.cpus.size() == 1;
  // `one` guards front(), which must not be called on an empty list. With no CPU or several, the
  // default notes stand in and the three fields taken from `cpu` come out absent.
  const CpuNotes cpu = one ? realtime.cpus.front().notes : CpuNotes{};
  // All noted CPUs, also when there is just one: a profile with notes on CPU 3 alone fills both
  // notes_cpu and notes_cpus, one with notes on 2 and 3 fills notes_cpus only.
  std::vector<unsigned> noted;
  for (const NotedCpu& item : realtime.cpus) {
    noted.push_back(item.cpu);
  }
  const std::optional<RealtimeThrottling>& throttling = realtime.throttling;
  // False both when the throttling is unknown and when it is known not to throttle. The
  // rt_throttled field tells the two apart (absent against "no"), while the runtime and the period
  // are read only when this is true, which also guards the dereference.
  const bool throttled = throttling && throttles(*throttling);
  const std::optional<LoopMemory>& loop = summary.loop_memory;
  // Reads one member of LoopMemory, chosen by pointer to member, so that the five byte counts
  // share one test for presence: they are all given or all absent.
  const auto loop_value = [&loop](std::uint64_t LoopMemory::*bytes) {
    return loop ? FieldValue{(*loop).*bytes} : FieldValue{};
  };
  // The priority and the period are checked for a negative value before the cast, since -1 would
  // turn into 18446744073709551615 as an unsigned number.
  return {
      {"scheduling", "scheduling obtained", realtime.scheduling.text},
      {"scheduling_policy", "scheduling policy", realtime.scheduling.policy},
      {"scheduling_priority", "real-time priority",
       realtime.scheduling.priority && *realtime.scheduling.priority >= 0
           ? FieldValue{static_cast<std::uint64_t>(*realtime.scheduling.priority)}
           : FieldValue{}},
      {"memory_locked", "memory locked", realtime.memory_locked},
      {"memory_lock", "memory locked by",
       realtime.memory_locked ? FieldValue{std::string(memory_lock_mechanism())} : FieldValue{}},
      {"loop_locked_bytes", "locked by each loop (B)", loop_value(&LoopMemory::locked_bytes)},
      {"loop_histogram_bytes", "its histograms (B)", loop_value(&LoopMemory::histogram_bytes)},
      {"loop_counts_bytes", "its counts by the us (B)", loop_value(&LoopMemory::counts_bytes)},
      {"loop_ring_bytes", "its ring of steps (B)", loop_value(&LoopMemory::ring_bytes)},
      {"loop_stack_bytes", "its stack and ring (B)", loop_value(&LoopMemory::stack_bytes)},
      {"locked_growth_bytes", "locked memory grew (B)", optional_value(summary.locked_growth_bytes)},
      {"cpu_dma_latency_held_us", "idle wake-up limit (us)", optional_value(realtime.cpu_dma_latency_us)},
      {"notes_cpu", "notes on CPU",
       one ? FieldValue{std::uint64_t{realtime.cpus.front().cpu}} : FieldValue{}},
      {"notes_cpus", "notes on CPUs", noted.empty() ? FieldValue{} : FieldValue{cpu_list_text(noted)}},
      {"cpu_isolated", "isolated (isolcpus)", optional_value(cpu.isolated)},
      {"cpu_nohz_full", "tickless (nohz_full)", optional_value(cpu.nohz_full)},
      {"smt_siblings_online", "SMT siblings online",
       cpu.smt_siblings_online ? FieldValue{cpu_list_text(*cpu.smt_siblings_online)} : FieldValue{}},
      {"rt_throttled", "real-time throttling", throttling ? FieldValue{throttled} : FieldValue{}},
      {"rt_runtime_us", "throttled after (us)",
       throttled ? FieldValue{static_cast<std::uint64_t>(throttling->runtime_us)} : FieldValue{}},
      {"rt_period_us", "of every (us)",
       throttled && throttling->period_us >= 0 ? FieldValue{static_cast<std::uint64_t>(throttling->period_us)}
                                               : FieldValue{}},
      {"clock_resolution_ns", "clock's resolution (ns)", realtime.clock_resolution_ns},
      {"timer", "periodic timer", optional_value(summary.timer)},
  };
}

}  // namespace

// The histograms to show, in the order in which a step goes through them: wake-up, compute,
// response. Back-to-back runs have no release to measure from, so they give the compute histogram
// alone.
std::vector<Distribution> distributions_of(const LatencyHistogram& compute,
                                           const std::optional<PeriodicResults>& periodic) {
  std::vector<Distribution> distributions;
  // Derives the summary, the rows and the curve from one histogram, so the three agree. Keys and
  // titles are passed as views of string literals, which last as long as the program.
  const auto add = [&distributions](std::string_view key, std::string_view title,
                                    const LatencyHistogram& histogram) {
    distributions.push_back(
        {key, title, summarize(histogram), histogram_rows(histogram), curve_points(histogram)});
  };
  if (periodic) {
    add("wakeup", "wake-up latency", periodic->wakeup);
  }
  // The title depends on the kind of profile but the key does not, so whoever looks the
  // distribution up by "compute" finds it in both.
  add("compute", periodic ? "compute time" : "per-step latency", compute);
  if (periodic) {
    add("response", "response time", periodic->response);
  }
  return distributions;
}

namespace {

// A whole of 0 gives 0, not a division by zero. The product is taken in double, so a large `part`
// cannot overflow: 3 of 2000 is 3 * 100.0 / 2000 = 0.15.
double percent_of(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

// The figures of one CPU's loop, with all its runs taken together as if they were a single run
// (`whole`), so that run_fields can lay them out as it does a run's. The notes are left at their
// default here; summarize_profile fills them in.
CpuSummary summarize_cpu(const CpuResults& cpu, std::uint64_t deadline_ns, std::uint64_t period_ns) {
  CpuSummary summary;
  summary.cpu = cpu.cpu;
  summary.runs = cpu.runs.size();
  // One checksum can stand for the CPU only if all its runs did the same work. checksum_mismatch
  // compares runs of equal length, so runs of 1000, 1000 and 600 steps could pass it; the test of
  // the step counts rules them out. The test for no runs comes first, as front() needs one.
  if (!cpu.runs.empty() && !checksum_mismatch(cpu.runs) &&
      std::all_of(cpu.runs.begin(), cpu.runs.end(),
                  [&cpu](const RunResult& run) { return run.steps.count == cpu.runs.front().steps.count; })) {
    summary.checksum = cpu.runs.front().checksum;
  }
  summary.whole.result = summarize_run(cpu.steps, cpu.bound, 0.0);
  summary.whole.result.cpu = cpu.cpu;
  // Adds up steps and times rather than averaging the runs' means, so that a long run weighs more:
  // 100 steps in 50000 ns and 300 in 120000 ns make 170000 / 400 = 425 ns, not the 450 ns between
  // their means of 500 and 400.
  for (const RunResult& run : cpu.runs) {
    summary.whole.result.unobserved_steps += run.unobserved_steps;
    summary.whole.result.unobserved_ns += run.unobserved_ns;
  }
  // The ratio of the CPU's pooled steps to its pooled bound, not an average of its runs' ratios.
  // It reads the result, which must be filled in before.
  summary.whole.step_to_bound_ratio = bound_ratio(summary.whole.result);
  // run_fields goes by this flag: without it the wake-up, response and deadline fields are absent,
  // whatever the result holds.
  summary.whole.periodic = cpu.periodic.has_value();
  if (cpu.periodic) {
    summary.whole.result.wakeup = summarize(cpu.periodic->wakeup);
    summary.whole.result.response = summarize(cpu.periodic->response);
    summary.whole.result.deadline = cpu.periodic->deadline;
    summary.deadline = summarize_deadline(cpu.periodic->deadline, cpu.steps.count(), deadline_ns, period_ns);
  }
  summary.distributions = distributions_of(cpu.steps, cpu.periodic);
  summary.microseconds = cpu.microseconds;
  return summary;
}

}  // namespace

// Counts the deadline in two ways: by steps (how many ended late) and by periods (how many had no
// step in time), which also takes in the releases skipped after an overrun. The verdict is not set
// here, as it needs the setup and the longest response; summarize_profile adds it to the whole
// profile's summary.
DeadlineSummary summarize_deadline(const DeadlineCounts& counts, std::uint64_t steps,
                                   std::uint64_t deadline_ns, std::uint64_t period_ns) {
  DeadlineSummary deadline;
  deadline.deadline_ns = deadline_ns;
  deadline.period_ns = period_ns;
  deadline.counts = counts;
  deadline.steps = steps;
  deadline.miss_rate_percent = percent_of(counts.misses, steps);
  deadline.periods = counts.periods(steps);
  deadline.missed_periods = counts.missed_periods();
  deadline.missed_period_percent = percent_of(deadline.missed_periods, deadline.periods);
  // Two 64-bit numbers can overflow 64 bits when multiplied, so the product is taken in 128 and
  // capped at UINT64_MAX instead of wrapping to a small gap. 3 missed periods of 1000000 ns give
  // 3000000 ns; a period of 0 (none set) gives 0.
  const auto gap = static_cast<Uint128>(counts.longest_missed_periods) * period_ns;
  deadline.longest_gap_ns = gap > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(gap);
  // Without a step there is no answer, so `held` stays empty instead of claiming a deadline that
  // was kept. It goes by periods, not by late steps.
  if (steps > 0) {
    deadline.held = deadline.missed_periods == 0;
  }
  return deadline;
}

// Gathers every figure of a profile in one pass. The order matters: analyse_noise reads the
// repetitions, clock_notes reads the summary as filled so far, and the deadline's verdict needs
// the counts and the response summary.
ProfileSummary summarize_profile(const ProfileResults& results) {
  ProfileSummary summary;
  summary.options = results.options;
  summary.setup = results.setup;
  summary.clock = summarize(results.clock);
  summary.clock_granularity_ns = results.clock_granularity_ns;
  summary.bookkeeping_ns = results.bookkeeping_ns;
  summary.run_calibration = results.run_calibration;
  summary.loop_memory = results.loop_memory;
  summary.locked_growth_bytes = results.locked_growth_bytes;
  summary.steps = summarize(results.steps);
  summary.histogram = histogram_rows(results.steps);
  summary.curve = curve_points(results.steps);
  // A run's number: its place among the runs of its CPU's loop.
  std::vector<std::pair<std::optional<unsigned>, std::uint64_t>> numbers;
  // Numbers the runs per CPU from 1: runs on CPUs 2, 3, 2, 3 become 1, 1, 2, 2. Runs without a CPU
  // compare equal to one another, so they share one sequence.
  for (const RunResult& run : results.runs) {
    const std::optional<double> ratio = bound_ratio(run);
    auto seen = std::find_if(numbers.begin(), numbers.end(),
                             [&run](const auto& item) { return item.first == run.cpu; });
    if (seen == numbers.end()) {
      // Starts at 0 because the number is raised before it is used below. `seen` is set anew,
      // since adding an element may move the vector and leave the old iterator dangling.
      numbers.emplace_back(run.cpu, 0);
      seen = numbers.end() - 1;
    }
    summary.runs.push_back({++seen->second, run, ratio});
    if (ratio) {
      // value_or(*ratio) makes the first ratio both the lowest and the highest. Runs without a
      // ratio are passed over, so both stay empty when no run has one.
      summary.lowest_run_ratio = std::min(summary.lowest_run_ratio.value_or(*ratio), *ratio);
      summary.highest_run_ratio = std::max(summary.highest_run_ratio.value_or(*ratio), *ratio);
    }
  }
  summary.repetitions = summarize_runs(results.runs);
  summary.unobserved = summarize_unobserved(results.runs);
  summary.checksums = results.checksums;
  // Can only turn the verdict of summarize_runs to false, never back to true. It has to come
  // before analyse_noise, which is handed these repetitions.
  if (results.checksums.mismatched_run) {
    summary.repetitions.checksums_equal = false;
  }
  summary.bound = summarize(results.bound);
  summary.step_to_bound_ratio = bound_ratio(summary.steps, summary.bound);
  summary.noise = analyse_noise(results.steps, results.runs, summary.repetitions);
  // A pin lost makes every figure after it less than it seems.
  summary.lost_pins = results.lost_pins;
  // Comes after analyse_noise, whose result replaces the whole of summary.noise and would wipe out
  // these warnings. Each warning goes with `unstable`, which is true when any is given.
  for (const LostPin& lost : results.lost_pins) {
    summary.noise.warnings.push_back(lost_pin_warning(lost));
    summary.noise.unstable = true;
  }
  summary.not_running = not_running(results);
  // This assigns the list, so it must come first; the clock's and the real-time notes are appended
  // to it.
  summary.notes = noise_notes(results);
  // The summary is passed while still incomplete: its periodic flag and its wake-up, response and
  // deadline figures are set further down, so clock_notes sees their defaults.
  for (std::string& note : clock_notes(summary)) {
    summary.notes.push_back(std::move(note));
  }
  if (results.periodic) {
    summary.periodic = true;
    // The runs were stored above without this flag, and run_fields leaves out their wake-up,
    // response and deadline figures until it is set.
    for (RunSummary& run : summary.runs) {
      run.periodic = true;
    }
    summary.wakeup = summarize(results.periodic->wakeup);
    summary.response = summarize(results.periodic->response);
    summary.wakeup_curve = curve_points(results.periodic->wakeup);
    summary.response_curve = curve_points(results.periodic->response);
    summary.deadline =
        summarize_deadline(results.periodic->deadline, summary.steps.count, deadline_of(results.options),
                           results.options.period_ns.value_or(0));
    // The last argument says whether the loops were bound to CPUs, by a single pin or by a list.
    // pinned_cpu is tested for presence, not for its number, so a pin to CPU 0 counts.
    summary.deadline.verdict = deadline_verdict(summary.deadline, summary.response.max_ns, results.setup,
                                                results.setup.pinned_cpu || !results.options.cpus.empty());
    summary.timer = results.periodic->timer;
    for (std::string& note : realtime_notes(results.setup)) {
      summary.notes.push_back(std::move(note));
    }
  }
  summary.broke = results.broke;
  summary.stopped = results.stopped;
  summary.distributions = distributions_of(results.steps, results.periodic);
  summary.microseconds = results.microseconds;
  for (const CpuResults& cpu : results.cpus) {
    // The reference holds only until the next emplace_back, which may move the elements; it is not
    // used beyond this turn of the loop.
    CpuSummary& loop = summary.cpus.emplace_back(
        summarize_cpu(cpu, deadline_of(results.options), results.options.period_ns.value_or(0)));
    // Notes are matched by CPU number, not by place in the list. A CPU without an entry keeps
    // empty notes, and its fields come out absent.
    for (const NotedCpu& noted : results.setup.realtime.cpus) {
      if (noted.cpu == cpu.cpu) {
        loop.notes = noted.notes;
      }
    }
  }
  return summary;
}

// The table shared by every latency summary: the sections, the runs and the CPUs. `count_key`
// names the first field, since a run's table can call its count something else ("steps" in
// cpu_fields).
std::vector<Field> distribution_fields(const LatencySummary& summary, std::string_view count_key) {
  // The count must stay first: the clearing at the end for an empty summary starts at index 1 to
  // spare it.
  std::vector<Field> fields = {
      {count_key, "count", summary.count},
      {"min_ns", "min", summary.min_ns},
      {"mean_ns", "mean", summary.mean_ns, MEAN_DECIMALS},
  };
  // PERCENTILES and percentiles_ns are read by the same index, so they must keep the same order
  // and the names need a value each.
  for (std::size_t i = 0; i < PERCENTILES.size(); ++i) {
    fields.push_back({PERCENTILES[i].key, PERCENTILES[i].label, summary.percentiles_ns[i]});
  }
  fields.push_back({"max_ns", "max", summary.max_ns});
  // Exact, where it fits 64 bits (584 years of samples).
  fields.push_back({"total_ns", "total",
                    summary.total_ns <= UINT64_MAX ? FieldValue{static_cast<std::uint64_t>(summary.total_ns)}
                                                   : FieldValue{}});
  // Of no sample nothing was measured: every figure but the count absent,
  // never a 0 that reads as a time.
  if (summary.count == 0) {
    for (std::size_t i = 1; i < fields.size(); ++i) {
      fields[i].value = {};
    }
  }
  return fields;
}

// One run as a flat row. cpu_fields uses the same row for a whole CPU and picks out "run",
// "loop_cpu" and "checksum" by key, so renaming one of these here means changing it there too.
std::vector<Field> run_fields(const RunSummary& run, std::string_view count_key) {
  std::vector<Field> fields = {{"run", "run", run.run}, {"loop_cpu", "CPU", optional_value(run.result.cpu)}};
  for (Field& field : distribution_fields(run.result.steps, count_key)) {
    fields.push_back(std::move(field));
  }
  fields.push_back({"checksum", "checksum", run.result.checksum, CHECKSUM_DECIMALS});
  fields.push_back(
      {"unobserved_mean_ns", "unobserved mean", optional_value(unobserved_mean(run.result)), MEAN_DECIMALS});
  fields.push_back({"bound_mean_ns", "bound mean",
                    run.result.steps.count > 0 ? FieldValue{run.result.bound_mean_ns} : FieldValue{},
                    MEAN_DECIMALS});
  fields.push_back(
      {"step_to_bound_ratio", "step/bound", optional_value(run.step_to_bound_ratio), RATIO_DECIMALS});
  const RunResult& result = run.result;
  // The times of no step are absent; the counts are counts, 0 too.
  for (Field& field :
       absent_unless({{"wakeup_p50_ns", "wake-up p50", result.wakeup.at(P50)},
                      {"wakeup_p99_ns", "wake-up p99", result.wakeup.at(P99)},
                      {"wakeup_max_ns", "wake-up max", result.wakeup.max_ns},
                      {"response_p50_ns", "response p50", result.response.at(P50)},
                      {"response_p99_ns", "response p99", result.response.at(P99)},
                      {"response_max_ns", "response max", result.response.max_ns},
                      {"wakeup_min_ns", "wake-up min", result.wakeup.min_ns},
                      {"wakeup_mean_ns", "wake-up mean", result.wakeup.mean_ns, MEAN_DECIMALS}},
                     run.periodic && result.steps.count > 0)) {
    fields.push_back(std::move(field));
  }
  // Unlike the times above, these hang on the periodic flag alone: a periodic run that timed no
  // step still shows its 0 misses, while a back-to-back run shows none of them.
  for (Field& field : absent_unless(
           {{"deadline_misses", "misses", result.deadline.misses},
            {"longest_miss_run", "misses in a row", result.deadline.longest_miss_run},
            {"overruns", "overruns", result.deadline.overruns},
            {"skipped_releases", "skipped", result.deadline.skipped_releases},
            {"longest_missed_periods", "periods missed in a row", result.deadline.longest_missed_periods}},
           run.periodic)) {
    fields.push_back(std::move(field));
  }
  return fields;
}

// The row of one CPU: its run_fields taken over all its runs, followed by the notes on the CPU and
// its miss rate.
std::vector<Field> cpu_fields(const CpuSummary& cpu) {
  std::vector<Field> fields = {{"cpu", "CPU", std::uint64_t{cpu.cpu}}, {"runs", "runs", cpu.runs}};
  for (Field& field : run_fields(cpu.whole, "steps")) {
    if (field.key == "checksum") {
      // The pooled result has no checksum of its own to show, so the one its runs agree on takes
      // its place, or none when they differ in checksum or in length.
      field.value = optional_value(cpu.checksum);
    }
    // The pooled figures belong to no single run, and the CPU already stands first in the row
    // under "cpu", so these two are dropped.
    if (field.key != "run" && field.key != "loop_cpu") {
      fields.push_back(std::move(field));
    }
  }
  const CpuNotes& notes = cpu.notes;
  fields.push_back({"isolated", "isolated (isolcpus)", optional_value(notes.isolated)});
  fields.push_back({"nohz_full", "tickless (nohz_full)", optional_value(notes.nohz_full)});
  fields.push_back(
      {"smt_siblings_online", "SMT siblings online",
       notes.smt_siblings_online ? FieldValue{cpu_list_text(*notes.smt_siblings_online)} : FieldValue{}});
  fields.push_back({"miss_rate_percent", "miss rate (%)",
                    cpu.whole.periodic ? FieldValue{cpu.deadline.miss_rate_percent} : FieldValue{},
                    MISS_RATE_DECIMALS});
  return fields;
}

// Also called with a default StepRecord for a profile without a break, to get the keys and labels;
// the values are then cleared.
std::vector<Field> step_fields(const StepRecord& step) {
  return {{"step", "step", step.step},
          {"since_start_ns", "since start", step.since_start_ns},
          {"wakeup_ns", "wake-up", step.wakeup_ns},
          {"compute_ns", "compute", step.compute_ns},
          {"response_ns", "response", step.response_ns}};
}

namespace {

// The value of `setting` in `options`, as the configuration holds it.
FieldValue setting_value(const RunSetting& setting, const RunOptions& options) {
  // The unit decides which type of member pointer std::get takes from `field`. The two must agree
  // in RUN_SETTINGS: a unit paired with another member type throws std::bad_variant_access.
  if (setting.unit == SettingUnit::cpu_list) {
    const std::vector<unsigned>& cpus = options.*std::get<std::vector<unsigned> RunOptions::*>(setting.field);
    return cpus.empty() ? FieldValue{} : FieldValue{cpu_list_text(cpus)};
  }
  // The name is looked up by the enumerator's number, so BREAK_ON_NAMES must follow the order of
  // BreakOn; at() throws for a number beyond it. A choice of any other enum would need a branch of
  // its own.
  if (setting.unit == SettingUnit::choice) {
    return std::string(
        BREAK_ON_NAMES.at(static_cast<std::size_t>(options.*std::get<BreakOn RunOptions::*>(setting.field))));
  }
  if (setting.unit == SettingUnit::flag) {
    return options.*std::get<bool RunOptions::*>(setting.field);
  }
  // What is left is a number, absent when it is not set. A flag, by contrast, always has a value,
  // and an empty CPU list counts as not set.
  return optional_value(setting_number(setting, options));
}

}  // namespace

// Lays the finished summary out as sections for display, without measuring anything again. Each
// section is added whatever the kind of profile, with the values that do not apply absent, so a
// reader can count on finding its key.
std::vector<Section> summary_sections(const ProfileSummary& summary) {
  std::vector<Section> sections;

  Section config{"config", "Configuration", {}};
  // Driven by the table: a setting added to RUN_SETTINGS appears here by itself, in the table's
  // order.
  for (const RunSetting& setting : RUN_SETTINGS) {
    config.fields.push_back(
        {setting.key, labelled_with_unit(setting), setting_value(setting, summary.options)});
  }
  sections.push_back(std::move(config));

  Section provenance{"provenance", "Where it ran", {}};
  // Each entry carries a pointer to the member of the provenance it shows, so a new entry in the
  // table is enough to add a field.
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    provenance.fields.push_back({field.key, field.label, summary.setup.provenance.*field.value});
  }
  sections.push_back(std::move(provenance));

  const ProfileSetup& setup = summary.setup;
  sections.push_back({"platform",
                      "Platform",
                      {{"build_type", "build type", setup.provenance.build_type},
                       {"optimized", "optimised", setup.optimized},
                       {"pinned_cpu", "pinned to CPU", optional_value(setup.pinned_cpu)},
                       {"start_cpu", "started on CPU", optional_value(setup.start_cpu)},
                       {"governor", "frequency governor", optional_value(setup.governor)}}});

  sections.push_back({"realtime", "Real-time setup", realtime_fields(summary)});

  sections.push_back({"clock", "Clock", clock_fields(summary)});

  Section steps{"steps", "Per-step latency (ns)", distribution_fields(summary.steps, "count")};
  steps.fields.push_back({"percentile_error_bound", "percentile error bound",
                          LatencyHistogram::RELATIVE_ERROR_BOUND, ERROR_BOUND_DECIMALS});
  // Beside them, the steps timed only at their ends; back to back, what the
  // readings of the steps above add to a step is the difference of a run's
  // two means (periodic, a step's sleep before it weighs in too).
  const UnobservedSummary& unobserved = summary.unobserved;
  steps.fields.push_back({"unobserved_steps", "steps timed only at their ends", unobserved.steps});
  steps.fields.push_back(
      {"unobserved_mean_ns", "their mean (unobserved)", optional_value(unobserved.mean_ns), MEAN_DECIMALS});
  steps.fields.push_back({"unobserved_median_ns", "the runs' unobserved means: median",
                          optional_value(unobserved.median_ns), MEAN_DECIMALS});
  steps.fields.push_back({"per_step_overhead_ns", "a run's mean less its unobserved: median",
                          summary.periodic ? FieldValue{} : optional_value(unobserved.overhead_median_ns),
                          MEAN_DECIMALS});
  sections.push_back(std::move(steps));

  // In a back-to-back profile even the count is absent, whereas a periodic one without steps shows
  // a count of 0: not measured is kept apart from measured and empty.
  sections.push_back({"wakeup", "Wake-up latency: release to the step's first reading (ns)",
                      absent_unless(distribution_fields(summary.wakeup, "count"), summary.periodic)});
  sections.push_back({"response", "Response time: release to the step's end (ns)",
                      absent_unless(distribution_fields(summary.response, "count"), summary.periodic)});
  // In a back-to-back profile this is a default DeadlineSummary; its zeros are read to build the
  // fields but cleared by absent_unless, so they do not pass for a deadline that was held.
  const DeadlineSummary& deadline = summary.deadline;
  sections.push_back(
      {"deadline", "Deadline",
       absent_unless(
           {{"deadline_ns", "deadline (ns)", deadline.deadline_ns},
            {"held", "held in every period", optional_value(deadline.held)},
            {"misses", "steps that missed it", deadline.counts.misses},
            {"miss_rate_percent", "miss rate (%)", deadline.miss_rate_percent, MISS_RATE_DECIMALS},
            {"longest_miss_run", "most misses in a row", deadline.counts.longest_miss_run},
            {"overruns", "overruns: steps that ended after the next release", deadline.counts.overruns},
            {"skipped_releases", "releases skipped after an overrun", deadline.counts.skipped_releases},
            {"periods", "periods: steps and skipped releases", deadline.periods},
            {"missed_periods", "periods without a step in time", deadline.missed_periods},
            {"missed_period_percent", "of the periods (%)", deadline.missed_period_percent,
             MISS_RATE_DECIMALS},
            {"longest_missed_periods", "most such periods in a row", deadline.counts.longest_missed_periods},
            {"longest_gap_ns", "their time (ns)", deadline.longest_gap_ns},
            {"after_overrun", "after an overrun", std::string(AFTER_OVERRUN)},
            {"verdict", "verdict", deadline.verdict}},
           summary.periodic)});

  const RepetitionSummary& repetitions = summary.repetitions;
  Section repetitions_section{
      "repetitions",
      "Repetitions",
      {{"count", "runs", repetitions.count},
       {"mean_median_ns", "median of the runs' means", repetitions.median_ns, MEAN_DECIMALS},
       {"mean_mad_ns", "median absolute deviation", repetitions.mad_ns, MEAN_DECIMALS},
       {"mean_min_ns", "lowest mean", repetitions.min_ns, MEAN_DECIMALS},
       {"mean_max_ns", "highest mean", repetitions.max_ns, MEAN_DECIMALS},
       {"spread_percent", "spread (MAD / median, %)", repetitions.spread_percent, PERCENT_DECIMALS},
       {"spread_cpu", "spread of the runs on CPU", optional_value(repetitions.spread_cpu)},
       {"unstable", "spread above 5%", repetitions.unstable},
       {"checksums_equal", "checksums equal", repetitions.checksums_equal},
       {"checksum_step_counts", "the runs' step counts", summary.checksums.step_counts},
       {"checksums_against_reference", "each checked against one loop for its count",
        summary.checksums.step_counts > 1 ? FieldValue{summary.checksums.against_reference} : FieldValue{}}}};
  // Of no run, nothing but their count.
  if (repetitions.count == 0) {
    // Clears all the fields, then puts the count back as 0. This relies on "count" being the first
    // field of the list above; otherwise `equal` checksums and a spread of 0 would be reported for
    // runs that did not happen.
    repetitions_section.fields = absent_unless(std::move(repetitions_section.fields), false);
    repetitions_section.fields.front().value = std::uint64_t{0};
  }
  sections.push_back(std::move(repetitions_section));

  Section bound{"bound",
                "Bound: the step's sine calls alone (ns)",
                {{"sine_calls_per_set", "sine calls per set", std::uint64_t{SENSOR_COUNT}}}};
  for (Field& field : distribution_fields(summary.bound, "count")) {
    bound.fields.push_back(std::move(field));
  }
  bound.fields.push_back({"step_to_bound_ratio", "step mean / sine bound",
                          optional_value(summary.step_to_bound_ratio), RATIO_DECIMALS});
  bound.fields.push_back(
      {"run_ratio_min", "lowest run's ratio", optional_value(summary.lowest_run_ratio), RATIO_DECIMALS});
  bound.fields.push_back(
      {"run_ratio_max", "highest run's ratio", optional_value(summary.highest_run_ratio), RATIO_DECIMALS});
  sections.push_back(std::move(bound));

  const NoiseSummary& noise = summary.noise;
  // Without a step everything here is absent, `unstable` and the lost pins too: "no" would read as
  // a profile found to be stable.
  sections.push_back(
      {"noise", "Noise",
       absent_unless(
           {{"stall_threshold_ns", "stall threshold (ns)", noise.stall_threshold_ns},
            {"stall_count", "stalled steps", noise.stall_count},
            {"stall_total_ns", "time of the stalled steps (ns)", noise.stall_total_ns, 0},
            {"stall_share_percent", "share of all steps' time (%)", noise.stall_share_percent,
             PERCENT_DECIMALS},
            {"largest_mean_to_median", "largest run mean / its median", noise.largest_mean_to_median,
             RATIO_DECIMALS},
            {"largest_mean_to_median_run", "in run", noise.largest_mean_to_median_run},
            {"largest_mean_to_median_cpu", "on CPU", optional_value(noise.largest_mean_to_median_cpu)},
            {"runs_mean_far_from_median", "runs with a mean far from the median",
             noise.runs_mean_far_from_median},
            {"run_ratio_spread_percent", "spread of the runs' step/bound ratios (%)",
             noise.run_ratio_spread_percent, PERCENT_DECIMALS},
            {"run_ratio_spread_cpu", "of the runs on CPU", optional_value(noise.run_ratio_spread_cpu)},
            {"pins_lost", "loops whose pin was lost", std::uint64_t{summary.lost_pins.size()}},
            {"unstable", "unstable", noise.unstable}},
           summary.steps.count > 0)});

  // This is about the process not getting to run. Runs that were asked to end early are
  // summary.stopped, shown in the last section.
  const NotRunning& stopped = summary.not_running;
  sections.push_back({"not_running",
                      "Not running",
                      {{"detected", "the process was not running for part of it", stopped.detected()},
                       {"long_steps", "steps above the limit", stopped.long_steps},
                       {"long_step_ns", "the limit (ns)", stopped.long_step_ns},
                       {"wall_ns", "wall time (ns)", stopped.wall_ns},
                       {"cpu_ns", "CPU time (ns)", optional_value(stopped.cpu_ns)}}});
  Section broke{"break", "Break above --break-above (times in ns)", {}};
  broke.fields.push_back({"run", "in run", summary.broke ? summary.broke->run : 0});
  broke.fields.push_back(
      {"cpu", "on CPU", summary.broke ? optional_value(summary.broke->cpu) : FieldValue{}});
  for (Field& field : step_fields(summary.broke ? summary.broke->step : StepRecord{})) {
    broke.fields.push_back(std::move(field));
  }
  broke.fields.push_back({"threshold_ns", "threshold (ns)", optional_value(summary.options.break_above_ns)});
  broke.fields = absent_unless(std::move(broke.fields), summary.broke.has_value());
  sections.push_back(std::move(broke));

  // "early" is given for every profile, as yes or no; the other fields of the section have values
  // only when the runs were stopped.
  const bool stopped_early = summary.stopped.has_value();
  sections.push_back(
      {"stopped",
       "Stopped early",
       {{"early", "the runs were asked to stop before their end", stopped_early},
        {"cause", "by",
         stopped_early ? FieldValue{std::string(stop_cause_name(summary.stopped->cause))} : FieldValue{}},
        // None before the first run began.
        {"run", "in run",
         stopped_early && summary.stopped->run > 0 ? FieldValue{summary.stopped->run} : FieldValue{}},
        {"steps", "after timed steps", stopped_early ? FieldValue{summary.stopped->steps} : FieldValue{}}}});
  return sections;
}

// Turns a field into text by the type its value holds. `absent` is the caller's choice of what
// stands for a missing value, and the field's decimals matter for doubles alone.
std::string display_text(const Field& field, std::string_view absent) {
  return std::visit(
      [&](const auto& value) -> std::string {
        using Type = std::decay_t<decltype(value)>;
        // if constexpr compiles just the branch that fits each type, which is needed because the
        // branches would not compile for one another's types. The last one takes what remains, the
        // text; a new type in FieldValue needs a branch unless it converts to std::string.
        if constexpr (std::is_same_v<Type, std::monostate>) {
          return std::string(absent);
        } else if constexpr (std::is_same_v<Type, std::uint64_t>) {
          return decimal(value);
        } else if constexpr (std::is_same_v<Type, double>) {
          return fixed(value, field.decimals);
        } else if constexpr (std::is_same_v<Type, bool>) {
          return value ? "yes" : "no";
        } else {
          return value;
        }
      },
      field.value);
}

}  // namespace quendrix
