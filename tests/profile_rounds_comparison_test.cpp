// The comparison of rounds made by hand: the verdict of the interval with and
// without a threshold, its sentence and its gate; different arithmetic
// against different settings; a benchmark's checksum against a profile's;
// the warnings of the rounds; their JSON, which reads back as the same
// rounds; and many sittings of a machine whose state moves the ratio, which
// the interval of the blocks covers as a sitting's own interval does not.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/compare/rounds_comparison.hpp"
#include "profile/measure/run_settings.hpp"
#include "profile/output/writers.hpp"
#include "profile/results/result_file.hpp"
#include "profile/rounds/rounds_file.hpp"
#include "tests/fake_build_model.hpp"

namespace quendrix {
namespace {

constexpr double CHECKSUM = 3177711982.4648;

// A run of a program of `kind` with `latency`.
ProgramRun run_of(ProgramKind kind, double latency, double checksum = CHECKSUM) {
  ProgramRun run;
  run.kind = kind;
  run.schema = kind == ProgramKind::bench ? "quendrix-bench" : "quendrix-profile/2";
  run.latency_ns = latency;
  run.checksum = checksum;
  run.settings.iterations = 100000;
  run.settings.warmup = 10000;
  if (kind == ProgramKind::profile) {
    run.provenance = std::make_shared<const Provenance>();
    run.p50_ns = latency;
    run.curve = {{static_cast<std::uint64_t>(latency), 100000}};
  }
  return run;
}

// `text` with every run of spaces and line ends as one space: a paragraph
// as one line, wherever it wrapped.
std::string flat(std::string_view text) {
  std::string line;
  for (const char ch : text) {
    if (ch != ' ' && ch != '\n') {
      line += ch;
    } else if (!line.ends_with(' ')) {
      line += ' ';
    }
  }
  return line;
}

// `rounds` rounds of a base of 1000 ns and programs `factors` times it, each
// round wobbling every program by up to 1% (the same for all: a machine's
// noise) and each program after the base by up to `own` on its own, in pairs
// of rounds the same either way, so that a program's own noise is symmetric
// about 0.
RoundsRecord record_of(const std::vector<double>& factors, std::size_t rounds, double own = 0.03,
                       ProgramKind kind = ProgramKind::profile) {
  const std::size_t programs = factors.size() + 1;
  RoundsRecord record;
  record.plan.rounds = rounds;
  record.plan.cpu = 3;
  record.plan.seed = 11;
  record.plan.time_limit_ns = 60000000000;
  record.plan.arguments = {"--repetitions", "1", "--format", "json"};
  for (std::size_t program = 0; program < programs; ++program) {
    record.plan.programs.push_back({{std::string(1, static_cast<char>('a' + program))}});
    record.labels.push_back(program_letter(program));
  }
  const auto orders = round_orders(programs, rounds, false, 11);
  for (std::size_t r = 0; r < rounds; ++r) {
    const double machine = 1.0 + 0.01 * fake::unit_noise(1, r);
    RoundRecord round{r + 1, orders[r], {}};
    for (std::size_t position = 0; position < programs; ++position) {
      RunRecord run;
      run.program = orders[r][position];
      run.round = r + 1;
      run.position = position;
      run.cpu = 3;
      const double wobble = own * fake::unit_noise(run.program + 1, r / 2) * (r % 2 == 0 ? 1.0 : -1.0);
      const double latency = run.program == 0
                                 ? 1000.0 * machine
                                 : 1000.0 * factors[run.program - 1] * machine * std::exp(wobble);
      run.result = run_of(kind, latency);
      round.runs.push_back(std::move(run));
    }
    record.result.rounds.push_back(std::move(round));
  }
  return record;
}

RoundsRecord record_of(double factor, std::size_t rounds, double own = 0.03,
                       ProgramKind kind = ProgramKind::profile) {
  return record_of(std::vector<double>{factor}, rounds, own, kind);
}

TEST(RoundsComparison, TheVerdictItsSentenceAndItsGateComeFromTheInterval) {
  const struct {
    const char* name;
    double factor;
    std::size_t rounds;
    std::optional<double> threshold;
    std::string sentence_start;
    Verdict verdict;
    GateResult gate;  // at 5%
  } cases[] = {
      {"10% slower", 1.10, 30, std::nullopt, "B is 1.10x slower than A (95% CI ", Verdict::slower,
       GateResult::failed},
      {"10% faster", 1.0 / 1.10, 30, std::nullopt, "B is 1.10x faster than A (95% CI ", Verdict::faster,
       GateResult::passed},
      {"the same", 1.0, 30, std::nullopt, "no significant difference between B and A: ratio ", Verdict::same,
       GateResult::passed},
      {"10% slower, 5% threshold", 1.10, 30, 5.0, "B is slower than A by more than 5%: 1.10x (95% CI ",
       Verdict::slower, GateResult::failed},
      {"1% slower, 5% threshold", 1.01, 30, 5.0, "B is within 5% of A: ratio 1.01", Verdict::within,
       GateResult::passed},
      {"10% faster, 5% threshold", 1.0 / 1.10, 30, 5.0, "B is faster than A by more than 5%: 1.10x (95% CI",
       Verdict::faster, GateResult::passed},
      {"5% slower, 5% threshold", 1.05, 30, 5.0, "inconclusive: the interval 1.0", Verdict::inconclusive,
       GateResult::inconclusive},
      {"five rounds", 1.10, 5, std::nullopt,
       "too few rounds to decide between B and A (5 rounds cannot give p < 0.05; run 6 or more): ratio 1.1",
       Verdict::undecided, GateResult::inconclusive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoundsReport report = compare_rounds(record_of(c.factor, c.rounds), {c.threshold, 5.0});
    ASSERT_EQ(report.comparisons.size(), 1U);
    const PairedComparison& comparison = report.comparisons.front();
    EXPECT_EQ(comparison.verdict, c.verdict);
    EXPECT_EQ(comparison.sentence.substr(0, c.sentence_start.size()), c.sentence_start)
        << comparison.sentence;
    EXPECT_EQ(comparison.gate, c.gate);
    EXPECT_EQ(report.gate, c.gate);
    EXPECT_EQ(comparison.ratios.size(), c.rounds);
    if (c.verdict != Verdict::undecided) {
      EXPECT_TRUE(comparison.sentence.ends_with(", " + std::to_string(c.rounds) + " rounds)"))
          << comparison.sentence;
      // The estimate is the one the interval is built around.
      ASSERT_TRUE(comparison.interval.has_value());
      EXPECT_LT(comparison.interval->low, comparison.estimate);
      EXPECT_GT(comparison.interval->high, comparison.estimate);
      EXPECT_NEAR(comparison.estimate, c.factor, c.factor * 0.005);
      EXPECT_LT(comparison.interval->low, c.factor);
      EXPECT_GT(comparison.interval->high, c.factor);
    }
  }
}

// With several programs the gate is the worst of theirs, whichever comes
// first: one above the limit fails it, whatever another's says; one whose
// interval spans the limit makes it inconclusive unless another fails.
TEST(RoundsComparison, TheGateOfSeveralProgramsIsTheWorstOfTheirs) {
  const struct {
    const char* name;
    std::vector<double> factors;  // of B, C, ...
    std::vector<GateResult> gates;
    GateResult gate;  // at 5%
  } cases[] = {
      {"slower, then inconclusive",
       {1.10, 1.05},
       {GateResult::failed, GateResult::inconclusive},
       GateResult::failed},
      {"inconclusive, then slower",
       {1.05, 1.10},
       {GateResult::inconclusive, GateResult::failed},
       GateResult::failed},
      {"inconclusive, then passed",
       {1.05, 1.0},
       {GateResult::inconclusive, GateResult::passed},
       GateResult::inconclusive},
      {"passed, then inconclusive",
       {1.0, 1.05},
       {GateResult::passed, GateResult::inconclusive},
       GateResult::inconclusive},
      {"passed, inconclusive, slower",
       {1.0, 1.05, 1.10},
       {GateResult::passed, GateResult::inconclusive, GateResult::failed},
       GateResult::failed},
      {"all passed", {1.0, 1.0 / 1.10}, {GateResult::passed, GateResult::passed}, GateResult::passed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoundsReport report = compare_rounds(record_of(c.factors, 30), {std::nullopt, 5.0});
    std::vector<GateResult> gates;
    for (const PairedComparison& comparison : report.comparisons) {
      gates.push_back(comparison.gate.value_or(GateResult::passed));
    }
    EXPECT_EQ(gates, c.gates);
    EXPECT_EQ(report.gate, c.gate);
    // The gate's line names every program that did not pass, and no other.
    const std::string text = rounds_text(report);
    const std::size_t at = text.find("--fail-above 5%: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = flat(text.substr(at, text.find("\n\n", at) - at));
    for (std::size_t i = 0; i < report.comparisons.size(); ++i) {
      const std::string label = report.record.labels.at(report.comparisons[i].other);
      EXPECT_EQ(line.find(" " + label + " (") != std::string::npos, c.gates[i] != GateResult::passed)
          << label << ": " << line;
    }
  }
}

// Runs pinned, by --cpu or by a duet's CPUs, are not said to be unpinned.
TEST(RoundsComparison, OnlyRunsNotPinnedAreSaidToBe) {
  const struct {
    const char* name;
    std::optional<unsigned> cpu;
    std::vector<unsigned> duet;
    bool noted;
  } cases[] = {
      {"one after the other, pinned", 3U, {}, false},
      {"one after the other, not pinned", std::nullopt, {}, true},
      {"a duet", std::nullopt, {2, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoundsRecord record = record_of(1.10, 10);
    record.plan.cpu = c.cpu;
    record.plan.duet_cpus = c.duet;
    const RoundsReport report = compare_rounds(std::move(record), {});
    const bool noted =
        std::find(report.notes.begin(), report.notes.end(),
                  "the runs were not pinned to a CPU: --cpu K pins every run to CPU K") != report.notes.end();
    EXPECT_EQ(noted, c.noted);
    const std::string text = rounds_text(report);
    EXPECT_EQ(text.find("not pinned") != std::string::npos, c.noted) << text;
  }
}

// The gate's line is the text's last and one line, however long the
// programs' names: a script reads it with tail -n 1. The rest is wrapped.
TEST(RoundsComparison, TheGatesLineIsLastAndWhole) {
  RoundsRecord record = record_of(1.5, 20);
  record.labels = {"/a/long/folder/of/builds/release/profile/quendrix-profile",
                   "/a/long/folder/of/builds/debug/profile/quendrix-profile"};
  const RoundsReport report = compare_rounds(std::move(record), {std::nullopt, 5.0});
  const std::string text = rounds_text(report);
  ASSERT_TRUE(text.ends_with("\n"));
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_TRUE(last.starts_with(
      "--fail-above 5%: FAILED: /a/long/folder/of/builds/debug/profile/quendrix-profile (1."))
      << text;
  EXPECT_TRUE(last.ends_with(" lies above 1.0500)\n")) << text;
  EXPECT_GT(last.size(), 100U);
  for (std::size_t start = 0; start < text.size() - last.size();) {
    const std::size_t end = text.find('\n', start);
    EXPECT_LE(end - start, 100U) << text.substr(start, end - start);
    start = end + 1;
  }
}

TEST(RoundsComparison, TheSameStepsWithOtherChecksumsAreOtherArithmetic) {
  RoundsRecord record = record_of(1.10, 10);
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      if (run.program == 1) {
        run.result.checksum = CHECKSUM + 1.0;
      }
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {std::nullopt, 5.0});
  const PairedComparison& comparison = report.comparisons.front();
  EXPECT_EQ(comparison.verdict, Verdict::different_work);
  EXPECT_TRUE(comparison.checksums_differ);
  EXPECT_EQ(
      comparison.sentence,
      "B and A do different arithmetic: their checksums differ (3177711983.4648 and 3177711982.4648) with "
      "the same run settings, so no ratio is given");
  EXPECT_EQ(comparison.gate, GateResult::failed);
  EXPECT_TRUE(report.different_work);
  const std::string text = rounds_text(report);
  EXPECT_NE(flat(text).find(" --fail-above 5%: FAILED: B (different arithmetic)"), std::string::npos) << text;
}

// Of three programs, the one whose arithmetic differs from the base's makes
// the whole differ, whether it is the first compared or the last.
TEST(RoundsComparison, OtherArithmeticOfAnyOfSeveralProgramsIsTheWholes) {
  for (const std::size_t differs : {1U, 2U}) {
    SCOPED_TRACE(differs);
    RoundsRecord record = record_of(std::vector<double>{1.0, 1.0}, 10);
    for (RoundRecord& round : record.result.rounds) {
      for (RunRecord& run : round.runs) {
        if (run.program == differs) {
          run.result.checksum = CHECKSUM + 1.0;
        }
      }
    }
    const RoundsReport report = compare_rounds(std::move(record), {std::nullopt, 5.0});
    ASSERT_EQ(report.comparisons.size(), 2U);
    EXPECT_EQ(report.comparisons[differs - 1].verdict, Verdict::different_work);
    EXPECT_NE(report.comparisons[2 - differs].verdict, Verdict::different_work);
    EXPECT_TRUE(report.different_work);
  }
}

TEST(RoundsComparison, OtherSettingsAreListedAndNotTakenForOtherArithmetic) {
  RoundsRecord record = record_of(1.10, 10);
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      if (run.program == 1) {
        run.result.settings.iterations = 1000;
        run.result.settings.period_ns = 200000;
        run.result.checksum = 31234.5;
      }
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {});
  const PairedComparison& comparison = report.comparisons.front();
  EXPECT_EQ(comparison.verdict, Verdict::slower);
  EXPECT_FALSE(comparison.checksums_differ);
  ASSERT_EQ(comparison.settings.size(), 2U);
  EXPECT_EQ(comparison.settings[0].name, "timed steps per run");
  EXPECT_EQ(comparison.settings[0].base, "100000");
  EXPECT_EQ(comparison.settings[0].other, "1000");
  EXPECT_EQ(comparison.settings[1].name, "period");
  EXPECT_EQ(comparison.settings[1].other, "200us");
  const std::string text = rounds_text(report);
  EXPECT_NE(
      flat(text).find(" run settings differ: timed steps per run 100000 | 1000 (not the arithmetic: the "
                      "checksums are compared only for the same steps)"),
      std::string::npos)
      << text;
}

TEST(RoundsComparison, ABenchmarksChecksumIsComparedToItsFourDecimals) {
  const ProgramRun bench = run_of(ProgramKind::bench, 700.0, 3177711982.4648);
  EXPECT_TRUE(same_checksum(bench, run_of(ProgramKind::profile, 700.0, 3177711982.46481)));
  EXPECT_FALSE(same_checksum(bench, run_of(ProgramKind::profile, 700.0, 3177711982.4649)));
  EXPECT_FALSE(same_checksum(run_of(ProgramKind::profile, 700.0, 3177711982.46481),
                             run_of(ProgramKind::profile, 700.0, 3177711982.46482)));
  EXPECT_EQ(checksum_text(bench), "3177711982.4648");
  // A profile's checksum is printed whole, as its file holds it.
  EXPECT_EQ(checksum_text(run_of(ProgramKind::profile, 700.0, 3177711982.46481)), "3177711982.46481");
}

TEST(RoundsComparison, WarnsOfWhatMakesTheFiguresLessThanTheySeem) {
  RoundsRecord record = record_of(1.10, 30);
  // B warns in two runs, its checksum changes in the last round, its build
  // in round 20, and its ratio climbs from round to round.
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      if (run.program != 1) {
        continue;
      }
      // One warning of three runs, each with its own figures and units, and
      // one of one run.
      if (round.round <= 3) {
        run.result.warnings = {"stalls took " + std::to_string(round.round) +
                               (round.round == 2 ? ".5 \u00b5s, " : ".5 ms, ") + std::to_string(round.round) +
                               "% of the steps' time"};
      }
      if (round.round == 4) {
        run.result.warnings = {"the mean is 1,5x the median"};
      }
      if (round.round == 30) {
        run.result.checksum = CHECKSUM + 2.0;
      }
      if (round.round >= 20) {
        Provenance other = *run.result.provenance;
        other.commit = "another commit";
        run.result.provenance = std::make_shared<const Provenance>(std::move(other));
      }
      // Its pin lost in rounds 7 and 9.
      run.pin_lost = round.round == 7 || round.round == 9;
      run.result.latency_ns *= 1.0 + 0.004 * static_cast<double>(round.round);
    }
  }
  record.plan.cpu.reset();
  const RoundsReport report = compare_rounds(std::move(record), {});
  ASSERT_EQ(report.warnings.size(), 6U);
  EXPECT_EQ(report.warnings[0],
            "B warned of noise in 3 of 30 runs, first in round 1: stalls took 1.5 ms, 1% of the steps' time");
  EXPECT_EQ(report.warnings[1], "B warned of noise in 1 of 30 runs, in round 4: the mean is 1,5x the median");
  EXPECT_EQ(
      report.warnings[2],
      "B lost its pin to its CPU in 2 of 30 runs, first in round 7: at the run's end it could run on other "
      "CPUs (taking a CPU offline breaks the pins to it)");
  EXPECT_EQ(report.warnings[3],
            "the checksum of B changed between rounds: the program computed different things");
  EXPECT_EQ(report.warnings[4],
            "the provenance of B changed between rounds: the program was replaced while the rounds ran");
  EXPECT_TRUE(
      report.warnings[5].starts_with("the ratio of B to A rose while the rounds ran (Spearman's rho 0."))
      << report.warnings[5];
  EXPECT_TRUE(report.warnings[5].ends_with(
      "the machine's state changed during the sitting, so the ratio depends on when it is measured, and "
      "another sitting may well find another"))
      << report.warnings[5];
  EXPECT_TRUE(report.comparisons.front().drifts);
  EXPECT_EQ(report.notes,
            (std::vector<std::string>{"the runs were not pinned to a CPU: --cpu K pins every run to CPU K"}));
}

// Rounds rotated over CPUs (--cpus) pin each program's runs to another CPU
// from round to round: its provenance says so, and that is no other build.
TEST(RoundsComparison, RunsPinnedToOtherCpusAreTheSameProgram) {
  RoundsRecord record = record_of(1.10, 12);
  record.plan.cpu.reset();
  record.plan.cpus = {4, 5};
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      run.cpu = round.round % 2 == 0 ? 4U : 5U;
      Provenance pinned = *run.result.provenance;
      pinned.pinned_cpu = std::to_string(*run.cpu);
      run.result.provenance = std::make_shared<const Provenance>(std::move(pinned));
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {});
  for (const std::string& warning : report.warnings) {
    EXPECT_EQ(warning.find("was replaced"), std::string::npos) << warning;
  }
}

// A drift is claimed from ten rounds on, whichever way the ratio moves.
TEST(RoundsComparison, ADriftIsClaimedEitherWayFromTenRounds) {
  const struct {
    std::size_t rounds;
    double per_round;  // B's own change from one round to the next
    bool drifts;
  } cases[] = {
      {30, 0.01, true}, {30, -0.01, true}, {30, 0.0, false}, {10, 0.05, true}, {9, 0.05, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rounds) + " rounds, " + std::to_string(c.per_round) + " a round");
    RoundsRecord record = record_of(1.10, c.rounds, 0.001);
    for (RoundRecord& round : record.result.rounds) {
      for (RunRecord& run : round.runs) {
        if (run.program == 1) {
          run.result.latency_ns *= 1.0 + c.per_round * static_cast<double>(round.round);
        }
      }
    }
    const RoundsReport report = compare_rounds(std::move(record), {});
    EXPECT_EQ(report.comparisons.front().drifts, c.drifts) << report.comparisons.front().drift_rho;
  }
}

// Whether 60 rounds of B 1.10 times A, with noise of up to 1% of sitting
// `sitting` and B `step` slower in blocks 2 and 5 of the six (no trend from
// first to last), are warned of as having moved between blocks.
bool warned_of_moving(double step, std::uint64_t sitting) {
  RoundsRecord record = record_of(1.10, 60, 0.0);
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      const std::size_t block = (round.round - 1) / 10;
      const double moved = block == 1 || block == 4 ? 1.0 + step : 1.0;
      if (run.program == 1) {
        run.result.latency_ns *= std::exp(0.01 * fake::unit_noise(sitting, round.round)) * moved;
      }
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {});
  const PairedComparison& comparison = report.comparisons.front();
  EXPECT_TRUE(comparison.blocks && comparison.blocks->blocks.size() == 6);
  EXPECT_FALSE(comparison.drifts) << comparison.drift_rho;
  return std::any_of(report.warnings.begin(), report.warnings.end(), [](const std::string& warning) {
    return warning.starts_with("the ratio of B to A moved between blocks of 10 rounds ");
  });
}

