// Measures the change points of the history on generated series: each a
// history of COMMITS commits, one result each, whose noise is drawn from
// real results of one build (a file of their figures, one a line: the
// spread between profiles of one build on this machine), with steps of
// 2%, 5% and 10% planted at commits chosen from the trial's seed. Prints,
// for each step, how often a change was found within one commit of it, and
// the false alarms: changes near no step, and changes in series with no
// step at all. For docs/profile.md's figures; no test asserts them.
// Usage: quendrix_change_point_trials NOISE_FILE [TRIALS [COMMITS]]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "profile/history/change_points.hpp"
#include "profile/history/series.hpp"

namespace {

constexpr std::array<double, 3> STEPS = {1.02, 1.05, 1.10};

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: quendrix_change_point_trials NOISE_FILE [TRIALS [COMMITS]]\n", stderr);
    return 2;
  }
  std::vector<double> figures;
  std::ifstream file(argv[1]);
  for (double value = 0.0; file >> value;) {
    figures.push_back(value);
  }
  if (figures.size() < 10) {
    std::fputs("the noise file needs ten figures at least\n", stderr);
    return 2;
  }
  const int trials = argc > 2 ? std::atoi(argv[2]) : 200;
  const std::size_t commits = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 120;
  const double middle = quendrix::median_of(figures);
  std::vector<double> noise;
  for (const double value : figures) {
    noise.push_back(value / middle);
  }
  const quendrix::ChangePointOptions options;
  // The real series as it came, in its order.
  const std::vector<quendrix::ChangePoint> real = quendrix::e_divisive(figures, options);
  std::printf("the real results in their order: %zu values, %zu changes", figures.size(), real.size());
  for (const quendrix::ChangePoint& change : real) {
    std::printf(" (at %zu, p = %.3f)", change.index, change.p_value);
  }
  std::printf("\n");

  std::array<int, STEPS.size()> exact{};
  std::array<int, STEPS.size()> within_one{};
  std::array<int, STEPS.size()> missed{};
  int false_alarms = 0;
  int trials_with_false_alarm = 0;
  int most_false_alarms = 0;
  int quiet_alarms = 0;
  int quiet_trials_with_alarm = 0;
  for (int trial = 0; trial < trials; ++trial) {
    std::mt19937_64 engine(static_cast<std::uint64_t>(trial) + 1);
    // Three commits at least 15 apart and 10 from either end, the steps in
    // a random order among them.
    std::array<std::size_t, STEPS.size()> at{};
    for (bool apart = false; !apart;) {
      for (std::size_t& commit : at) {
        commit = 10 + static_cast<std::size_t>(engine() % (commits - 20));
      }
      std::sort(at.begin(), at.end());
      apart = at[1] - at[0] >= 15 && at[2] - at[1] >= 15;
    }
    std::array<std::size_t, STEPS.size()> order = {0, 1, 2};
    for (std::size_t i = order.size(); i > 1; --i) {
      std::swap(order[i - 1], order[engine() % i]);
    }
    std::vector<double> values;
    std::vector<double> quiet;
    double level = middle;
    for (std::size_t commit = 0; commit < commits; ++commit) {
      for (std::size_t s = 0; s < at.size(); ++s) {
        level *= at[s] == commit ? STEPS[order[s]] : 1.0;
      }
      values.push_back(level * noise[engine() % noise.size()]);
      quiet.push_back(middle * noise[engine() % noise.size()]);
    }
    const std::vector<quendrix::ChangePoint> found = quendrix::e_divisive(values, options);
    int alarms = 0;
    for (const quendrix::ChangePoint& change : found) {
      const bool near =
          std::any_of(at.begin(), at.end(), [&](std::size_t c) { return distance(c, change.index) <= 1; });
      alarms += near ? 0 : 1;
    }
    for (std::size_t s = 0; s < at.size(); ++s) {
      std::size_t best = commits;
      for (const quendrix::ChangePoint& change : found) {
        best = std::min(best, distance(change.index, at[s]));
      }
      exact[order[s]] += best == 0 ? 1 : 0;
      within_one[order[s]] += best <= 1 ? 1 : 0;
      missed[order[s]] += best > 1 ? 1 : 0;
    }
    if (trial == 0) {
      std::printf("trial 1: steps at commits");
      for (std::size_t s = 0; s < at.size(); ++s) {
        std::printf(" %zu (%+.0f%%)", at[s], (STEPS[order[s]] - 1.0) * 100.0);
      }
      std::printf("; changes found at");
      for (const quendrix::ChangePoint& change : found) {
        std::printf(" %zu (p = %.3f)", change.index, change.p_value);
      }
      std::printf("\n");
    }
    false_alarms += alarms;
    trials_with_false_alarm += alarms > 0 ? 1 : 0;
    most_false_alarms = std::max(most_false_alarms, alarms);
    const auto quiet_found = static_cast<int>(quendrix::e_divisive(quiet, options).size());
    quiet_alarms += quiet_found;
    quiet_trials_with_alarm += quiet_found > 0 ? 1 : 0;
  }
  std::printf("%d trials of %zu commits, noise from %zu results (relative spread: robust sd %.2f%%)\n",
              trials, commits, noise.size(), [&] {
                std::vector<double> deviations;
                for (const double r : noise) {
                  deviations.push_back(std::abs(r - 1.0));
                }
                return 100.0 * 1.4826 * quendrix::median_of(deviations);
              }());
  for (std::size_t s = 0; s < STEPS.size(); ++s) {
    std::printf("  step of %+.0f%%: at its commit %d, within one commit %d, missed %d\n",
                (STEPS[s] - 1.0) * 100.0, exact[s], within_one[s], missed[s]);
  }
  std::printf("  false alarms with the steps: %d in all, %d trials with one or more, at most %d in a trial\n",
              false_alarms, trials_with_false_alarm, most_false_alarms);
  std::printf("  series without a step: %d changes in all, %d of %d series with one or more\n", quiet_alarms,
              quiet_trials_with_alarm, trials);
  return 0;
}
