// The sentences a profile tells of its figures and its setup: the warnings
// of noise, and the notes on what the setup tells, each with what to do
// about it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "profile/measure/runs.hpp"
#include "profile/results/statistics.hpp"
#include "profile/results/summary.hpp"

namespace quendrix {

// The noise of `steps`, all steps of `runs`: its figures (noise_figures)
// and one warning for each thing that makes them less than they seem; the
// spread of the runs' means, from `repetitions`, is one.
NoiseSummary analyse_noise(const LatencyHistogram& steps, std::span<const RunResult> runs,
                           const RepetitionSummary& repetitions);

// The warning of a loop whose pin was lost: its CPU, the run, where it could
// run and ran at that run's end.
std::string lost_pin_warning(const LostPin& lost);

// The notes that explain noise in the figures, as far as the profile tells:
// an unoptimised build, no CPU pinning, a governor other than "performance",
// and a process that was not running for part of the profile.
std::vector<std::string> noise_notes(const ProfileResults& results);

// What the real-time setup of a periodic profile leaves to chance, as far
// as the setup tells: a thread not scheduled in real time, memory not
// locked, the idle wake-up limit not held, a CPU not isolated or not
// tickless, an SMT sibling online, real-time throttling. Each is a note and
// what would help in a word or an option ("--mlock", "isolcpus"), which the
// deadline's verdict lists (empty where nothing would: throttling leaves a
// step's time alone).
struct SetupFinding {
  std::string note;
  std::string remedy;
};
std::vector<SetupFinding> realtime_findings(const ProfileSetup& setup);

// The notes of realtime_findings.
std::vector<std::string> realtime_notes(const ProfileSetup& setup);

// The verdict on a periodic profile's deadline, in words: held when every
// period had its step within the deadline, else missed, by how many steps
// and skipped releases of how many periods, the most periods in a row
// without a step in time, the worst response time, and after a miss what the
// setup lacks that may help (the notes say more of each); `pinned` when
// every loop ran pinned to a CPU (--cpu, --cpus).
std::string deadline_verdict(const DeadlineSummary& deadline, std::uint64_t worst_response_ns,
                             const ProfileSetup& setup, bool pinned);

}  // namespace quendrix
