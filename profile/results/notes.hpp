// The sentences a profile tells of its figures and its setup: the warnings
// of noise, and the notes on what the setup tells, each with what to do
// about it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "profile/measure/runs.hpp"
#include "profile/results/statistics.hpp"

namespace quendrix {

// The noise of `steps`, all steps of `runs`: its figures (noise_figures)
// and one warning for each thing that makes them less than they seem; the
// spread of the runs' means, from `repetitions`, is one.
NoiseSummary analyse_noise(const LatencyHistogram& steps, std::span<const RunResult> runs,
                           const RepetitionSummary& repetitions);

// The notes that explain noise in the figures, as far as the profile tells:
// an unoptimised build, no CPU pinning, a governor other than "performance",
// and a process that was not running for part of the profile.
std::vector<std::string> noise_notes(const ProfileResults& results);

// The notes on the real-time setup of a periodic profile, as far as the
// setup tells: a thread not scheduled in real time, memory not locked, the
// idle wake-up limit not held, a CPU not isolated or not tickless, an SMT
// sibling online, real-time throttling.
std::vector<std::string> realtime_notes(const ProfileSetup& setup);

}  // namespace quendrix