// A ratio that steps up for two blocks of 10 rounds of six and back is
// warned of as having moved between blocks, in every sitting; one that only
// wobbles from round to round is, at 1%, in at most one sitting of 20.
TEST(RoundsComparison, ARatioThatMovesBetweenBlocksIsWarnedOf) {
  constexpr std::uint64_t SITTINGS = 20;
  std::uint64_t moving = 0;
  std::uint64_t steady = 0;
  for (std::uint64_t sitting = 1; sitting <= SITTINGS; ++sitting) {
    SCOPED_TRACE(sitting);
    moving += warned_of_moving(0.02, sitting) ? 1U : 0U;
    steady += warned_of_moving(0.0, sitting) ? 1U : 0U;
  }
  EXPECT_EQ(moving, SITTINGS);
  EXPECT_LE(steady, 1U);
}

// A duet's rounds put the base on each of its CPUs in turn: its ratio is
// given by the base's CPU, as with --cpus.
TEST(RoundsComparison, ADuetsRatioIsGivenByTheBasesCpu) {
  RoundsRecord record = record_of(1.10, 12);
  record.plan.cpu = std::nullopt;
  record.plan.duet_cpus = {2, 5};
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      run.cpu = (run.program + round.round) % 2 == 0 ? 2U : 5U;
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {});
  const std::vector<CpuRatio>& cpus = report.comparisons.front().cpus;
  ASSERT_EQ(cpus.size(), 2U);
  EXPECT_EQ(cpus[0].cpu, 2U);
  EXPECT_EQ(cpus[0].rounds, 6U);
  EXPECT_EQ(cpus[1].cpu, 5U);
  EXPECT_NE(rounds_text(report).find("ratio by CPU (the median of its rounds): 2: "), std::string::npos)
      << rounds_text(report);
}

