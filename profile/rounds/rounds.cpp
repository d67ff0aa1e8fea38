// The rounds: their orders, the runs, and what ends them.
#include "profile/rounds/rounds.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

#include "profile/measure/stop_request.hpp"
#include "profile/results/result_file.hpp"
#include "profile/rounds/child_process.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "profile/text/time_text.hpp"

namespace quendrix {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t nanoseconds(Clock::duration duration) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

// A number from 0 to `bound` - 1, each as likely: the generator's numbers
// below the largest multiple of `bound`, taken modulo it (the standard's
// distributions differ between libraries; this does not).
std::size_t below(std::mt19937_64& generator, std::size_t bound) {
  const auto range = static_cast<std::uint64_t>(bound);
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t value = 0;
  do {
    value = generator();
  } while (value >= limit);
  return static_cast<std::size_t>(value % range);
}

void shuffle(std::vector<std::size_t>& values, std::mt19937_64& generator) {
  for (std::size_t i = values.size(); i > 1; --i) {
    std::swap(values[i - 1], values[below(generator, i)]);
  }
}

// The exit status as a person reads it: a POSIX status in decimal, a
// Windows status (an NTSTATUS such as 0xC0000005) in hexadecimal.
std::string status_text(int status) {
  constexpr int LARGEST_PLAIN = 255;
  if (status >= 0 && status <= LARGEST_PLAIN) {
    return decimal(static_cast<std::uint64_t>(status));
  }
  constexpr std::string_view DIGITS = "0123456789ABCDEF";
  auto value = static_cast<std::uint32_t>(status);
  std::string text;
  for (int i = 0; i < 8; ++i) {
    text.insert(text.begin(), DIGITS[value % 16]);
    value /= 16;
  }
  return "0x" + text;
}

// The last line of `text` that is not blank, escaped for one line.
std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  const std::size_t start = text.find_last_of('\n');
  const std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
  if (line.empty()) {
    return "";
  }
  const std::string shown = quoted(line);
  // Without the quotes of quoted(): the line is shown after a colon.
  return shown.substr(1, shown.size() - 2);
}

// Why a run that ended so is no result, or nothing when it is one.
std::optional<std::string> failure_of(const ChildResult& child, const RoundsPlan& plan) {
  switch (child.end) {
    case ChildEnd::not_started:
      return "did not start: " + child.failure;
    case ChildEnd::timed_out:
      return "ran past the time limit of " + duration_text(plan.time_limit_ns) + " and was ended";
    case ChildEnd::output_too_long:
      return "printed more than " + decimal(CHILD_OUTPUT_LIMIT >> 20U) + " MiB and was ended";
    case ChildEnd::signalled:
      return "was ended by signal " + decimal(static_cast<std::uint64_t>(child.status));
    case ChildEnd::exited:
      break;
  }
  if (child.status != 0) {
    return "ended with exit status " + status_text(child.status);
  }
  return std::nullopt;
}

struct Runner {
  const RoundsPlan& plan;
  Clock::time_point origin;

  [[nodiscard]] ChildRequest request(std::size_t program, std::optional<unsigned> cpu) const {
    ChildRequest request;
    request.words = plan.programs.at(program).words;
    request.words.insert(request.words.end(), plan.arguments.begin(), plan.arguments.end());
    if (cpu && !plan.programs.at(program).launched) {
      request.words.emplace_back("--cpu");
      request.words.push_back(decimal(*cpu));
    }
    request.cpu = cpu;
    request.time_limit_ns = plan.time_limit_ns;
    return request;
  }

  // The record of a run that ended as `child`, or the failure.
  static std::optional<RunFailureRecord> record(const ChildResult& child, RunRecord& run,
                                                const RoundsPlan& plan) {
    run.wall_ns = child.wall_ns;
    run.pin_lost =
        run.cpu && !child.cpus_at_end.empty() && child.cpus_at_end != std::vector<unsigned>{*run.cpu};
    std::optional<std::string> failure = failure_of(child, plan);
    if (!failure) {
      try {
        run.result = read_program_output(child.output);
        return std::nullopt;
      } catch (const ResultError& error) {
        failure = error.what();
      }
    }
    return RunFailureRecord{run.program, run.round, std::move(*failure), last_line(child.error_output)};
  }
};

}  // namespace

const RunRecord& RoundRecord::run_of(std::size_t program) const {
  for (const RunRecord& run : runs) {
    if (run.program == program) {
      return run;
    }
  }
  throw std::out_of_range("no run of that program in the round");
}

std::vector<std::vector<std::size_t>> round_orders(std::size_t programs, std::uint64_t rounds, bool rotate,
                                                   std::uint64_t seed) {
  std::vector<std::vector<std::size_t>> orders;
  std::mt19937_64 generator(seed);
  std::vector<std::size_t> base(programs);
  std::iota(base.begin(), base.end(), std::size_t{0});
  std::vector<std::size_t> rotations(programs);
  std::iota(rotations.begin(), rotations.end(), std::size_t{0});
  while (orders.size() < rounds) {
    if (!rotate) {
      shuffle(base, generator);
      shuffle(rotations, generator);
    }
    for (const std::size_t by : rotations) {
      if (orders.size() == rounds) {
        break;
      }
      std::vector<std::size_t> order = base;
      std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(by), order.end());
      orders.push_back(std::move(order));
    }
  }
  return orders;
}

