// The sentences of a profile: its warnings of noise and its notes on the
// setup, each with what to do about it.
#include "profile/results/notes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/elapsed_time.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/time_text.hpp"
#include "report/number_format.hpp"

namespace quendrix {
namespace {

// The cast makes the division a floating-point one, so parts of a second survive: 1,500,000,000 ns
// gives "1.50 s".
std::string seconds_text(std::uint64_t ns) {
  return fixed(static_cast<double>(ns) / NANOS_PER_SECOND, 2) + " s";
}

// Builds one sentence from up to two clauses, the long steps and the wall time against the CPU
// time. It is meant for a finding whose detected() is true: with neither clause the sentence would
// stop at its colon. noise_notes tests that before it calls.
std::string not_running_note(const NotRunning& found) {
  std::string note =
      "The process was not running for part of the profile (it was stopped, suspended or waiting for a "
      "CPU), and the figures include that time: ";
  if (found.long_steps > 0) {
    note += counted(found.long_steps, "timed step", "timed steps");
    note += " took more than " + decimal(NOT_RUNNING_STEP_FACTOR) + " times the median (over " +
            decimal(found.long_step_ns) + " ns)";
    // Another clause follows only when wall_shows_it is set, so the choice here between ", and "
    // and "." must rest on the same flag as the next if.
    note += found.wall_shows_it ? ", and " : ".";
  }
  // wall_shows_it has to imply a value in cpu_ns, which is dereferenced here without a test of its
  // own.
  if (found.wall_shows_it) {
    note += "the profile took " + seconds_text(found.wall_ns) + " but ran for " +
            seconds_text(*found.cpu_ns) + ".";
  }
  return note;
}

}  // namespace

// Takes the figures from noise_figures, then holds each against its limit and adds a warning for
// each one beyond it. The checks are independent, so one profile can carry several warnings, in
// the order of the code: spread of the means, stalls, means far from the median, spread of the
// ratios.
NoiseSummary analyse_noise(const LatencyHistogram& steps, std::span<const RunResult> runs,
                           const RepetitionSummary& repetitions) {
  NoiseSummary noise = noise_figures(steps, runs);
  // With one loop per CPU, the runs compared are those of one CPU, named.
  const auto on_cpu = [](const std::optional<unsigned>& cpu) {
    // The text ends in "the" or "The" so that the callers below can go on with " runs' ...": CPU 3
    // gives "On CPU 3 the runs' means spread by", and no CPU gives "The runs' means spread by".
    return cpu ? "On CPU " + decimal(*cpu) + " the" : std::string("The");
  };
  // The decision was made where `repetitions` was filled in; only the wording is made here. The
  // sentence quotes UNSTABLE_SPREAD_PERCENT as the limit, so the flag has to be set against that
  // same constant for the text to be true.
  if (repetitions.unstable) {
    noise.warnings.push_back(
        on_cpu(repetitions.spread_cpu) + " runs' means spread by " + fixed(repetitions.spread_percent, 2) +
        "% (median absolute deviation / median), more than " + fixed(UNSTABLE_SPREAD_PERCENT, 0) +
        "%: repeat with more runs, pin the thread (--cpu K) or quiet the machine.");
  }
  // The comparison is strict: a share of exactly STALL_SHARE_PERCENT gives no warning. The stall
  // figures stay in the summary either way.
  if (noise.stall_share_percent > STALL_SHARE_PERCENT) {
    noise.warnings.push_back(
        counted(noise.stall_count, "step", "steps") + " stalled (above " + decimal(noise.stall_threshold_ns) +
        " ns, " + decimal(STALL_FACTOR) + "x p99): " + time_text(noise.stall_total_ns) + " in all, " +
        fixed(noise.stall_share_percent, 1) +
        "% of the time of all steps. The CPU was taken from the loop (interrupts, other work, the "
        "hypervisor): the mean counts that time, the median and the lower percentiles do not.");
  }
  // One run is enough for this warning. The sentence gives the number of such runs and then the
  // details of the worst of them, whose CPU is named only when it is known.
  if (noise.runs_mean_far_from_median > 0) {
    noise.warnings.push_back(
        "In " + decimal(noise.runs_mean_far_from_median) + " of " + counted(runs.size(), "run", "runs") +
        " the mean is more than " + fixed(MEAN_TO_MEDIAN_LIMIT, 1) + "x the median step (at most " +
        fixed(noise.largest_mean_to_median, 2) + "x, in run " + decimal(noise.largest_mean_to_median_run) +
        (noise.largest_mean_to_median_cpu ? " on CPU " + decimal(*noise.largest_mean_to_median_cpu)
                                          : std::string()) +
        "): a few slow steps, not the typical one, set those means.");
  }
  // The ratios are held to the same limit as the runs' means but are tested here directly, and
  // they have a CPU of their own to name, which need not be the one named for the means.
  if (noise.run_ratio_spread_percent > UNSTABLE_SPREAD_PERCENT) {
    noise.warnings.push_back(on_cpu(noise.run_ratio_spread_cpu) + " runs' step/bound ratios spread by " +
                             fixed(noise.run_ratio_spread_percent, 2) +
                             "% (median absolute deviation / median), more than " +
                             fixed(UNSTABLE_SPREAD_PERCENT, 0) +
                             "%: the machine ran the steps and the sine sets at different speeds; pin the "
                             "thread (--cpu K) and quiet the machine.");
  }
  // Derived from the list and not from one figure, so any warning, stalls included, marks the
  // profile as unstable. A new check has to come before this line to count.
  noise.unstable = !noise.warnings.empty();
  return noise;
}

// Joins what is known of the run's end into `where`. With CPU 5 in ran_on and nothing in `allowed`
// the text has "it ran on CPU 5"; when both are known the two clauses are joined by "and"; with
// neither, the whole part after the colon is left out.
std::string lost_pin_warning(const LostPin& lost) {
  std::string where;
  if (!lost.allowed.empty()) {
    where = std::string(lost.allowed.size() == 1 ? "it could run on CPU " : "it could run on CPUs ") +
            cpu_ranges_text(lost.allowed);
  }
  if (lost.ran_on) {
    where += (where.empty() ? "it ran on CPU " : " and ran on CPU ") + decimal(*lost.ran_on);
  }
  return "The loop pinned to CPU " + decimal(lost.cpu) + " lost its pin in run " + decimal(lost.run) +
         (where.empty() ? std::string() : ": at the run's end " + where) +
         ". Its steps from then on may have run on other CPUs (taking a CPU offline breaks the pins to it, "
         "and "
         "bringing it back does not make them again); repeat the profile with the CPU online throughout.";
}

// Gathers the notes in a fixed order: the build, the pinning, the governor, the time not running.
// Each is left out when its condition does not hold, so the list may be empty.
std::vector<std::string> noise_notes(const ProfileResults& results) {
  const ProfileSetup& setup = results.setup;
  std::vector<std::string> notes;
  // What the compiler did decides the note; the build's name only names it.
  const bool debug = setup.provenance.build_type == "Debug";
  // `optimized` is tested first and `debug` only picks the words. An unoptimised build gets the
  // first note whatever its type, an optimised Debug build gets the second, and any other
  // optimised build gets none.
  if (!setup.optimized) {
    notes.push_back(
        std::string(debug ? "This is a Debug build, compiled" : "This build is compiled") +
        " without optimisation: the step's own arithmetic is slower than in a Release build (the "
        "library's sine is not), so neither the figures nor the ratio to the sine bound are those "
        "of the measured configuration.");
  } else if (debug) {
    notes.emplace_back(
        "This is a Debug build, though its flags optimise it: the figures need not be those of the "
        "measured configuration, a Release build.");
  }
  // Loops per CPU (--cpus) are each pinned to theirs.
  if (!setup.pinned_cpu && results.options.cpus.empty()) {
    notes.emplace_back(
        "The thread is not pinned to a CPU: the scheduler may move it between CPUs (cold "
        "caches, another clock rate); --cpu K pins it.");
  }
  // A governor that is not known gives no note: only one that was read and is not "performance" is
  // reported.
  if (setup.governor && *setup.governor != "performance") {
    std::string note;
    // The loops' CPUs with governors of their own: each named (as the
    // setup wrote them, "CPU 7 powersave, CPU 8 performance").
    if (!results.options.cpus.empty() && setup.governor->starts_with("CPU ")) {
      note = "The loops' CPUs have frequency governors of their own (" + *setup.governor +
             "), not \"performance\" on every one: the clock rate may change during the run.";
    } else {
      note = "The CPU frequency governor is \"" + *setup.governor + "\"";
      // The CPU to name is the pinned one, else the one the setup has as start_cpu. It is used
      // only when no list of CPUs was given, since the list takes precedence below; with neither,
      // the sentence names no CPU.
      const std::optional<unsigned> cpu = setup.pinned_cpu ? setup.pinned_cpu : setup.start_cpu;
      if (!results.options.cpus.empty()) {
        note += " on " + cpus_in_words(results.options.cpus);
      } else if (cpu) {
        note += " on CPU ";
        note += format_integer(*cpu).view();
      }
      note += ", not \"performance\": the clock rate may change during the run.";
    }
    notes.push_back(std::move(note));
  }
  if (const NotRunning found = not_running(results); found.detected()) {
    notes.push_back(not_running_note(found));
  }
  return notes;
}

namespace {

// The CPUs of `cpus` of which the system says `lacks` (not isolated, not
// tickless).
template <typename Lacks>
std::vector<unsigned> cpus_lacking(const std::vector<NotedCpu>& cpus, Lacks lacks) {
  // The CPUs keep the order of `cpus`, and so do the notes that name them.
  std::vector<unsigned> found;
  for (const NotedCpu& noted : cpus) {
    if (lacks(noted.notes)) {
      found.push_back(noted.cpu);
    }
  }
  return found;
}

// The CPUs of a finding, and its verb for one CPU and for several.
std::string of_cpus(const std::vector<unsigned>& cpus, std::string_view one, std::string_view several) {
  // Any size but one takes the plural, an empty list too, so the callers test for an empty list
  // first.
  return cpus_in_words(cpus) + std::string(cpus.size() == 1 ? one : several);
}

// The findings on the CPUs the loops ran on: what there may delay a step,
// each CPU named; CPUs that share a finding in one note.
void add_cpu_findings(std::vector<SetupFinding>& findings, const std::vector<NotedCpu>& cpus) {
  // `isolated` has three states: yes, no and not known. Only a definite no counts as a finding, so
  // a system that does not tell is not reported as lacking it; nohz_full below is treated the same
  // way.
  const std::vector<unsigned> not_isolated =
      cpus_lacking(cpus, [](const CpuNotes& notes) { return notes.isolated && !*notes.isolated; });
  if (!not_isolated.empty()) {
    findings.push_back(
        {of_cpus(not_isolated, " is not isolated from the scheduler (isolcpus): other tasks may run on it.",
                 " are not isolated from the scheduler (isolcpus): other tasks may run on them."),
         "isolcpus"});
  }
  const std::vector<unsigned> ticking =
      cpus_lacking(cpus, [](const CpuNotes& notes) { return notes.nohz_full && !*notes.nohz_full; });
  if (!ticking.empty()) {
    findings.push_back({of_cpus(ticking, " keeps the periodic timer tick (it is not in nohz_full).",
                                " keep the periodic timer tick (they are not in nohz_full)."),
                        "nohz_full"});
  }
  // Siblings differ from CPU to CPU, so each CPU with siblings online gets a finding of its own,
  // unlike the two grouped findings above.
  for (const NotedCpu& noted : cpus) {
    const std::optional<std::vector<unsigned>>& siblings = noted.notes.smt_siblings_online;
    // Siblings that are not known and a list with none online both mean that there is nothing to
    // report.
    if (!siblings || siblings->empty()) {
      continue;
    }
    std::string list;
    for (const unsigned sibling : *siblings) {
      list += list.empty() ? "" : ", ";
      list += format_integer(sibling).view();
    }
    findings.push_back({cpus_in_words({noted.cpu}) + " shares its core with " +
                            (siblings->size() == 1 ? "CPU " : "CPUs ") + list +
                            " (SMT), online: work there slows the steps here.",
                        "its SMT siblings offline"});
  }
}

}  // namespace

// The one source for both realtime_notes and the remedies in deadline_verdict, which keeps the two
// in agreement. The order in which findings are added here is the order in which both show them.
std::vector<SetupFinding> realtime_findings(const ProfileSetup& setup) {
  const RealtimeSetup& realtime = setup.realtime;
  std::vector<SetupFinding> findings;
  const std::string& policy = realtime.scheduling.policy;
  // The names come from two systems: SCHED_FIFO and SCHED_RR are POSIX policies,
  // REALTIME_PRIORITY_CLASS is a Windows priority class. The comparison is of exact text, so
  // `policy` must hold these spellings.
  const bool fifo = policy == "SCHED_FIFO" || policy == "SCHED_RR" || policy == "REALTIME_PRIORITY_CLASS";
  if (!fifo) {
    findings.push_back(
        {"The thread is scheduled as " + realtime.scheduling.text +
             ", not in real time: any other task may delay its wake-up; --priority N schedules "
             "it in real time.",
         "--priority N"});
  }
  if (!realtime.memory_locked) {
    findings.push_back(
        {"The memory is not locked: a page fault may delay a step; --mlock locks it.", "--mlock"});
  }
  if (!realtime.cpu_dma_latency_us) {
    findings.push_back(
        {"The CPUs' idle wake-up limit is not held: a CPU may sleep in an idle state that is slow to leave; "
         "--cpu-dma-latency 0 holds it, as cyclictest does by default.",
         "--cpu-dma-latency 0"});
  }
  add_cpu_findings(findings, realtime.cpus);
  // Throttling limits real-time threads only, so it is left out for a thread that is not one. The
  // test for a value has to come before throttles(), which gets the dereferenced setting.
  if (fifo && realtime.throttling && throttles(*realtime.throttling)) {
    // A step is far shorter than the runtime: nothing to change for it.
    findings.push_back({"Real-time throttling is on: a real-time thread may run " +
                            std::string(format_integer(realtime.throttling->runtime_us).view()) +
                            " us of every " +
                            std::string(format_integer(realtime.throttling->period_us).view()) +
                            " us, then waits (/proc/sys/kernel/sched_rt_runtime_us).",
                        ""});
  }
  return findings;
}

std::vector<std::string> realtime_notes(const ProfileSetup& setup) {
  std::vector<std::string> notes;
  // The findings are a temporary that lives until the loop ends and that nothing else uses, so
  // their texts can be moved out.
  for (SetupFinding& finding : realtime_findings(setup)) {
    notes.push_back(std::move(finding.note));
  }
  return notes;
}

// Picks one of four forms: not judged, held, missed by late steps alone, or missed with releases
// skipped. Only the two missed forms go on to the remedies at the end.
std::string deadline_verdict(const DeadlineSummary& deadline, std::uint64_t worst_response_ns,
                             const ProfileSetup& setup, bool pinned) {
  const DeadlineSummary& summary = deadline;
  const std::uint64_t deadline_ns = summary.deadline_ns;
  const DeadlineCounts& counts = summary.counts;
  const std::uint64_t steps = summary.steps;
  const std::string heading = "Deadline " + duration_text(deadline_ns);
  // Without a step there is no response time to report, and zero missed periods would otherwise
  // read as a deadline that was held.
  if (steps == 0) {
    return heading + ": not judged, no step ran.";
  }
  const std::string worst = time_text(static_cast<double>(worst_response_ns));
  // Worded once for two places: the verdict that the deadline was held, and the one where every
  // step was in time but releases were skipped.
  const std::string within =
      steps == 1 ? std::string("the one step ended within ") + duration_text(deadline_ns) + " of its release"
                 : "all " + decimal(steps) + " steps ended within " + duration_text(deadline_ns) +
                       " of their release";
  // Missed periods decide, not late steps: a skipped release breaks the deadline even when each
  // step that ran was in time. The share is taken in floating point, so a worst response of
  // 450,000 ns against a deadline of 500,000 ns gives 90.0%; deadline_ns must not be 0.
  if (summary.missed_periods == 0) {
    const double share = static_cast<double>(worst_response_ns) * 100.0 / static_cast<double>(deadline_ns);
    return heading + " held: " + within + "; the worst response took " + worst + " (" + fixed(share, 1) +
           "% of the deadline). A miss rarer than one in " + counted(steps, "step", "steps") +
           " would not show in a run this long.";
  }
  // The longest run of periods without a step in time, and its time when
  // it is more than one period.
  const std::uint64_t longest = counts.longest_missed_periods;
  // A single missed period needs no time beside it, so the gap is then empty and the sentences
  // that include it close up around it.
  const std::string gap =
      longest > 1 ? " (" + time_text(static_cast<double>(summary.longest_gap_ns)) + ")" : std::string();
  std::string verdict;
  if (counts.skipped_releases == 0) {
    // Every period had a step: the periods missed are the steps that missed.
    verdict = heading + " missed: " + decimal(counts.misses) + " of " + counted(steps, "step", "steps") +
              " (" + fixed(summary.missed_period_percent, 3) + "%) ended more than " +
              duration_text(deadline_ns) + " after their release, at most " + decimal(longest) + " in a row" +
              gap + "; the worst response took " + worst + ".";
  } else {
    verdict = heading + " missed in " + decimal(summary.missed_periods) + " of " +
              counted(summary.periods, "period", "periods") + " (" + fixed(summary.missed_period_percent, 3) +
              "%): ";
    const std::string late = " ended more than " + duration_text(deadline_ns) + " after ";
    // Three openings, each leading into the skipped releases: no late step ("all 1000 steps ended
    // within ..., but"), a profile of one step that was late, and some late steps out of several
    // ("2 of 1000 steps ended more than ..., and").
    verdict += counts.misses == 0 ? within + ", but "
               : steps == 1       ? "the one step" + late + "its release, and "
                                  : decimal(counts.misses) + " of " + counted(steps, "step", "steps") + late +
                                  "their release, and ";
    verdict += counted(counts.skipped_releases, "release was", "releases were") +
               " skipped after an overrun, with no step; at most " + counted(longest, "period", "periods") +
               " in a row" + gap + " went without a step in time; the worst response took " + worst + ".";
  }
  // Pinning is not among the realtime_findings, so its remedy is added here from `pinned`, ahead
  // of theirs.
  std::vector<std::string> remedies;
  if (!pinned) {
    remedies.emplace_back("--cpu K");
  }
  for (SetupFinding& finding : realtime_findings(setup)) {
    // Throttling comes with an empty remedy and is skipped. When it is the only finding and the
    // loops are pinned, the list stays empty and the verdict puts the misses down to the machine.
    if (!finding.remedy.empty()) {
      remedies.push_back(std::move(finding.remedy));
    }
  }
  if (remedies.empty()) {
    return verdict +
           " The setup lacks nothing this program looks for: the misses are the machine's (its interrupts, "
           "its firmware, a hypervisor).";
  }
  // The text points to "the notes below", so whoever prints the verdict has to put it above the
  // notes.
  verdict += " What may help, as the notes below say: ";
  for (std::size_t i = 0; i < remedies.size(); ++i) {
    // No separator before the first, " and " before the last, a comma between the others: three
    // remedies read "--cpu K, --mlock and isolcpus". The test for the first comes first, so a
    // single remedy gets no "and".
    verdict += i == 0 ? "" : i + 1 == remedies.size() ? " and " : ", ";
    verdict += remedies[i];
  }
  return verdict + ".";
}

}  // namespace quendrix