// Another warm-up starts the timed steps from another state: the checksums
// then differ whatever the arithmetic, and are not compared.
TEST(RoundsComparison, AnotherWarmUpIsOtherSettingsNotOtherArithmetic) {
  RoundsRecord record = record_of(1.10, 10);
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      if (run.program == 1) {
        run.result.settings.warmup = 5000;
        run.result.checksum = CHECKSUM + 1.0;
      }
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {});
  const PairedComparison& comparison = report.comparisons.front();
  EXPECT_FALSE(comparison.checksums_differ);
  EXPECT_EQ(comparison.verdict, Verdict::slower);
  ASSERT_EQ(comparison.settings.size(), 1U);
}

// Rounds stopped when decided were looked at after every round: their
// interval is the confidence sequence of the median, which holds at any
// stop, and their sentence gives no fixed test's p. The same rounds taken as
// a fixed number get the Walsh averages' interval, which is narrower.
TEST(RoundsComparison, RoundsStoppedWhenDecidedGetTheConfidenceSequence) {
  RoundsRecord fixed = record_of(1.10, 30);
  RoundsRecord decided = record_of(1.10, 30);
  decided.until_decided = true;
  std::vector<double> logs;
  for (const RoundRecord& round : decided.result.rounds) {
    logs.push_back(std::log(round.run_of(1).result.latency_ns / round.run_of(0).result.latency_ns));
  }
  const MedianSequence sequence = median_sequence(logs);
  ASSERT_TRUE(sequence.low.has_value() && sequence.high.has_value());

  const PairedComparison walsh = compare_rounds(std::move(fixed), {}).comparisons.front();
  const PairedComparison stopped = compare_rounds(std::move(decided), {}).comparisons.front();
  EXPECT_EQ(walsh.kind, IntervalKind::walsh);
  EXPECT_EQ(stopped.kind, IntervalKind::sequence);
  ASSERT_TRUE(stopped.within.has_value() && walsh.interval.has_value());
  EXPECT_DOUBLE_EQ(stopped.within->low, std::exp(*sequence.low));
  EXPECT_DOUBLE_EQ(stopped.within->high, std::exp(*sequence.high));
  EXPECT_DOUBLE_EQ(stopped.estimate, std::exp(sequence.median));
  EXPECT_GT(stopped.interval->high - stopped.interval->low, walsh.interval->high - walsh.interval->low);
  EXPECT_EQ(stopped.verdict, Verdict::slower);
  EXPECT_NE(stopped.sentence.find("(95% confidence sequence "), std::string::npos) << stopped.sentence;
  EXPECT_EQ(stopped.sentence.find("p "), std::string::npos) << stopped.sentence;
  EXPECT_NE(walsh.sentence.find("(95% CI "), std::string::npos) << walsh.sentence;
}

