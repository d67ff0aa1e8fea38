// Reading ab's rounds back.
#include "profile/rounds/rounds_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "profile/measure/run_settings.hpp"
#include "profile/results/result_file.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// How much of an unknown schema the error shows.
constexpr std::size_t ECHOED_CHARACTERS = 60;

const Json& member(const Json& object, std::string_view key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end()) {
    throw ResultError(where + "." + std::string(key) + " is missing");
  }
  return *found;
}

const Json& object_at(const Json& object, std::string_view key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_object()) {
    throw ResultError(where + "." + std::string(key) + " is not an object");
  }
  return value;
}

const Json& array_at(const Json& object, std::string_view key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_array()) {
    throw ResultError(where + "." + std::string(key) + " is not an array");
  }
  return value;
}

std::uint64_t count_at(const Json& object, std::string_view key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_number_unsigned()) {
    throw ResultError(where + "." + std::string(key) + " is not a count");
  }
  return value.get<std::uint64_t>();
}

std::optional<std::uint64_t> optional_count(const Json& object, std::string_view key,
                                            const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  if (!found->is_number_unsigned()) {
    throw ResultError(where + "." + std::string(key) + " is not a count");
  }
  return found->get<std::uint64_t>();
}

double number_at(const Json& object, std::string_view key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw ResultError(where + "." + std::string(key) + " is not a finite number");
  }
  return value.get<double>();
}

std::optional<double> optional_number(const Json& object, std::string_view key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  if (!found->is_number() || !std::isfinite(found->get<double>())) {
    throw ResultError(where + "." + std::string(key) + " is not a finite number");
  }
  return found->get<double>();
}

// A latency as a result file's run mean may be: from a picosecond to eleven
// days, so that no ratio of two leaves a double's range.
double latency_at(const Json& object, std::string_view key, const std::string& where) {
  const double value = number_at(object, key, where);
  if (!(value >= MIN_RUN_MEAN_NS && value <= MAX_RUN_MEAN_NS)) {
    throw ResultError(where + "." + std::string(key) + " is " + shortest(value) + "; a step takes from " +
                      shortest(MIN_RUN_MEAN_NS) + " to " + shortest(MAX_RUN_MEAN_NS) + " ns");
  }
  return value;
}

std::string text_at(const Json& object, std::string_view key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_string()) {
    throw ResultError(where + "." + std::string(key) + " is not a text");
  }
  return value.get<std::string>();
}

std::vector<std::string> texts_at(const Json& object, std::string_view key, const std::string& where) {
  std::vector<std::string> texts;
  for (const Json& value : array_at(object, key, where)) {
    if (!value.is_string()) {
      throw ResultError(where + "." + std::string(key) + " holds what is not a text");
    }
    texts.push_back(value.get<std::string>());
  }
  return texts;
}

Provenance provenance_of(const Json& object) {
  Provenance provenance;
  for (const ProvenanceField& field : PROVENANCE_FIELDS) {
    const auto found = object.find(field.key);
    provenance.*field.value =
        found != object.end() && found->is_string() ? found->get<std::string>() : std::string(UNKNOWN);
  }
  return provenance;
}

// What the programs were, as every one of their runs shares it.
struct ProgramFacts {
  ProgramKind kind = ProgramKind::bench;
  std::string schema;
  RunOptions settings;
  std::optional<Provenance> provenance;
};

// A program's settings: the table's settings that ab has, each by its key.
RunOptions settings_of(const Json& object, const std::string& where) {
  RunOptions settings;
  for (const RunSetting& setting : RUN_SETTINGS) {
    if (setting.commands != SettingCommands::profile_and_ab) {
      continue;
    }
    const std::string key(setting.key);
    const std::optional<std::uint64_t> number =
        always_given(setting) ? std::optional<std::uint64_t>(count_at(object, key, where))
                              : optional_count(object, key, where);
    if (!set_setting_number(setting, settings, number)) {
      std::string message = where;
      message.append(".").append(key).append(" is out of its range");
      throw ResultError(message);
    }
  }
  return settings;
}

