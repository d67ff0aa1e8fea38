// Measures the change points of the history on generated series: each a
// history of COMMITS commits, one result each, whose noise is drawn from
// real results of one build (a file of their figures, one a line: the
// spread between profiles of one build on this machine), with steps of
// 2%, 5% and 10% planted at commits chosen from the trial's seed. Prints,
// for each step, how often a change was found within one commit of it, and
// the false alarms: changes near no step, and changes in series with no
// step at all. For the figures of docs/measurements.md; no test asserts them.
// Usage: quendrix_change_point_trials NOISE_FILE [TRIALS [COMMITS]]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "profile/history/change_points.hpp"
#include "profile/history/series.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

constexpr std::array<double, 3> STEPS = {1.02, 1.05, 1.10};

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

// Appended, not "literal" + std::string: GCC 12 warns wrongly (-Wrestrict)
// on that form.
std::string percent(double factor) {
  std::string text = factor >= 1.0 ? "+" : "";
  text += fixed((factor - 1.0) * 100.0, 0);
  text += '%';
  return text;
}

std::string changes_text(const std::vector<ChangePoint>& changes) {
  std::string text;
  for (const ChangePoint& change : changes) {
    text += ' ';
    text += decimal(change.index);
    text += " (p = ";
    text += fixed(change.p_value, 3);
    text += ')';
  }
  return text;
}

// One trial's history: its steps' commits, their factors, and its values.
struct History {
  std::array<std::size_t, STEPS.size()> at{};
  std::array<std::size_t, STEPS.size()> step{};  // the step of STEPS at at[i]
  std::vector<double> values;
  std::vector<double> quiet;  // the same noise without a step
};

// Three commits at least 15 apart and 10 from either end, the steps in a
// random order among them.
History history_of(std::uint64_t seed, std::size_t commits, double middle, const std::vector<double>& noise) {
  std::mt19937_64 engine(seed);
  History history;
  for (bool apart = false; !apart;) {
    for (std::size_t& commit : history.at) {
      commit = 10 + static_cast<std::size_t>(engine() % (commits - 20));
    }
    std::sort(history.at.begin(), history.at.end());
    apart = history.at[1] - history.at[0] >= 15 && history.at[2] - history.at[1] >= 15;
  }
  history.step = {0, 1, 2};
  for (std::size_t i = history.step.size(); i > 1; --i) {
    std::swap(history.step[i - 1], history.step[engine() % i]);
  }
  double level = middle;
  for (std::size_t commit = 0; commit < commits; ++commit) {
    for (std::size_t s = 0; s < history.at.size(); ++s) {
      level *= history.at[s] == commit ? STEPS[history.step[s]] : 1.0;
    }
    history.values.push_back(level * noise[engine() % noise.size()]);
    history.quiet.push_back(middle * noise[engine() % noise.size()]);
  }
  return history;
}

struct Tally {
  std::array<int, STEPS.size()> exact{};
  std::array<int, STEPS.size()> within_one{};
  std::array<int, STEPS.size()> missed{};
  int false_alarms = 0;
  int trials_with_false_alarm = 0;
  int most_false_alarms = 0;
  int quiet_alarms = 0;
  int quiet_trials_with_alarm = 0;
};

void count(Tally& tally, const History& history, const std::vector<ChangePoint>& found,
           std::size_t quiet_found) {
  int alarms = 0;
  for (const ChangePoint& change : found) {
    const bool near = std::any_of(history.at.begin(), history.at.end(),
                                  [&](std::size_t c) { return distance(c, change.index) <= 1; });
    alarms += near ? 0 : 1;
  }
  for (std::size_t s = 0; s < history.at.size(); ++s) {
    std::size_t best = history.values.size();
    for (const ChangePoint& change : found) {
      best = std::min(best, distance(change.index, history.at[s]));
    }
    tally.exact[history.step[s]] += best == 0 ? 1 : 0;
    tally.within_one[history.step[s]] += best <= 1 ? 1 : 0;
    tally.missed[history.step[s]] += best > 1 ? 1 : 0;
  }
  tally.false_alarms += alarms;
  tally.trials_with_false_alarm += alarms > 0 ? 1 : 0;
  tally.most_false_alarms = std::max(tally.most_false_alarms, alarms);
  tally.quiet_alarms += static_cast<int>(quiet_found);
  tally.quiet_trials_with_alarm += quiet_found > 0 ? 1 : 0;
}

std::string count_text(int value) { return decimal(static_cast<std::uint64_t>(value)); }

int run(const char* noise_file, int trials, std::size_t commits) {
  std::vector<double> figures;
  std::ifstream file(noise_file);
  for (double value = 0.0; file >> value;) {
    figures.push_back(value);
  }
  if (figures.size() < 10) {
    std::fputs("the noise file needs ten figures at least\n", stderr);
    return 2;
  }
  const double middle = median_of(figures);
  std::vector<double> noise;
  std::vector<double> deviations;
  noise.reserve(figures.size());
  deviations.reserve(figures.size());
  for (const double value : figures) {
    noise.push_back(value / middle);
    deviations.push_back(std::abs(value / middle - 1.0));
  }
  const ChangePointOptions options;
  const std::vector<ChangePoint> real = e_divisive(figures, options);
  print("the real results in their order: " + decimal(figures.size()) + " values, " + decimal(real.size()) +
        " changes:" + changes_text(real) + "\n");
  Tally tally;
  for (int trial = 0; trial < trials; ++trial) {
    const History history = history_of(static_cast<std::uint64_t>(trial) + 1, commits, middle, noise);
    const std::vector<ChangePoint> found = e_divisive(history.values, options);
    count(tally, history, found, e_divisive(history.quiet, options).size());
    if (trial == 0) {
      std::string line = "trial 1: steps at commits";
      for (std::size_t s = 0; s < history.at.size(); ++s) {
        line += ' ';
        line += decimal(history.at[s]);
        line += " (";
        line += percent(STEPS[history.step[s]]);
        line += ')';
      }
      print(line + "; changes found at" + changes_text(found) + "\n");
    }
  }
  print(count_text(trials) + " trials of " + decimal(commits) + " commits, noise from " +
        decimal(noise.size()) + " results (relative spread: robust sd " +
        fixed(100.0 * 1.4826 * median_of(deviations), 2) + "%)\n");
  for (std::size_t s = 0; s < STEPS.size(); ++s) {
    print("  step of " + percent(STEPS[s]) + ": at its commit " + count_text(tally.exact[s]) +
          ", within one commit " + count_text(tally.within_one[s]) + ", missed " +
          count_text(tally.missed[s]) + "\n");
  }
  print("  false alarms with the steps: " + count_text(tally.false_alarms) + " in all, " +
        count_text(tally.trials_with_false_alarm) + " trials with one or more, at most " +
        count_text(tally.most_false_alarms) + " in a trial\n");
  print("  series without a step: " + count_text(tally.quiet_alarms) + " changes in all, " +
        count_text(tally.quiet_trials_with_alarm) + " of " + count_text(trials) +
        " series with one or more\n");
  return 0;
}

}  // namespace
}  // namespace quendrix

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: quendrix_change_point_trials NOISE_FILE [TRIALS [COMMITS]]\n", stderr);
    return 2;
  }
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int trials = arguments.size() > 1 ? std::stoi(arguments[1]) : 200;
  const std::size_t commits = arguments.size() > 2 ? std::stoul(arguments[2]) : 120;
  if (trials < 1 || commits < 60) {
    std::fputs("TRIALS is 1 at least, COMMITS 60 at least\n", stderr);
    return 2;
  }
  return quendrix::run(arguments[0].c_str(), trials, commits);
}
