// The clock section of the summary and the notes on the clock.
#include "profile/results/clock_fields.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// Turns the clock part of a profile's summary into labelled fields and into sentences of warning.
// Both take the counter's drift from the same calculation, so the figure in the section and the
// sentence about it agree. An optional figure that is absent, or a rate that cannot be used,
// leaves its field empty instead of showing a zero, and the field keeps its place in the list. The
// summary is only read, so the calls may come in any order.
constexpr int MEAN_DECIMALS = 1;
constexpr int PPM_DECIMALS = 1;
constexpr int DRIFT_DECIMALS = 2;
constexpr double HZ_PER_MHZ = 1e6;
// A clock's step above this share of the median step gets a note.
constexpr std::uint64_t COARSE_SHARE_PERCENT = 5;

// The test is for presence, not for the value: a measured 0 stays a 0, and only an absent one
// gives the empty field.
template <typename T>
FieldValue optional_value(const std::optional<T>& value) {
  return value ? FieldValue{*value} : FieldValue{};
}

std::string mhz_text(double hz) { return fixed(hz / HZ_PER_MHZ, 3) + " MHz"; }

}  // namespace

std::optional<double> tsc_drift_ppm(const ProfileSummary& summary) {
  const std::optional<TscCalibration>& before = summary.setup.clock.calibration;
  const std::optional<TscCalibration>& over_run = summary.run_calibration;
  // The earlier rate is the divisor below, and a rate of 0 or less on either side is no
  // measurement, so both cases give no drift.
  if (!before || !over_run || before->frequency_hz <= 0.0 || over_run->frequency_hz <= 0.0) {
    return std::nullopt;
  }
  // From 3,000,000,000 Hz before to 3,000,030,000 Hz over the run, the difference of 30,000 Hz
  // gives 10 ppm.
  return (over_run->frequency_hz - before->frequency_hz) / before->frequency_hz * 1e6;
}

std::vector<Field> clock_fields(const ProfileSummary& summary) {
  const LatencySummary& clock = summary.clock;
  const ClockChoice& choice = summary.setup.clock;
  const std::optional<TscCalibration>& calibration = choice.calibration;
  const std::optional<TscCalibration>& over_run = summary.run_calibration;
  // The member pointer lets one check serve the rate and its uncertainty. The rate must be above 0
  // in both cases, so no uncertainty is shown for a rate of 0 or less.
  const auto finite = [](const std::optional<TscCalibration>& measured, double TscCalibration::*figure) {
    return measured && std::isfinite((*measured).*figure) && measured->frequency_hz > 0.0
               ? FieldValue{(*measured).*figure}
               : FieldValue{};
  };
  return {
      {"pairs", "back-to-back pairs", clock.count},
      {"reading_p50_ns", "a reading, median (ns)", clock.at(P50)},
      {"reading_min_ns", "a reading, min (ns)", clock.min_ns},
      {"reading_mean_ns", "a reading, mean (ns)", clock.mean_ns, MEAN_DECIMALS},
      {"granularity_ns", "moves in steps of (ns)", optional_value(summary.clock_granularity_ns)},
      {"claimed_resolution_ns", "claimed resolution (ns)", choice.claimed_resolution_ns},
      {"bookkeeping_ns", "bookkeeping a step (ns)", optional_value(summary.bookkeeping_ns), MEAN_DECIMALS},
      {"tsc", "time-stamp counter", choice.tsc},
      {"tsc_frequency_hz", "its rate (Hz)", finite(calibration, &TscCalibration::frequency_hz), 0},
      {"calibration_ns", "calibrated over (ns)",
       calibration ? FieldValue{calibration->duration_ns} : FieldValue{}},
      {"calibration_uncertainty_ppm", "uncertain by (ppm)",
       finite(calibration, &TscCalibration::uncertainty_ppm), PPM_DECIMALS},
      {"run_tsc_frequency_hz", "rate over the run (Hz)", finite(over_run, &TscCalibration::frequency_hz), 0},
      {"run_uncertainty_ppm", "that uncertain by (ppm)", finite(over_run, &TscCalibration::uncertainty_ppm),
       PPM_DECIMALS},
      {"run_drift_ppm", "drift over it (ppm)", optional_value(tsc_drift_ppm(summary)), DRIFT_DECIMALS},
  };
}

std::vector<std::string> clock_notes(const ProfileSummary& summary) {
  std::vector<std::string> notes;
  const ClockChoice& choice = summary.setup.clock;
  if (!choice.note.empty()) {
    notes.push_back(choice.note);
  }
  const std::optional<double> drift = tsc_drift_ppm(summary);
  // Each rate may be wrong by its own uncertainty, so only a drift beyond their sum is told, in
  // either direction: with 2 and 1 ppm, a drift of -3.5 is noted and one of 3.0 is not.
  if (drift && choice.calibration && summary.run_calibration &&
      std::fabs(*drift) > choice.calibration->uncertainty_ppm + summary.run_calibration->uncertainty_ppm) {
    notes.push_back("The time-stamp counter ran at " + mhz_text(summary.run_calibration->frequency_hz) +
                    " over the whole profile, " + fixed(*drift, DRIFT_DECIMALS) +
                    " ppm from the rate it was calibrated at before the runs (" +
                    mhz_text(choice.calibration->frequency_hz) + ", uncertain by " +
                    fixed(choice.calibration->uncertainty_ppm, PPM_DECIMALS) +
                    " ppm): the steps' times may be off by that share.");
  }
  const std::uint64_t median = summary.steps.at(P50);
  // Whole numbers keep the comparison exact: at a median of 400 ns a step of 20 ns gives 2000
  // against 2000 and no note, while 21 ns gets one. A median of 0 is left out because the
  // percentage below divides by it.
  if (summary.clock_granularity_ns && median > 0 &&
      *summary.clock_granularity_ns * 100 > median * COARSE_SHARE_PERCENT) {
    const std::uint64_t step = *summary.clock_granularity_ns;
    notes.push_back("The clock moves in steps of " + decimal(step) + " ns (measured), " +
                    fixed(static_cast<double>(step) * 100.0 / static_cast<double>(median), 0) +
                    "% of the median step: every time is read to " + decimal(step) +
                    " ns, and so is every percentile.");
  }
  return notes;
}

}  // namespace quendrix