namespace {

// The run of `program` at `position` in round `r` (from 0), where the plan
// puts it.
RunRecord placed(const RoundsPlan& plan, std::size_t program, std::size_t r, std::size_t position) {
  RunRecord run;
  run.program = program;
  run.round = r + 1;
  run.position = position;
  if (!plan.duet_cpus.empty()) {
    run.cpu = plan.duet_cpus[(program + r) % plan.duet_cpus.size()];
  } else if (!plan.cpus.empty()) {
    run.cpu = plan.cpus[r % plan.cpus.size()];
  } else {
    run.cpu = plan.cpu;
  }
  return run;
}

// The runs of `round` one after the other; how the rounds end if they end
// in it (a stop lets the run before it end and starts no other; a failure
// keeps the runs before it), with the runs done in `result.incomplete`.
std::optional<RoundsEnd> one_after_another(const Runner& runner, RoundRecord& round, std::size_t r,
                                           RoundsResult& result, const BeforeRun& before_run) {
  for (std::size_t position = 0; position < round.order.size(); ++position) {
    const std::size_t program = round.order[position];
    if (const StopCause cause = stop_cause(); cause != StopCause::none) {
      result.incomplete = std::move(round.runs);
      result.stop_cause = cause;
      return RoundsEnd::stopped;
    }
    if (before_run) {
      before_run(program, r + 1);
    }
    RunRecord run = placed(runner.plan, program, r, position);
    const ChildRequest request = runner.request(program, run.cpu);
    run.start_ns = nanoseconds(Clock::now() - runner.origin);
    const ChildResult child = run_children({&request, 1}).front();
    if (std::optional<RunFailureRecord> failure = Runner::record(child, run, runner.plan)) {
      result.incomplete = std::move(round.runs);
      result.failure = std::move(failure);
      return RoundsEnd::failed;
    }
    round.runs.push_back(std::move(run));
  }
  return std::nullopt;
}

// The runs of `round` all at once; a failure keeps the runs of the round
// that did give a result.
std::optional<RoundsEnd> side_by_side(const Runner& runner, RoundRecord& round, std::size_t r,
                                      RoundsResult& result, const BeforeRun& before_run) {
  std::vector<ChildRequest> requests;
  for (std::size_t position = 0; position < round.order.size(); ++position) {
    const std::size_t program = round.order[position];
    if (before_run) {
      before_run(program, r + 1);
    }
    round.runs.push_back(placed(runner.plan, program, r, position));
    requests.push_back(runner.request(program, round.runs.back().cpu));
  }
  const std::uint64_t start = nanoseconds(Clock::now() - runner.origin);
  const std::vector<ChildResult> children = run_children(requests);
  std::optional<RunFailureRecord> failure;
  std::vector<RunRecord> done;
  for (std::size_t i = 0; i < children.size(); ++i) {
    RunRecord& run = round.runs[i];
    run.start_ns = start;
    if (std::optional<RunFailureRecord> this_failure = Runner::record(children[i], run, runner.plan)) {
      failure = failure ? std::move(failure) : std::move(this_failure);
    } else {
      done.push_back(std::move(run));
    }
  }
  if (!failure) {
    return std::nullopt;
  }
  result.incomplete = std::move(done);
  result.failure = std::move(failure);
  return RoundsEnd::failed;
}

}  // namespace

RoundsResult run_rounds(const RoundsPlan& plan, const AfterRound& after_round, const BeforeRun& before_run) {
  const std::vector<std::vector<std::size_t>> orders =
      round_orders(plan.programs.size(), plan.rounds, plan.rotate, plan.seed);
  const Runner runner{plan, Clock::now()};
  RoundsResult result;
  const auto finish = [&](RoundsEnd end) {
    result.end = end;
    result.wall_ns = nanoseconds(Clock::now() - runner.origin);
    return result;
  };
  for (std::size_t r = 0; r < orders.size(); ++r) {
    if (const StopCause cause = stop_cause(); cause != StopCause::none) {
      result.stop_cause = cause;
      return finish(RoundsEnd::stopped);
    }
    const std::uint64_t spent = nanoseconds(Clock::now() - runner.origin);
    if (plan.budget_ns && r > 0 && spent + spent / r > *plan.budget_ns) {
      return finish(RoundsEnd::budget);
    }
    RoundRecord round{r + 1, orders[r], {}};
    const std::optional<RoundsEnd> end = plan.duet_cpus.empty()
                                             ? one_after_another(runner, round, r, result, before_run)
                                             : side_by_side(runner, round, r, result, before_run);
    if (end) {
      return finish(*end);
    }
    result.rounds.push_back(std::move(round));
    if (after_round && after_round(result)) {
      return finish(RoundsEnd::decided);
    }
  }
  return finish(RoundsEnd::completed);
}

}  // namespace quendrix
