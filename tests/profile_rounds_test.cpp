// Other builds' programs run in rounds, with the stand-in build
// (fake_build.cpp) as those programs: a child's streams, arguments, status,
// pinning and limits; the rounds' order, the kinds told apart by what they
// print, each failure, a launcher; and the drift that a sequential
// comparison takes for a difference and the rounds do not.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "profile/compare/comparison.hpp"
#include "profile/compare/rounds_comparison.hpp"
#include "profile/measure/stop_request.hpp"
#include "profile/results/result_file.hpp"
#include "profile/rounds/child_process.hpp"
#include "profile/rounds/rounds.hpp"
#include "tests/scratch_folder.hpp"

namespace quendrix {
namespace {

constexpr std::uint64_t SECOND_NS = 1000000000;
// The arguments ab gives a program.
const std::vector<std::string> AB_ARGUMENTS = {"--repetitions", "1", "--format", "json"};

class RoundsTest : public testing::ScratchFolderTest {
 protected:
  // A stand-in called `name` (with the program's own ending, ".exe" on
  // Windows) in the folder, set by `settings`; its path.
  std::string stand_in(const std::string& name, const std::string& settings) {
    const std::filesystem::path fake(QUENDRIX_FAKE_BUILD);
    std::string program = path(name + fake.extension().string());
    std::filesystem::copy_file(fake, program, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(program + ".conf", std::ios::binary) << settings;
    return program;
  }

  // The lines of the folder's file `name`.
  [[nodiscard]] std::vector<std::string> lines_of(const std::string& name) const {
    std::istringstream text(testing::file_text(path(name)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  static RoundsPlan plan_of(const std::vector<std::string>& programs, std::uint64_t rounds) {
    RoundsPlan plan;
    for (const std::string& program : programs) {
      plan.programs.push_back({{program}});
    }
    plan.rounds = rounds;
    plan.seed = 7;
    plan.time_limit_ns = 60 * SECOND_NS;
    plan.arguments = AB_ARGUMENTS;
    return plan;
  }
};

// A request to run `words` for at most a minute.
ChildRequest request_of(std::vector<std::string> words) {
  ChildRequest request;
  request.words = std::move(words);
  request.time_limit_ns = 60 * SECOND_NS;
  return request;
}

ChildResult run_one(const ChildRequest& request) { return run_children({&request, 1}).front(); }

ChildResult run_one(std::vector<std::string> words) { return run_one(request_of(std::move(words))); }

TEST_F(RoundsTest, AChildsStreamsAndStatusAreRead) {
  const std::string program = stand_in("bench", "kind=bench\nstderr=a line on its own\nexit=3\n");
  const ChildResult child = run_one({program});
  EXPECT_EQ(child.end, ChildEnd::exited);
  EXPECT_EQ(child.status, 3);
  EXPECT_TRUE(child.output.starts_with("QUENDRIX_BENCH_RESULTS:\nTotal iterations: 100000\n"))
      << child.output;
  EXPECT_EQ(child.error_output, "a line on its own\n");
  const ProgramRun run = read_program_output(child.output);
  EXPECT_EQ(run.kind, ProgramKind::bench);
  EXPECT_DOUBLE_EQ(run.latency_ns, 700.0);
  EXPECT_EQ(checksum_text(run), "3177711982.4648");
}

TEST_F(RoundsTest, ArgumentsArriveAsGivenWithoutAShell) {
  const std::string program = stand_in("echo", "kind=empty\nlog=" + path("log") + "\n");
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "a \"quote\" inside", "back\\slash\\", "tab\there", "$HOME", "*", "'single'"};
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const ChildResult child = run_one(words);
  EXPECT_EQ(child.end, ChildEnd::exited);
  std::string expected;
  for (const std::string& argument : arguments) {
    expected += "[" + argument + "]";
  }
  const std::vector<std::string> log = lines_of("log");
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log.front().substr(log.front().find(" args=") + 6), expected);
}

TEST_F(RoundsTest, AChildIsPinnedBeforeItRuns) {
  const std::string program = stand_in("pinned", "kind=empty\nname=pinned\nlog=" + path("log") + "\n");
  const unsigned last = std::max(1U, std::thread::hardware_concurrency()) - 1;
  for (const unsigned cpu : {0U, last}) {
    ChildRequest request = request_of({program});
    request.cpu = cpu;
    EXPECT_EQ(run_one(request).end, ChildEnd::exited);
  }
  EXPECT_EQ(lines_of("log"), (std::vector<std::string>{"pinned cpus=0 args=",
                                                       "pinned cpus=" + std::to_string(last) + " args="}));
}

// Where a pinned child could run as it ended is read back before it is
// reaped: its CPU alone, or every CPU once it lost its pin.
TEST_F(RoundsTest, AChildsPinIsReadBackAtItsEnd) {
  const std::string kept = stand_in("kept", "kind=bench\n");
  const std::string unpinned = stand_in("unpinned", "kind=bench\nunpin=yes\n");
  ChildRequest request = request_of({kept});
  request.cpu = 0;
  const ChildResult pinned = run_one(request);
  if (pinned.cpus_at_end.empty()) {
    GTEST_SKIP() << "the system does not tell where a child could run";
  }
  EXPECT_EQ(pinned.cpus_at_end, std::vector<unsigned>{0});
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "one CPU: a pin cannot be lost";
  }
  request.words = {unpinned};
  const ChildResult lost = run_one(request);
  EXPECT_EQ(lost.end, ChildEnd::exited);
  EXPECT_GT(lost.cpus_at_end.size(), 1U);
}

TEST_F(RoundsTest, AProgramThatCannotStartIsFoundBeforeItsStart) {
  const std::string program = stand_in("program", "kind=bench\n");
  const std::string ending = std::filesystem::path(QUENDRIX_FAKE_BUILD).extension().string();
  std::filesystem::create_directories(path("folder"));
  struct Case {
    std::string word;
    std::string problem;  // a trailing '*' matches any rest
  };
  const std::vector<Case> cases = {
      {program, ""},
      {path("missing") + ending, "cannot run it: *"},
      {path("folder"), "cannot run it: it is a folder"},
      {"no-such-program-anywhere", "cannot run it: not found in *"},
      {"", "cannot run it: no program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string problem = start_problem(c.word);
    if (c.problem.ends_with('*')) {
      EXPECT_EQ(problem.substr(0, c.problem.size() - 1), c.problem.substr(0, c.problem.size() - 1));
      EXPECT_GT(problem.size(), c.problem.size() - 1);
    } else {
      EXPECT_EQ(problem, c.problem);
    }
  }
}

TEST_F(RoundsTest, EachWayAChildFails) {
  const std::string sleeper = stand_in("sleeper", "kind=bench\nsleep_ms=30000\n");
  const std::string flood = stand_in("flood", "kind=bench\nflood_mib=24\n");
  const std::string missing =
      path("missing") + std::filesystem::path(QUENDRIX_FAKE_BUILD).extension().string();
  ChildRequest slow = request_of({sleeper});
  slow.time_limit_ns = SECOND_NS / 5;
  const ChildResult timed_out = run_one(slow);
  EXPECT_EQ(timed_out.end, ChildEnd::timed_out);
  const ChildResult too_long = run_one({flood});
  EXPECT_EQ(too_long.end, ChildEnd::output_too_long);
  EXPECT_EQ(too_long.output.size(), CHILD_OUTPUT_LIMIT);
  const ChildResult not_started = run_one({missing});
  EXPECT_EQ(not_started.end, ChildEnd::not_started);
  EXPECT_TRUE(not_started.failure.starts_with("cannot run it: ")) << not_started.failure;
  ChildRequest unpinnable = request_of({flood});
  unpinnable.cpu = 100000;
  const ChildResult not_pinned = run_one(unpinnable);
  EXPECT_EQ(not_pinned.end, ChildEnd::not_started);
  EXPECT_TRUE(not_pinned.failure.starts_with("cannot pin it to CPU 100000: ")) << not_pinned.failure;
}

TEST(RoundOrders, RotatedOrShuffledInBalance) {
  EXPECT_EQ(round_orders(3, 4, true, 0),
            (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 1, 2}}));
  // Shuffled: the same from the same seed, another from another, and each
  // program in each place about equally often.
  const auto orders = round_orders(3, 600, false, 7);
  EXPECT_EQ(orders, round_orders(3, 600, false, 7));
  EXPECT_NE(orders, round_orders(3, 600, false, 8));
  for (std::size_t place = 0; place < 3; ++place) {
    for (std::size_t program = 0; program < 3; ++program) {
      const auto count = std::count_if(orders.begin(), orders.end(),
                                       [&](const auto& order) { return order[place] == program; });
      EXPECT_GT(count, 160) << place << " " << program;
      EXPECT_LT(count, 240) << place << " " << program;
    }
  }
}

// Shuffled, every block of n rounds is one random order and its n
// rotations, in a random order of their own: each program holds each place
// once a block, and over the blocks the orders are not only the rotations
// of one order (program 1 always right after program 0, say).
TEST(RoundOrders, EachShuffledBlockPutsEveryProgramInEveryPlaceOnce) {
  for (const std::size_t programs : {std::size_t{3}, std::size_t{4}}) {
    SCOPED_TRACE(programs);
    const std::uint64_t rounds = 40 * programs;
    const auto orders = round_orders(programs, rounds, false, 7);
    ASSERT_EQ(orders.size(), rounds);
    std::set<std::vector<std::size_t>> seen;
    bool rotations_reordered = false;
    for (std::size_t block = 0; block < rounds; block += programs) {
      for (std::size_t place = 0; place < programs; ++place) {
        std::set<std::size_t> held;
        for (std::size_t r = block; r < block + programs; ++r) {
          held.insert(orders[r][place]);
        }
        EXPECT_EQ(held.size(), programs) << "block from round " << block + 1 << ", place " << place;
      }
      // The block's second round is not always its first rotated by one.
      std::vector<std::size_t> next = orders[block];
      std::rotate(next.begin(), next.begin() + 1, next.end());
      rotations_reordered = rotations_reordered || orders[block + 1] != next;
      seen.insert(orders.begin() + static_cast<std::ptrdiff_t>(block),
                  orders.begin() + static_cast<std::ptrdiff_t>(block + programs));
    }
    EXPECT_TRUE(rotations_reordered);
    // Three programs have 6 orders, in 2 sets of rotations: both come.
    EXPECT_GT(seen.size(), programs);
  }
  // A last block cut short by the rounds' count.
  const auto longer = round_orders(3, 9, false, 7);
  EXPECT_EQ(round_orders(3, 7, false, 7), std::vector(longer.begin(), longer.begin() + 7));
}

TEST_F(RoundsTest, RunsGoInTheRecordedOrderEachPinned) {
  const std::string log = "log=" + path("log") + "\n";
  const std::string a = stand_in("a", "kind=bench\nname=A\n" + log);
  const std::string b = stand_in("b", "kind=profile\nname=B\n" + log);
  RoundsPlan plan = plan_of({a, b}, 6);
  plan.cpu = 0;
  const RoundsResult result = run_rounds(plan, {}, [](std::size_t, std::size_t) {});
  ASSERT_EQ(result.end, RoundsEnd::completed);
  ASSERT_EQ(result.rounds.size(), 6U);
  std::vector<std::string> expected;
  const auto orders = round_orders(2, 6, false, 7);
  for (std::size_t r = 0; r < 6; ++r) {
    EXPECT_EQ(result.rounds[r].order, orders[r]);
    for (const std::size_t program : orders[r]) {
      expected.push_back(std::string(program == 0 ? "A" : "B") +
                         " cpus=0 args=[--repetitions][1][--format][json][--cpu][0]");
    }
  }
  EXPECT_EQ(lines_of("log"), expected);
  EXPECT_EQ(result.rounds[0].run_of(0).result.kind, ProgramKind::bench);
  EXPECT_EQ(result.rounds[0].run_of(1).result.kind, ProgramKind::profile);
}

TEST_F(RoundsTest, ADuetRunsARoundAtOnceAndSwapsTheCpus) {
  const unsigned last = std::thread::hardware_concurrency() - 1;
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "a duet needs two CPUs";
  }
  const std::string log = "log=" + path("log") + "\n";
  const std::string a = stand_in("a", "kind=bench\nname=A\n" + log);
  const std::string b = stand_in("b", "kind=profile\nname=B\n" + log);
  RoundsPlan plan = plan_of({a, b}, 4);
  plan.duet_cpus = {0, last};
  const RoundsResult result = run_rounds(plan, {}, {});
  ASSERT_EQ(result.end, RoundsEnd::completed);
  ASSERT_EQ(result.rounds.size(), 4U);
  for (const RoundRecord& round : result.rounds) {
    SCOPED_TRACE(round.round);
    // Program i of round r (from 0) on CPU (i + r) mod 2 of the list.
    const std::size_t r = round.round - 1;
    EXPECT_EQ(round.run_of(0).cpu, plan.duet_cpus[r % 2]);
    EXPECT_EQ(round.run_of(1).cpu, plan.duet_cpus[(r + 1) % 2]);
    EXPECT_EQ(round.run_of(0).start_ns, round.run_of(1).start_ns);
  }
  // Each program saw the CPU it was given, from its start.
  std::vector<std::string> lines = lines_of("log");
  std::sort(lines.begin(), lines.end());
  const std::string zero = std::to_string(plan.duet_cpus[0]);
  const std::string other = std::to_string(plan.duet_cpus[1]);
  std::vector<std::string> expected;
  for (const std::string name : {"A", "B"}) {
    for (const std::string& cpu : {zero, zero, other, other}) {
      std::string line = name;
      line += " cpus=" + cpu;
      line += " args=[--repetitions][1][--format][json][--cpu][" + cpu + "]";
      expected.push_back(std::move(line));
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(RoundsTest, EachRoundRunsOnTheNextCpuOfTheList) {
  const unsigned last = std::thread::hardware_concurrency() - 1;
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "a rotation needs two CPUs";
  }
  const std::string log = "log=" + path("log") + "\n";
  const std::string a = stand_in("a", "kind=bench\nname=A\n" + log);
  const std::string b = stand_in("b", "kind=profile\nname=B\n" + log);
  RoundsPlan plan = plan_of({a, b}, 5);
  plan.cpus = {last, 0};
  const RoundsResult result = run_rounds(plan, {}, {});
  ASSERT_EQ(result.rounds.size(), 5U);
  std::vector<std::string> expected;
  for (const RoundRecord& round : result.rounds) {
    SCOPED_TRACE(round.round);
    const unsigned cpu = plan.cpus[(round.round - 1) % 2];
    EXPECT_EQ(round.run_of(0).cpu, cpu);
    EXPECT_EQ(round.run_of(1).cpu, cpu);
    for (const std::size_t program : round.order) {
      expected.push_back(std::string(program == 0 ? "A" : "B") + " cpus=" + std::to_string(cpu) +
                         " args=[--repetitions][1][--format][json][--cpu][" + std::to_string(cpu) + "]");
    }
  }
  // Each run saw the CPU of its round from its start.
  EXPECT_EQ(lines_of("log"), expected);
}

TEST_F(RoundsTest, AProgramIsWhatItPrintsNotWhatItIsCalled) {
  const std::string named_bench = stand_in("quendrix-bench", "kind=profile\n");
  const std::string named_profile = stand_in("quendrix-profile", "kind=bench\n");
  const RoundsResult result = run_rounds(plan_of({named_bench, named_profile}, 1), {}, {});
  ASSERT_EQ(result.rounds.size(), 1U);
  EXPECT_EQ(result.rounds[0].run_of(0).result.kind, ProgramKind::profile);
  EXPECT_EQ(result.rounds[0].run_of(1).result.kind, ProgramKind::bench);
}

// The rounds stop when the caller, looking after each complete round, says
// enough: after that round, with the rounds so far.
TEST_F(RoundsTest, RoundsStopWhenTheLookAfterARoundSaysEnough) {
  const std::string program = stand_in("bench", "kind=bench\n");
  std::vector<std::size_t> looked_at;
  const AfterRound enough_at_three = [&](const RoundsResult& so_far) {
    looked_at.push_back(so_far.rounds.size());
    return so_far.rounds.size() == 3;
  };
  const RoundsResult result = run_rounds(plan_of({program, program}, 10), enough_at_three, {});
  EXPECT_EQ(result.end, RoundsEnd::decided);
  EXPECT_EQ(result.rounds.size(), 3U);
  EXPECT_TRUE(result.incomplete.empty());
  EXPECT_EQ(looked_at, (std::vector<std::size_t>{1, 2, 3}));
}

// An interrupt that arrives as round 2's second run starts: that run ends
// and no other starts; round 1 is the only complete round, and the two runs
// of round 2 are kept apart from it.
TEST_F(RoundsTest, AnInterruptInsideARoundLetsItsRunEndAndStartsNoOther) {
  const std::string log = "log=" + path("log") + "\n";
  const std::string a = stand_in("a", "kind=bench\nname=A\n" + log);
  const std::string b = stand_in("b", "kind=bench\nname=B\n" + log);
  const std::string c = stand_in("c", "kind=bench\nname=C\n" + log);
  RoundsPlan plan = plan_of({a, b, c}, 5);
  plan.rotate = true;  // round 2 runs B, C, A
  reset_stop_request();
  arm_stop_request();
  std::size_t started = 0;
  const RoundsResult result = run_rounds(plan, {}, [&](std::size_t program, std::size_t round) {
    ++started;
    if (round == 2 && program == 2) {
      static_cast<void>(request_stop(StopCause::sigint));
    }
  });
  reset_stop_request();
  EXPECT_EQ(result.end, RoundsEnd::stopped);
  EXPECT_EQ(result.stop_cause, StopCause::sigint);
  ASSERT_EQ(result.rounds.size(), 1U);
  ASSERT_EQ(result.incomplete.size(), 2U);
  EXPECT_EQ(result.incomplete[0].program, 1U);
  EXPECT_EQ(result.incomplete[1].program, 2U);
  EXPECT_EQ(result.incomplete[1].round, 2U);
  EXPECT_EQ(started, 5U);
  std::vector<std::string> names;
  for (const std::string& line : lines_of("log")) {
    names.push_back(line.substr(0, 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "B", "C"}));
}

// In a duet the runs of a round are under way together: an interrupt during
// them lets them all end, the round is complete, and no round follows.
TEST_F(RoundsTest, AnInterruptInsideADuetsRoundKeepsThatRoundWhole) {
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "a duet needs two CPUs";
  }
  const std::string log = "log=" + path("log") + "\n";
  const std::string a = stand_in("a", "kind=bench\nname=A\n" + log);
  const std::string b = stand_in("b", "kind=bench\nname=B\n" + log);
  RoundsPlan plan = plan_of({a, b}, 5);
  plan.duet_cpus = {0, std::thread::hardware_concurrency() - 1};
  reset_stop_request();
  arm_stop_request();
  const RoundsResult result = run_rounds(plan, {}, [&](std::size_t, std::size_t round) {
    if (round == 2) {
      static_cast<void>(request_stop(StopCause::sigterm));
    }
  });
  reset_stop_request();
  EXPECT_EQ(result.end, RoundsEnd::stopped);
  EXPECT_EQ(result.stop_cause, StopCause::sigterm);
  EXPECT_EQ(result.rounds.size(), 2U);
  EXPECT_TRUE(result.incomplete.empty());
  EXPECT_EQ(lines_of("log").size(), 4U);
}

// No round starts that would end after the budget at the pace of the rounds
// so far. Every run sleeps 200 ms, so a round takes at least 0.4 s: after
// two rounds, a third would end at 1.2 s or later, past a budget of 1 s,
// however slowly the machine runs them. Rounds that went on until the
// budget was spent would start a third at about 0.8 s.
TEST_F(RoundsTest, NoRoundStartsThatWouldEndAfterTheBudget) {
  const std::string program = stand_in("slow", "kind=bench\nsleep_ms=200\n");
  RoundsPlan plan = plan_of({program, program}, 10);
  plan.budget_ns = SECOND_NS;
  const RoundsResult result = run_rounds(plan, {}, {});
  EXPECT_EQ(result.end, RoundsEnd::budget);
  EXPECT_GE(result.rounds.size(), 1U);
  EXPECT_LE(result.rounds.size(), 2U);
}

// A way a run fails: the stand-in's settings, and what the rounds say.
struct FailureCase {
  const char* name;
  std::string settings;
  std::string reason;
  std::string error_line;
};

TEST_F(RoundsTest, AFailingRunEndsTheRoundsAndKeepsThoseBefore) {
  // In rotated order (A B, B A, A B, ...) B turns bad before round 3, where
  // it runs second: rounds 1 and 2 are kept, and A's run of round 3.
  const auto cases = std::to_array<FailureCase>({
      {"exit status", "exit=5\nstderr=the last words\n", "ended with exit status 5", "the last words"},
      {"no result", "kind=garbage\n",
       "printed no result: its output begins 'Usage: something else entirely\\n'", ""},
      {"nothing", "kind=empty\n", "printed nothing", ""},
      {"exit status 1", "exit=1\n", "ended with exit status 1", ""},
      // Past the limit, and ended before twice it.
      {"time limit", "sleep_ms=1500\n", "ran past the time limit of 1s and was ended", ""},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string good = stand_in("good", "kind=bench\n");
    const std::string bad = stand_in("bad", "kind=bench\n");
    RoundsPlan plan = plan_of({good, bad}, 6);
    plan.rotate = true;
    plan.time_limit_ns = SECOND_NS;
    std::size_t runs = 0;
    const BeforeRun before = [&](std::size_t program, std::size_t round) {
      ++runs;
      if (program == 1 && round == 3) {
        std::ofstream(bad + ".conf", std::ios::binary) << "kind=bench\n" + c.settings;
      }
    };
    const RoundsResult result = run_rounds(plan, {}, before);
    EXPECT_EQ(result.end, RoundsEnd::failed);
    EXPECT_EQ(result.rounds.size(), 2U);
    EXPECT_EQ(runs, 6U);
    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.failure->round, 3U);
    EXPECT_EQ(result.failure->program, 1U);
    EXPECT_EQ(result.failure->reason, c.reason);
    EXPECT_EQ(result.failure->error_line, c.error_line);
    ASSERT_EQ(result.incomplete.size(), 1U);
    EXPECT_EQ(result.incomplete.front().program, 0U);
  }
}

// A duet's round in which one program fails keeps the run of the other,
// which gave a result.
TEST_F(RoundsTest, ADuetsFailureKeepsTheRunsOfItsRoundThatGaveAResult) {
  if (std::thread::hardware_concurrency() < 2) {
    GTEST_SKIP() << "a duet needs two CPUs";
  }
  const std::string good = stand_in("good", "kind=bench\n");
  const std::string bad = stand_in("bad", "kind=bench\n");
  RoundsPlan plan = plan_of({good, bad}, 4);
  plan.duet_cpus = {0, std::thread::hardware_concurrency() - 1};
  const BeforeRun before = [&](std::size_t program, std::size_t round) {
    if (program == 1 && round == 3) {
      std::ofstream(bad + ".conf", std::ios::binary) << "kind=bench\nexit=5\n";
    }
  };
  const RoundsResult result = run_rounds(plan, {}, before);
  EXPECT_EQ(result.end, RoundsEnd::failed);
  EXPECT_EQ(result.rounds.size(), 2U);
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(result.failure->round, 3U);
  EXPECT_EQ(result.failure->program, 1U);
  ASSERT_EQ(result.incomplete.size(), 1U);
  EXPECT_EQ(result.incomplete.front().program, 0U);
  EXPECT_EQ(result.incomplete.front().round, 3U);
}

TEST_F(RoundsTest, AProgramRunsThroughItsLauncher) {
  const std::string log = "log=" + path("log") + "\n";
  const std::string launcher = stand_in("launcher", "kind=launcher\nname=launcher\n" + log);
  const std::string program = stand_in("program", "kind=bench\nname=program\n" + log);
  RoundsPlan plan = plan_of({program, program}, 1);
  plan.programs[1] = {{launcher, program}, true};
  plan.cpu = 0;
  const RoundsResult result = run_rounds(plan, {}, {});
  ASSERT_EQ(result.end, RoundsEnd::completed);
  std::vector<std::string> lines = lines_of("log");
  std::sort(lines.begin(), lines.end());
  // Pinned, the launcher and what it runs by the affinity alone: no --cpu
  // follows a launched program, whose CPUs may be numbered otherwise.
  const std::string arguments = "args=[--repetitions][1][--format][json]";
  EXPECT_EQ(lines, (std::vector<std::string>{"launcher cpus=0 args=[" + program + "]" + arguments.substr(5),
                                             "program cpus=0 " + arguments,
                                             "program cpus=0 " + arguments + "[--cpu][0]"}));
}

// A machine that slows down by 1% with every run of either program, and B
// truly 1.10 times slower: ten runs of A and then ten of B take the drift for
// a difference; twenty rounds, each with its own order, do not.
TEST_F(RoundsTest, RoundsRecoverTheTrueRatioWhereASequentialComparisonDoesNot) {
  constexpr double TRUE_RATIO = 1.10;
  const std::string model = "drift=0.01\nnoise=0.005\nstate=" + path("state") + "\n";
  const std::string a = stand_in("a", "kind=profile\nlatency_ns=1000\nseed=1\n" + model);
  const std::string b = stand_in("b", "kind=profile\nlatency_ns=1100\nseed=2\n" + model);

  std::vector<ResultFile> files;
  for (const std::string& program : {a, b}) {
    const ChildResult child = run_one({program, "--repetitions", "10", "--format", "json"});
    files.push_back(parse_result(child.output, program));
  }
  const CompareReport sequential = compare_results(std::move(files), std::nullopt);
  ASSERT_TRUE(sequential.comparisons.front().interval.has_value());
  EXPECT_GT(sequential.comparisons.front().interval->low, TRUE_RATIO * 1.05);

  std::filesystem::remove(path("state"));
  RoundsRecord record;
  record.plan = plan_of({a, b}, 20);
  record.labels = {"A", "B"};
  record.result = run_rounds(record.plan, {}, {});
  ASSERT_EQ(record.result.rounds.size(), 20U);
  const RoundsReport report = compare_rounds(std::move(record), {});
  const PairedComparison& paired = report.comparisons.front();
  ASSERT_TRUE(paired.interval.has_value());
  EXPECT_LT(paired.interval->low, TRUE_RATIO);
  EXPECT_GT(paired.interval->high, TRUE_RATIO);
  EXPECT_NEAR(paired.estimate, TRUE_RATIO, TRUE_RATIO * 0.01);
  EXPECT_EQ(paired.verdict, Verdict::slower);
}

}  // namespace
}  // namespace quendrix