TEST(RoundsComparison, ItsJsonReadsBackAsTheSameRounds) {
  RoundsRecord record = record_of(1.07, 12);
  record.result.rounds[3].runs[0].result.warnings = {"a warning"};
  record.result.rounds[5].runs[1].pin_lost = true;
  record.result.end = RoundsEnd::stopped;
  record.stopped_by = "SIGINT";
  RunRecord incomplete;
  incomplete.program = 1;
  incomplete.round = 13;
  incomplete.result = run_of(ProgramKind::profile, 1070.0);
  record.result.incomplete = {incomplete};
  record.result.wall_ns = 123456789;
  // Every setting that ab has, each its own value, comes back as it was.
  RunOptions settings;
  std::uint64_t value = 7;
  for (const RunSetting& setting : RUN_SETTINGS) {
    if (setting.commands == SettingCommands::profile_and_ab) {
      ASSERT_TRUE(set_setting_number(setting, settings, value += 11)) << setting.key;
    }
  }
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      if (run.program == 1) {
        run.result.settings = settings;
      }
    }
  }
  const RoundsReport report = compare_rounds(std::move(record), {5.0, 10.0});
  const std::string json = rounds_json(report);
  const RoundsReport again = compare_rounds(parse_rounds(json), {5.0, 10.0});
  EXPECT_EQ(again.record.result.rounds.front().run_of(1).result.settings, settings);
  EXPECT_EQ(rounds_text(again), rounds_text(report));
  EXPECT_EQ(rounds_json(again), json);
  EXPECT_EQ(rounds_markdown(again), rounds_markdown(report));
  EXPECT_EQ(rounds_plot(again), rounds_plot(report));
}