RunRecord run_of(const Json& run, const std::vector<ProgramFacts>& programs, std::size_t round,
                 const std::string& where) {
  if (!run.is_object()) {
    throw ResultError(where + " is not an object");
  }
  RunRecord record;
  record.program = count_at(run, "program", where);
  if (record.program >= programs.size()) {
    throw ResultError(where + ".program is " + decimal(record.program) + ", and there are " +
                      counted(programs.size(), "program", "programs"));
  }
  const ProgramFacts& facts = programs[record.program];
  record.round = round;
  record.position = count_at(run, "position", where);
  if (const std::optional<std::uint64_t> cpu = optional_count(run, "cpu", where)) {
    if (*cpu > std::numeric_limits<unsigned>::max()) {
      throw ResultError(where + ".cpu is no CPU");
    }
    record.cpu = static_cast<unsigned>(*cpu);
  }
  record.start_ns = count_at(run, "start_ns", where);
  record.wall_ns = count_at(run, "wall_ns", where);
  ProgramRun& result = record.result;
  result.kind = facts.kind;
  result.schema = facts.schema;
  result.settings = facts.settings;
  result.latency_ns = latency_at(run, "latency_ns", where);
  if (run.contains("steady_ns") && !run["steady_ns"].is_null()) {
    result.steady_ns = latency_at(run, "steady_ns", where);
  }
  result.checksum = number_at(run, "checksum", where);
  result.p50_ns = optional_number(run, "p50_ns", where);
  result.p99_ns = optional_number(run, "p99_ns", where);
  result.max_ns = optional_number(run, "max_ns", where);
  result.warnings = texts_at(run, "warnings", where);
  if (facts.provenance) {
    // The fields the run had of its own.
    Provenance provenance = *facts.provenance;
    const Json& own = object_at(run, "provenance", where);
    for (const ProvenanceField& field : PROVENANCE_FIELDS) {
      if (const auto found = own.find(field.key); found != own.end() && found->is_string()) {
        provenance.*field.value = found->get<std::string>();
      }
    }
    result.provenance = std::move(provenance);
  }
  return record;
}

RoundsPlan plan_of(const Json& plan, std::size_t programs) {
  const std::string where = "plan";
  RoundsPlan result;
  result.programs.resize(programs);
  result.rounds = count_at(plan, "rounds", where);
  if (const std::optional<std::uint64_t> cpu = optional_count(plan, "cpu", where)) {
    result.cpu = static_cast<unsigned>(std::min<std::uint64_t>(*cpu, std::numeric_limits<unsigned>::max()));
  }
  for (const Json& cpu : array_at(plan, "duet_cpus", where)) {
    if (!cpu.is_number_unsigned()) {
      throw ResultError("plan.duet_cpus holds what is not a CPU");
    }
    result.duet_cpus.push_back(static_cast<unsigned>(
        std::min<std::uint64_t>(cpu.get<std::uint64_t>(), std::numeric_limits<unsigned>::max())));
  }
  const std::string order = text_at(plan, "order", where);
  if (order != "rotated" && order != "shuffled") {
    throw ResultError("plan.order is neither rotated nor shuffled");
  }
  result.rotate = order == "rotated";
  result.seed = optional_count(plan, "seed", where).value_or(0);
  result.budget_ns = optional_count(plan, "budget_ns", where);
  result.time_limit_ns = count_at(plan, "time_limit_ns", where);
  result.arguments = texts_at(plan, "arguments", where);
  return result;
}

struct EndName {
  std::string_view name;
  RoundsEnd end;
};

RoundsEnd end_of(const std::string& text) {
  constexpr auto ENDS = std::to_array<EndName>({{"completed", RoundsEnd::completed},
                                                {"budget", RoundsEnd::budget},
                                                {"decided", RoundsEnd::decided},
                                                {"stopped", RoundsEnd::stopped},
                                                {"failed", RoundsEnd::failed}});
  for (const EndName& end : ENDS) {
    if (end.name == text) {
      return end.end;
    }
  }
  throw ResultError("end is " + quoted_excerpt(text, ECHOED_CHARACTERS) + ", no way the rounds end");
}

// The programs of the document into `record` (labels, curves) and `facts`.
void read_programs(const Json& programs, RoundsRecord& record, std::vector<ProgramFacts>& facts) {
  if (programs.size() < 2) {
    throw ResultError("programs holds fewer than two programs");
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string where = "programs[" + decimal(i) + "]";
    const Json& program = programs[i];
    if (!program.is_object()) {
      throw ResultError(where + " is not an object");
    }
    record.labels.push_back(text_at(program, "label", where));
    ProgramFacts program_facts;
    const Json& kind = member(program, "kind", where);
    program_facts.kind = kind.is_string() && kind.get<std::string>() == "quendrix-bench"
                             ? ProgramKind::bench
                             : ProgramKind::profile;
    if (const Json& schema = member(program, "schema", where); schema.is_string()) {
      program_facts.schema = schema.get<std::string>();
    }
    if (const Json& settings = member(program, "settings", where); settings.is_object()) {
      program_facts.settings = settings_of(settings, where + ".settings");
    }
    if (const Json& provenance = member(program, "provenance", where); provenance.is_object()) {
      program_facts.provenance = provenance_of(provenance);
    }
    std::vector<CurvePoint>& curve = record.curves.emplace_back();
    for (const Json& point : array_at(program, "curve", where)) {
      if (!point.is_object()) {
        throw ResultError(where + ".curve holds what is not a point");
      }
      const std::uint64_t value_ns = count_at(point, "value_ns", where + ".curve[]");
      if (!curve.empty() && value_ns < curve.back().value_ns) {
        throw ResultError(where + ".curve[]" + std::string(CURVE_FALLS));
      }
      curve.push_back({value_ns, count_at(point, "count", where + ".curve[]")});
    }
    facts.push_back(std::move(program_facts));
  }
}

