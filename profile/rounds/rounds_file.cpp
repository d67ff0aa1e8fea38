// Reading ab's rounds back. The document is read as a stream of events
// (nlohmann/json's SAX interface), never built whole: each round is built
// alone, read into the record and let go, and what compare makes anew (the
// comparisons, the warnings and notes) or does not know is passed over, so
// that memory stays a small multiple of the file's size however many rounds
// it holds. The runs of a program share its provenance, and a run's own
// fields (its load and start time) are kept once for the runs in a row that
// have the same.
#include "profile/rounds/rounds_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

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

// A percentage of a threshold or a gate, as the options take one (0 to
// 1000), or nothing where the file has none.
std::optional<double> optional_percent(const Json& object, std::string_view key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  constexpr double MOST_PERCENT = 1000.0;
  if (!found->is_number() || !(found->get<double>() >= 0.0 && found->get<double>() <= MOST_PERCENT)) {
    throw ResultError(where + "." + std::string(key) + " is no percentage from 0 to 1000");
  }
  return found->get<double>();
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

// What the programs were, as every one of their runs shares it; and the
// provenance of the last run read that had fields of its own.
struct ProgramFacts {
  ProgramKind kind = ProgramKind::bench;
  std::string schema;
  RunOptions settings;
  std::shared_ptr<const Provenance> provenance;
  std::shared_ptr<const Provenance> last_own;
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

RunRecord run_of(const Json& run, std::vector<ProgramFacts>& programs, std::size_t round,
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
  ProgramFacts& facts = programs[record.program];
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
  // Files of rounds before it had no pin read back.
  if (const auto lost = run.find("pin_lost"); lost != run.end() && !lost->is_null()) {
    if (!lost->is_boolean()) {
      throw ResultError(where + ".pin_lost is not true or false");
    }
    record.pin_lost = lost->get<bool>();
  }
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
    const Json& own = object_at(run, "provenance", where);
    Provenance provenance = *facts.provenance;
    bool changed = false;
    for (const ProvenanceField& field : PROVENANCE_FIELDS) {
      if (const auto found = own.find(field.key); found != own.end() && found->is_string()) {
        provenance.*field.value = found->get<std::string>();
        changed = true;
      }
    }
    if (!changed) {
      result.provenance = facts.provenance;
    } else if (facts.last_own && *facts.last_own == provenance) {
      result.provenance = facts.last_own;
    } else {
      facts.last_own = std::make_shared<const Provenance>(std::move(provenance));
      result.provenance = facts.last_own;
    }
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
  // Files of the rounds before they could rotate over CPUs have no list.
  if (plan.contains("cpus")) {
    for (const Json& cpu : array_at(plan, "cpus", where)) {
      if (!cpu.is_number_unsigned() || cpu.get<std::uint64_t>() > std::numeric_limits<unsigned>::max()) {
        throw ResultError("plan.cpus holds what is not a CPU");
      }
      result.cpus.push_back(static_cast<unsigned>(cpu.get<std::uint64_t>()));
    }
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
      program_facts.provenance = std::make_shared<const Provenance>(provenance_of(provenance));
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
RoundRecord round_of(const Json& round, std::vector<ProgramFacts>& facts, const std::string& where) {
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

// The most runs a round that did not complete is read with, before the
// programs are known (the document names them after these runs): far more
// than ab runs side by side.
constexpr std::size_t MAX_INCOMPLETE_RUNS = 4096;

// How a member of the top object is read.
enum class MemberMode {
  keep,    // built whole: the schema, the machine, the programs, the plan, the end
  stream,  // an array whose elements are built one at a time: the rounds, the incomplete runs
  skip,    // passed over: what compare makes anew or does not know
};

MemberMode mode_of(std::string_view key) {
  constexpr auto KEPT =
      std::to_array<std::string_view>({"schema", "machine", "programs", "plan", "end", "stopped_by",
                                       "failure", "wall_ns", "threshold_percent", "fail_above_percent"});
  if (key == "rounds" || key == "incomplete") {
    return MemberMode::stream;
  }
  return std::find(KEPT.begin(), KEPT.end(), key) != KEPT.end() ? MemberMode::keep : MemberMode::skip;
}

// The events of the document: the members kept, in `kept`; each element of
// a streamed array handed to `element` as it ends; `begin` told of each
// member of the top object as its value begins. When the top object has a
// key twice, the later value counts, as it would in a document read whole.
class DocumentReader {
 public:
  struct Handlers {
    std::function<void(std::string_view member)> begin;
    std::function<void(std::string_view member, Json element)> element;
  };
  explicit DocumentReader(Handlers handlers) : handlers_(std::move(handlers)) {}

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool flag) { return value(Json(flag)); }
  bool number_integer(Json::number_integer_t number) { return value(Json(number)); }
  bool number_unsigned(Json::number_unsigned_t number) { return value(Json(number)); }
  bool number_float(Json::number_float_t number, const Json::string_t& /*text*/) {
    return value(Json(number));
  }
  bool string(Json::string_t& text) { return value(Json(std::move(text))); }
  bool binary(Json::binary_t& /*bytes*/) { return value(Json(nullptr)); }
  bool start_object(std::size_t /*elements*/) { return open(Json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    if (depth_ == 1) {
      member_ = name;
      mode_ = mode_of(member_);
    } else {
      key_ = name;
    }
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) {
    // The parser's only refusal besides bad syntax: a number no double
    // holds (1e999).
    overflow_ = dynamic_cast<const nlohmann::detail::out_of_range*>(&error) != nullptr;
    failed_ = true;
    return false;
  }

  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] bool overflow() const noexcept { return overflow_; }
  [[nodiscard]] bool top_is_object() const noexcept { return top_is_object_; }
  [[nodiscard]] const Json& kept() const noexcept { return kept_; }

 private:
  // A value that is no container, at the current place.
  bool value(Json scalar) {
    if (depth_ == 0) {
      return true;
    }
    if (depth_ == 1) {
      handlers_.begin(member_);
      if (mode_ != MemberMode::skip) {
        kept_[member_] = std::move(scalar);
      }
      return true;
    }
    if (streaming_ && depth_ == 2) {
      handlers_.element(member_, std::move(scalar));
    } else if (!stack_.empty()) {
      add(std::move(scalar));
    }
    return true;
  }

  bool open(Json container) {
    const bool array = container.is_array();
    if (depth_ == 0) {
      top_is_object_ = !array;
    } else if (depth_ == 1) {
      handlers_.begin(member_);
      if (mode_ == MemberMode::stream && array) {
        streaming_ = true;
        kept_.erase(member_);
      } else if (mode_ != MemberMode::skip) {
        // A streamed member that is no array is kept, for its reader to
        // refuse.
        Json& slot = kept_[member_];
        slot = std::move(container);
        stack_.push_back(&slot);
      }
    } else if (streaming_ && depth_ == 2) {
      element_ = std::move(container);
      stack_.push_back(&element_);
    } else if (!stack_.empty()) {
      stack_.push_back(add(std::move(container)));
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (!stack_.empty() && depth_ >= 1) {
      stack_.pop_back();
      if (stack_.empty() && streaming_ && depth_ == 2) {
        handlers_.element(member_, std::move(element_));
        element_ = Json();
      }
    }
    if (depth_ == 1) {
      streaming_ = false;
    }
    return true;
  }

  // Adds `child` to the container being built: under the last key of an
  // object, or after an array's elements. The container's address stays
  // while its children are added (each is added to the innermost open one).
  Json* add(Json child) {
    Json& parent = *stack_.back();
    if (parent.is_object()) {
      Json& slot = parent[key_];
      slot = std::move(child);
      return &slot;
    }
    parent.push_back(std::move(child));
    return &parent.back();
  }

  Handlers handlers_;
  Json kept_ = Json::object();
  Json element_;
  std::vector<Json*> stack_;  // the containers being built, the innermost last
  std::size_t depth_ = 0;
  std::string member_;
  std::string key_;
  MemberMode mode_ = MemberMode::skip;
  bool streaming_ = false;
  bool top_is_object_ = false;
  bool failed_ = false;
  bool overflow_ = false;
};

// The counts of the document agree: no more rounds than the plan had, all
// of them when the rounds completed, numbered from 1 in order; fewer runs
// of a round that did not complete than there are programs.
void check_counts(const RoundsRecord& record) {
  const std::vector<RoundRecord>& rounds = record.result.rounds;
  const std::uint64_t planned = record.plan.rounds;
  if (rounds.size() > planned) {
    throw ResultError("rounds holds " + counted(rounds.size(), "round", "rounds") + ", and plan.rounds is " +
                      decimal(planned) + ": the counts disagree");
  }
  if (record.result.end == RoundsEnd::completed && rounds.size() != planned) {
    throw ResultError("the rounds end completed with " + counted(rounds.size(), "round", "rounds") +
                      " of the plan's " + decimal(planned) + ": the counts disagree");
  }
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    if (rounds[r].round != r + 1) {
      throw ResultError("rounds[" + decimal(r) + "].round is " + decimal(rounds[r].round) +
                        ": the rounds are numbered from 1 in order");
    }
  }
  if (record.result.incomplete.size() >= record.labels.size()) {
    throw ResultError("incomplete holds " + counted(record.result.incomplete.size(), "run", "runs") +
                      ", and a round that did not complete has fewer than its " +
                      decimal(record.labels.size()) + " programs");
  }
}

// What the stream of the document gives, as it goes: the rounds read into
// the record as each one ends (once the programs are known), the runs of
// a round that did not complete kept for the end, and the first fault of a
// round, told in its turn.
struct StreamedRounds {
  RoundsRecord record;
  std::vector<ProgramFacts> facts;
  bool facts_read = false;    // the programs were read, when the first round came
  bool facts_failed = false;  // they were there and wrong: their error comes in its turn
  bool programs_again = false;
  std::string rounds_error;
  // The rounds seen before the programs (a document written in another
  // order than ab's) wait for them; the runs of a round that did not
  // complete come before the programs in ab's order.
  std::vector<Json> waiting_rounds;
  std::vector<Json> incomplete;
  bool rounds_streamed = false;
  bool incomplete_streamed = false;
};

// A member of the top object begins: a streamed array given again starts
// anew.
void begin_member(StreamedRounds& parts, std::string_view member) {
  if (member == "rounds") {
    parts.record.result.rounds.clear();
    parts.waiting_rounds.clear();
    parts.rounds_error.clear();
    parts.rounds_streamed = true;
  } else if (member == "incomplete") {
    parts.incomplete.clear();
    parts.incomplete_streamed = true;
  } else if (member == "programs" && parts.facts_read) {
    parts.programs_again = true;
  }
}

// A round as it ends: read at once when the programs (in `kept`) are known.
void take_round(StreamedRounds& parts, Json round, const Json& kept) {
  if (!parts.rounds_error.empty() || parts.facts_failed) {
    return;
  }
  if (!parts.facts_read) {
    if (!kept.contains("programs")) {
      parts.waiting_rounds.push_back(std::move(round));
      return;
    }
    try {
      read_programs(array_at(kept, "programs", "the document"), parts.record, parts.facts);
      parts.facts_read = true;
    } catch (const ResultError&) {
      parts.facts_failed = true;
      return;
    }
  }
  const std::string where = "rounds[" + decimal(parts.record.result.rounds.size()) + "]";
  try {
    parts.record.result.rounds.push_back(round_of(round, parts.facts, where));
  } catch (const ResultError& error) {
    parts.rounds_error = error.what();
  }
}

void take_element(StreamedRounds& parts, std::string_view member, Json element, const Json& kept) {
  if (member == "rounds") {
    take_round(parts, std::move(element), kept);
  } else if (parts.incomplete.size() < MAX_INCOMPLETE_RUNS) {
    parts.incomplete.push_back(std::move(element));
  } else if (parts.rounds_error.empty()) {
    parts.rounds_error = "incomplete holds more than " + decimal(MAX_INCOMPLETE_RUNS) +
                         " runs: more than a round that did not complete has";
  }
}

// The rounds that waited for the programs, read now.
void read_waiting(StreamedRounds& parts) {
  for (Json& round : parts.waiting_rounds) {
    const std::string where = "rounds[" + decimal(parts.record.result.rounds.size()) + "]";
    parts.record.result.rounds.push_back(round_of(round, parts.facts, where));
    round = Json();
  }
}

// The schema of the document read, or its refusal.
void check_schema(const DocumentReader& reader) {
  if (reader.failed()) {
    throw ResultError(reader.overflow() ? "a number beyond the range of a double" : "not JSON");
  }
  const Json& document = reader.kept();
  if (!reader.top_is_object() || !document.contains("schema") || !document["schema"].is_string()) {
    throw ResultError("not a quendrix-profile result: no \"schema\"");
  }
  if (document["schema"].get<std::string>() != ROUNDS_SCHEMA) {
    throw ResultError("unknown schema " +
                      quoted_excerpt(document["schema"].get<std::string>(), ECHOED_CHARACTERS) +
                      "; this reader reads " + std::string(ROUNDS_SCHEMA));
  }
}

}  // namespace

RoundsRecord parse_rounds(std::string_view text) {
  const std::string top = "the document";
  StreamedRounds parts;
  const Json* kept = nullptr;
  DocumentReader::Handlers handlers;
  handlers.begin = [&parts](std::string_view member) { begin_member(parts, member); };
  handlers.element = [&parts, &kept](std::string_view member, Json element) {
    take_element(parts, member, std::move(element), *kept);
  };
  DocumentReader reader(std::move(handlers));
  kept = &reader.kept();
  Json::sax_parse(text.begin(), text.end(), &reader);
  check_schema(reader);
  const Json& document = reader.kept();
  RoundsRecord& record = parts.record;
  record.machine = provenance_of(object_at(document, "machine", top));
  const Json& programs = array_at(document, "programs", top);
  if (parts.programs_again) {
    // The rounds were read with the programs given first.
    throw ResultError("programs is given twice, the rounds between them");
  }
  if (!parts.facts_read) {
    read_programs(programs, record, parts.facts);
  }
  const Json& plan = object_at(document, "plan", top);
  record.plan = plan_of(plan, programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    record.plan.programs[i].words = texts_at(programs[i], "words", "programs[" + decimal(i) + "]");
  }
  const Json& decided = member(plan, "until_decided", "plan");
  record.until_decided = decided.is_boolean() && decided.get<bool>();
  // Each array was streamed; a member of another kind was kept, and is
  // refused here, as a missing one is.
  if (!parts.rounds_streamed || document.contains("rounds")) {
    array_at(document, "rounds", top);
  }
  if (!parts.rounds_error.empty()) {
    throw ResultError(parts.rounds_error);
  }
  read_waiting(parts);
  if (!parts.incomplete_streamed || document.contains("incomplete")) {
    array_at(document, "incomplete", top);
  }
  for (std::size_t k = 0; k < parts.incomplete.size(); ++k) {
    record.result.incomplete.push_back(run_of(
        parts.incomplete[k], parts.facts, record.result.rounds.size() + 1, "incomplete[" + decimal(k) + "]"));
  }
  read_end(document, programs.size(), record);
  record.result.wall_ns = count_at(document, "wall_ns", top);
  record.saved_threshold_percent = optional_percent(document, "threshold_percent", top);
  record.saved_fail_above_percent = optional_percent(document, "fail_above_percent", top);
  check_counts(record);
  return std::move(parts.record);
}

}  // namespace quendrix