TEST(RoundsComparison, ItsJsonReadsTheSameInAnyOrderOfItsMembers) {
  const RoundsReport report = compare_rounds(record_of(1.07, 6), {});
  const std::string json = rounds_json(report);
  const nlohmann::json document = nlohmann::json::parse(json);
  // ab's order is the keys' (the rounds before the schema). Here the rounds
  // come first, before the programs they need, after a first "rounds" that
  // the later one replaces.
  nlohmann::ordered_json reordered;
  for (const std::string_view first : {"rounds", "incomplete", "end"}) {
    reordered[std::string(first)] = document[std::string(first)];
  }
  for (const auto& [key, value] : document.items()) {
    if (!reordered.contains(key)) {
      reordered[key] = value;
    }
  }
  const std::string text = R"({"rounds": [{"round": 99}], )" + reordered.dump(2).substr(1);
  EXPECT_EQ(rounds_json(compare_rounds(parse_rounds(text), {})), json);
}

TEST(RoundsComparison, TheRunsOfAProgramShareItsProvenance) {
  RoundsRecord record = record_of(1.07, 6);
  // Rounds 4 to 6 started in another second.
  for (RoundRecord& round : record.result.rounds) {
    for (RunRecord& run : round.runs) {
      if (round.round >= 4) {
        Provenance later = *run.result.provenance;
        later.start_time_utc = "2027-01-01T00:00:01Z";
        run.result.provenance = std::make_shared<const Provenance>(std::move(later));
      }
    }
  }
  const RoundsRecord again = parse_rounds(rounds_json(compare_rounds(std::move(record), {})));
  for (std::size_t program = 0; program < 2; ++program) {
    SCOPED_TRACE(program);
    std::vector<const Provenance*> distinct;
    for (const RoundRecord& round : again.result.rounds) {
      const Provenance* provenance = round.run_of(program).result.provenance.get();
      ASSERT_NE(provenance, nullptr);
      EXPECT_EQ(provenance->start_time_utc, round.round >= 4 ? "2027-01-01T00:00:01Z" : "unknown");
      if (std::find(distinct.begin(), distinct.end(), provenance) == distinct.end()) {
        distinct.push_back(provenance);
      }
    }
    EXPECT_EQ(distinct.size(), 2U);
  }
}