// A complete round: one run of each program.
RoundRecord round_of(const Json& round, const std::vector<ProgramFacts>& facts, const std::string& where) {
  if (!round.is_object()) {
    throw ResultError(where + " is not an object");
  }
  RoundRecord record;
  record.round = count_at(round, "round", where);
  for (const Json& index : array_at(round, "order", where)) {
    if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= facts.size()) {
      throw ResultError(where + ".order holds what is no program");
    }
    record.order.push_back(index.get<std::size_t>());
  }
  const Json& runs = array_at(round, "runs", where);
  std::vector<bool> seen(facts.size(), false);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    RunRecord run = run_of(runs[k], facts, record.round, where + ".runs[" + decimal(k) + "]");
    if (seen[run.program]) {
      throw ResultError(where + " holds two runs of program " + decimal(run.program));
    }
    seen[run.program] = true;
    record.runs.push_back(std::move(run));
  }
  if (std::find(seen.begin(), seen.end(), false) != seen.end()) {
    throw ResultError(where + " lacks a run of a program: a complete round has one of each");
  }
  return record;
}

// How the rounds ended: `end`, `stopped_by`, `failure`.
void read_end(const Json& document, std::size_t programs, RoundsRecord& record) {
  const std::string top = "the document";
  record.result.end = end_of(text_at(document, "end", top));
  if (const Json& stopped = member(document, "stopped_by", top); stopped.is_string()) {
    record.stopped_by = stopped.get<std::string>();
  }
  const Json& failure = member(document, "failure", top);
  if (!failure.is_object()) {
    if (record.result.end == RoundsEnd::failed) {
      throw ResultError("the rounds end by a failure, and failure is not there");
    }
    return;
  }
  RunFailureRecord failed;
  failed.program = count_at(failure, "program", "failure");
  if (failed.program >= programs) {
    throw ResultError("failure.program is no program");
  }
  failed.round = count_at(failure, "round", "failure");
  failed.reason = text_at(failure, "reason", "failure");
  failed.error_line = text_at(failure, "error_line", "failure");
  record.result.failure = std::move(failed);
}

}  // namespace

RoundsRecord parse_rounds(std::string_view text) {
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error&) {
    throw ResultError("not JSON");
  } catch (const Json::out_of_range&) {
    // The parser's only other refusal: a number no double holds (1e999).
    throw ResultError("a number beyond the range of a double");
  }
  if (!document.is_object() || !document.contains("schema") || !document["schema"].is_string()) {
    throw ResultError("not a quendrix-profile result: no \"schema\"");
  }
  if (document["schema"].get<std::string>() != ROUNDS_SCHEMA) {
    throw ResultError("unknown schema " +
                      quoted_excerpt(document["schema"].get<std::string>(), ECHOED_CHARACTERS) +
                      "; this reader reads " + std::string(ROUNDS_SCHEMA));
  }
  const std::string top = "the document";
  RoundsRecord record;
  record.machine = provenance_of(object_at(document, "machine", top));
  std::vector<ProgramFacts> facts;
  const Json& programs = array_at(document, "programs", top);
  read_programs(programs, record, facts);
  const Json& plan = object_at(document, "plan", top);
  record.plan = plan_of(plan, programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    record.plan.programs[i].words = texts_at(programs[i], "words", "programs[" + decimal(i) + "]");
  }
  const Json& decided = member(plan, "until_decided", "plan");
  record.until_decided = decided.is_boolean() && decided.get<bool>();
  const Json& rounds = array_at(document, "rounds", top);
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    record.result.rounds.push_back(round_of(rounds[r], facts, "rounds[" + decimal(r) + "]"));
  }
  const Json& incomplete = array_at(document, "incomplete", top);
  for (std::size_t k = 0; k < incomplete.size(); ++k) {
    record.result.incomplete.push_back(
        run_of(incomplete[k], facts, record.result.rounds.size() + 1, "incomplete[" + decimal(k) + "]"));
  }
  read_end(document, programs.size(), record);
  record.result.wall_ns = count_at(document, "wall_ns", top);
  return record;
}

}  // namespace quendrix