// A sitting of `rounds` rounds drawn from the stand-in's model, each round on
// the next of three CPUs: a base of 1000 ns and a program `factor` times it,
// each with noise of up to 1% and a state of the machine that shifts its
// latency by up to `shift` for 50 rounds (100 runs) at a time, its own for
// each program. Sitting `sitting` starts where no other does: its states
// are its own. The long-run ratio is `factor`: the shifts of the two
// programs are alike in law, so their log ratio is symmetric about 0.
RoundsRecord sitting_of(std::uint64_t sitting, double factor, double shift, std::size_t rounds = 300) {
  RoundsRecord record;
  record.plan.programs = {{{"a"}}, {{"b"}}};
  record.plan.rounds = rounds;
  record.plan.cpus = {4, 5, 6};
  record.plan.seed = sitting;
  record.plan.time_limit_ns = 60000000000;
  record.labels = {"A", "B"};
  constexpr std::uint64_t SHIFT_RUNS = 100;
  const std::array<fake::LatencyModel, 2> models = {
      fake::LatencyModel{1000.0, 0.0, 0.01, 1, shift, SHIFT_RUNS},
      fake::LatencyModel{1000.0 * factor, 0.0, 0.01, 2, shift, SHIFT_RUNS}};
  std::uint64_t count = sitting * 1000000;
  const auto orders = round_orders(2, rounds, false, sitting);
  for (std::size_t r = 0; r < rounds; ++r) {
    RoundRecord round{r + 1, orders[r], {}};
    for (std::size_t position = 0; position < 2; ++position) {
      RunRecord run;
      run.program = orders[r][position];
      run.round = r + 1;
      run.position = position;
      run.cpu = record.plan.cpus[r % 3];
      run.result = run_of(ProgramKind::bench, fake::latency_at(models.at(run.program), ++count));
      round.runs.push_back(std::move(run));
    }
    record.result.rounds.push_back(std::move(round));
  }
  return record;
}

// How often, in `sittings` seeded sittings, the joined interval and the
// rounds' own cover the long-run ratio, and how often a difference is
// claimed.
struct Coverage {
  std::size_t joined = 0;
  std::size_t own = 0;
  std::size_t claims = 0;
};

Coverage coverage_of(double factor, double shift, std::uint64_t sittings) {
  Coverage coverage;
  for (std::uint64_t sitting = 1; sitting <= sittings; ++sitting) {
    const RoundsReport report = compare_rounds(sitting_of(sitting, factor, shift), {});
    const PairedComparison& comparison = report.comparisons.front();
    const auto covers = [&](const std::optional<RatioBounds>& interval) {
      return interval && interval->low <= factor && factor <= interval->high;
    };
    coverage.joined += covers(comparison.interval) ? 1U : 0U;
    coverage.own += covers(comparison.within) ? 1U : 0U;
    coverage.claims += comparison.verdict == Verdict::same ? 0U : 1U;
  }
  return coverage;
}

constexpr std::uint64_t SITTINGS = 200;

TEST(RoundsComparison, TheBlocksCoverTheLongRunRatioAcrossSittingsWhereTheRoundsOwnDoNot) {
  // A state that moves the ratio by up to about 0.4% for 50 rounds: a
  // sitting of 300 rounds sees six states, and its rounds' own interval
  // takes them for the ratio.
  const Coverage moving = coverage_of(1.035, 0.003, SITTINGS);
  EXPECT_GE(moving.joined, SITTINGS * 90 / 100) << moving.own;
  EXPECT_LT(moving.own, SITTINGS * 80 / 100);
  EXPECT_EQ(moving.claims, SITTINGS);
  // A machine without states: both cover.
  const Coverage steady = coverage_of(1.035, 0.0, SITTINGS);
  EXPECT_GE(steady.own, SITTINGS * 90 / 100);
  EXPECT_GE(steady.joined, steady.own);
}

TEST(RoundsComparison, TheSameBuildAgainstItselfClaimsADifferenceAtMostOneTimeInTwenty) {
  for (const double shift : {0.0, 0.003}) {
    SCOPED_TRACE(shift);
    const Coverage same = coverage_of(1.0, shift, SITTINGS);
    EXPECT_LE(same.claims, SITTINGS / 20);
  }
}

TEST(RoundsComparison, TheCpusAndTheBlocksReadBackFromTheRoundsFile) {
  RoundsRecord record = sitting_of(3, 1.035, 0.003, 100);
  const RoundsReport report = compare_rounds(std::move(record), {});
  const PairedComparison& comparison = report.comparisons.front();
  ASSERT_TRUE(comparison.blocks.has_value());
  EXPECT_EQ(comparison.scope, IntervalScope::states_seen);
  EXPECT_EQ(comparison.cycle, 3U);
  // 33 turns of three CPUs in six blocks of five or six turns.
  ASSERT_EQ(comparison.blocks->blocks.size(), 6U);
  EXPECT_EQ(comparison.blocks->blocks[1].begin, 15U);
  ASSERT_EQ(comparison.cpus.size(), 3U);
  EXPECT_EQ(comparison.cpus[0].cpu, 4U);
  EXPECT_EQ(comparison.cpus[0].rounds, 34U);
  EXPECT_EQ(comparison.cpus[2].rounds, 33U);

  const std::string json = rounds_json(report);
  const nlohmann::json document = nlohmann::json::parse(json);
  EXPECT_EQ(document["plan"]["cpus"], nlohmann::json::parse("[4, 5, 6]"));
  EXPECT_EQ(document["rounds"][4]["runs"][0]["cpu"], 5);
  EXPECT_EQ(document["comparisons"][0]["blocks"]["first_rounds"].size(), 6U);
  EXPECT_EQ(document["comparisons"][0]["blocks"]["first_rounds"][1], 16);
  EXPECT_EQ(document["comparisons"][0]["covers"], "the states seen in this sitting");

  const RoundsRecord read = parse_rounds(json);
  EXPECT_EQ(read.plan.cpus, (std::vector<unsigned>{4, 5, 6}));
  const RoundsReport again = compare_rounds(parse_rounds(json), {});
  const PairedComparison& judged = again.comparisons.front();
  ASSERT_TRUE(judged.blocks.has_value());
  EXPECT_EQ(judged.blocks->estimates, comparison.blocks->estimates);
  EXPECT_EQ(judged.interval->low, comparison.interval->low);
  EXPECT_EQ(judged.interval->high, comparison.interval->high);
  EXPECT_EQ(judged.sentence, comparison.sentence);
  EXPECT_EQ(rounds_json(again), json);
  EXPECT_EQ(rounds_text(again), rounds_text(report));
}

TEST(RoundsComparison, TheSentenceSaysWhatTheIntervalCovers) {
  const PairedComparison few = compare_rounds(record_of(1.10, 12), {}).comparisons.front();
  EXPECT_EQ(few.scope, IntervalScope::within_sitting);
  EXPECT_NE(few.sentence.find(" within this sitting, p "), std::string::npos) << few.sentence;
  const PairedComparison many = compare_rounds(sitting_of(1, 1.035, 0.003), {}).comparisons.front();
  EXPECT_EQ(many.scope, IntervalScope::states_seen);
  EXPECT_NE(many.sentence.find(" across the machine's states seen in this sitting"), std::string::npos)
      << many.sentence;
}

// A file and what is wrong with it.
struct BadFile {
  const char* name;
  std::string text;
  std::string error;
};

TEST(RoundsComparison, ABadRoundsFileIsOneLine) {
  const RoundsReport report = compare_rounds(record_of(1.07, 6), {});
  nlohmann::json good = nlohmann::json::parse(rounds_json(report));
  const auto cases = std::to_array<BadFile>({
      {"not JSON", "{", "not JSON"},
      {"another schema", R"({"schema": "x"})", "unknown schema 'x'; this reader reads quendrix-profile-ab/1"},
      {"no programs",
       [&] {
         auto j = good;
         j.erase("programs");
         return j.dump();
       }(),
       "the document.programs is missing"},
      {"a latency of 0",
       [&] {
         auto j = good;
         j["rounds"][2]["runs"][1]["latency_ns"] = 0;
         return j.dump();
       }(),
       "rounds[2].runs[1].latency_ns is 0; a step takes from 0.001 to 1e+15 ns"},
      {"a program that is not there",
       [&] {
         auto j = good;
         j["rounds"][0]["runs"][0]["program"] = 7;
         return j.dump();
       }(),
       "rounds[0].runs[0].program is 7, and there are 2 programs"},
      {"a round without a program",
       [&] {
         auto j = good;
         j["rounds"][1]["runs"].erase(1);
         return j.dump();
       }(),
       "rounds[1] lacks a run of a program: a complete round has one of each"},
      {"a round with two runs of one program",
       [&] {
         auto j = good;
         for (const auto& run : good["rounds"][1]["runs"]) {
           if (run["program"] == 1) {
             j["rounds"][1]["runs"].push_back(run);
           }
         }
         return j.dump();
       }(),
       "rounds[1] holds two runs of program 1"},
      {"a number beyond a double", R"({"schema": "quendrix-profile-ab/1", "x": 698.15e1234})",
       "a number beyond the range of a double"},
      {"more rounds than the plan",
       [&] {
         auto j = good;
         j["plan"]["rounds"] = 4;
         return j.dump();
       }(),
       "rounds holds 6 rounds, and plan.rounds is 4: the counts disagree"},
      {"complete with fewer rounds than the plan",
       [&] {
         auto j = good;
         j["plan"]["rounds"] = 8;
         return j.dump();
       }(),
       "the rounds end completed with 6 rounds of the plan's 8: the counts disagree"},
      {"rounds out of order",
       [&] {
         auto j = good;
         j["rounds"][3]["round"] = 3;
         return j.dump();
       }(),
       "rounds[3].round is 3: the rounds are numbered from 1 in order"},
      {"an incomplete round of every program",
       [&] {
         auto j = good;
         j["end"] = "stopped";
         j["incomplete"] = {j["rounds"][5]["runs"][0], j["rounds"][5]["runs"][1]};
         return j.dump();
       }(),
       "incomplete holds 2 runs, and a round that did not complete has fewer than its 2 programs"},
      {"no rounds",
       [&] {
         auto j = good;
         j.erase("rounds");
         return j.dump();
       }(),
       "the document.rounds is missing"},
      {"rounds that are no array",
       [&] {
         auto j = good;
         j["rounds"] = {{"round", 1}};
         return j.dump();
       }(),
       "the document.rounds is not an array"},
      {"a falling curve",
       [&] {
         auto j = good;
         j["programs"][1]["curve"] = {{{"value_ns", 923}, {"count", 3}}, {{"value_ns", 611}, {"count", 1}}};
         return j.dump();
       }(),
       "programs[1].curve[].value_ns is below the value before it: a curve's values rise from point to "
       "point"},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_rounds(c.text);
      ADD_FAILURE() << "read";
    } catch (const ResultError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace quendrix

namespace quendrix {
namespace {

using Json = nlohmann::json;

// The last word of the line of `text` that starts with "  " and `row`.
std::string last_word_of_row(const std::string& text, std::string_view row) {
  const std::size_t at = text.find("\n  " + std::string(row) + " ");
  if (at == std::string::npos) {
    return "";
  }
  const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  return line.substr(line.find_last_of(' ') + 1);
}

// The plot's panel of the latencies starts at 0 ns, as its title says: a
// program 5% slower lies 5% higher.
TEST(RoundsTable, ThePlotsLatenciesAreDrawnFromZero) {
  const std::string whole = rounds_plot(compare_rounds(record_of(1.05, 20), {}));
  // The rounds' panels, before the plot of the percentiles nested below them.
  const std::string svg = whole.substr(0, whole.find("<svg ", whole.find("<svg ") + 1));
  EXPECT_NE(svg.find(">latency of a step, from 0 ns</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">0 ns</text>"), std::string::npos) << svg;
}

// The interval within a sitting is exact below 50 rounds, the normal
// approximation from 50, and says which.
TEST(RoundsTable, TheIntervalWithinTheSittingSaysItsMethod) {
  const struct {
    std::size_t rounds;
    const char* method;
  } cases[] = {{49, "(exact)"}, {50, "(normal approximation)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rounds);
    RoundsReport report = compare_rounds(record_of(1.3, c.rounds), {});
    report.verbose = true;
    const std::string text = rounds_text(report);
    const std::size_t at = text.find("interval within this sitting: Hodges-Lehmann");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find(" around ", at) - at);
    EXPECT_NE(line.find(std::string(" ") + c.method + ": "), std::string::npos) << line;
  }
}

// The table's ratios are the ratios of the medians of the rounds, said so
// beside the verdict's own estimate; one whose figure's ratio in a round
// lies on both sides of 1 (a quarter of the rounds or more each way) is in
// parentheses, which a line explains, in the text and the Markdown.
TEST(RoundsTable, EachRatioSaysWhatItIsAndTheSpreadMarksTheMeaningless) {
  // B is A with noise of its own: its p99 wobbles widely either way.
  RoundsRecord same = record_of(1.0, 20, 0.02);
  // B is 30% slower in every round, its p99 too.
  RoundsRecord slower = record_of(1.3, 20, 0.01);
  for (RoundsRecord* record : {&same, &slower}) {
    for (RoundRecord& round : record->result.rounds) {
      for (RunRecord& run : round.runs) {
        const double swing = record == &same && run.program == 1 ? (round.round % 2 == 0 ? 1.2 : 0.8) : 1.0;
        run.result.p99_ns = 3.0 * run.result.latency_ns * swing;
      }
    }
  }
  const RoundsReport noisy = compare_rounds(std::move(same), {});
  const RoundsReport clear = compare_rounds(std::move(slower), {});
  const std::string meaning =
      "B/A: the ratio of the medians of the rounds above; the verdict's is the rounds' own, from each "
      "round's "
      "ratio";
  const std::string parentheses =
      "in parentheses: a ratio within the rounds' spread (each way in a quarter of the rounds or more)";
  const std::string noisy_text = rounds_text(noisy);
  const std::string clear_text = rounds_text(clear);
  // The line of what the ratios are wraps after "from each".
  const std::string wrapped_meaning =
      "\n  B/A: the ratio of the medians of the rounds above; the verdict's is the rounds' own, from each\n"
      "    round's ratio\n";
  EXPECT_NE(noisy_text.find(wrapped_meaning + "  " + parentheses + "\n"), std::string::npos) << noisy_text;
  EXPECT_NE(clear_text.find(wrapped_meaning), std::string::npos) << clear_text;
  EXPECT_EQ(clear_text.find(parentheses), std::string::npos) << clear_text;
  // The p99 of B against A: on both sides of 1 in half the rounds each.
  const auto ratio_of = last_word_of_row;
  EXPECT_TRUE(ratio_of(noisy_text, "p99, median of the rounds").starts_with("(")) << noisy_text;
  EXPECT_FALSE(ratio_of(clear_text, "p99, median of the rounds").starts_with("(")) << clear_text;
  EXPECT_FALSE(ratio_of(clear_text, "mean step").starts_with("(")) << clear_text;
  // B over A: B is the slower.
  EXPECT_GT(std::stod(ratio_of(clear_text, "mean step")), 1.2) << clear_text;
  EXPECT_GT(std::stod(ratio_of(clear_text, "p99, median of the rounds")), 1.2) << clear_text;
  EXPECT_NE(rounds_markdown(noisy).find(meaning + "\n\n" + parentheses + "\n"), std::string::npos);
  EXPECT_EQ(Json::parse(rounds_json(clear))["comparisons"][0]["medians_ratio_within_spread"], false);
}

}  // namespace
}  // namespace quendrix
