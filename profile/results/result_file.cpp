// Reading a result file back. The document is read as a stream of events
// (nlohmann/json's SAX interface), never built whole: only what a
// comparison needs is kept, so that memory stays a small multiple of the
// file's size whatever the file holds (a long array of numbers, deep
// nesting), and no number, however large, ends the program.
#include "profile/results/result_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "profile/results/counts.hpp"
#include "profile/results/summary.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// A result is a few hundred kilobytes; anything much larger is something
// else, and is not read whole into memory.
constexpr std::size_t MEBIBYTE = std::size_t{1} << 20U;
constexpr std::size_t MAX_RESULT_BYTES = 64 * MEBIBYTE;
constexpr std::size_t READ_CHUNK = 64U << 10U;

// The run means a result may hold, in nanoseconds: from a picosecond to
// more than eleven days a step.

// The section of the run's settings, every number of which is a count.
constexpr std::string_view CONFIG_SECTION = "config";

// The characters of a value from the file that a diagnostic shows at most.
constexpr std::size_t ECHOED_CHARACTERS = 64;

// The C library's error of the call just failed: errno, which a failed
// read need not set (EIO then).
std::string last_errno_text() {
  const int code = errno;
  return std::string(errno_text(code == 0 ? EIO : code).view());
}

struct FileCloser {
  // The C library's streams are raw pointers that fclose releases.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

std::string read_whole(const std::string& path) {
  errno = 0;
  // fopen hands out a raw owner, which the unique_ptr takes at once.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
  const std::unique_ptr<std::FILE, FileCloser> file{std::fopen(path.c_str(), "rb")};
  if (!file) {
    throw ResultError("cannot open: " + last_errno_text());
  }
  std::string text;
  std::string chunk(READ_CHUNK, '\0');
  while (true) {
    errno = 0;
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    text.append(chunk.data(), got);
    if (text.size() > MAX_RESULT_BYTES) {
      throw ResultError("larger than " + decimal(MAX_RESULT_BYTES / MEBIBYTE) + " MiB: not a result file");
    }
    if (got < chunk.size()) {
      if (std::ferror(file.get()) != 0) {
        throw ResultError("cannot read: " + last_errno_text());
      }
      return text;
    }
  }
}

// "line L, column C" of the byte at `offset` of `text`, both from 1.
std::string place_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      line_start == std::string_view::npos ? before.size() : before.size() - line_start - 1;
  return "line " + decimal(static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1) +
         ", column " + decimal(column + 1);
}

// A number of a run, as the file has it.
struct NumberSlot {
  enum class Kind { absent, null, number, other };
  Kind kind = Kind::absent;
  double value = 0.0;
};

// A count (an integer of at least 0) of a point of the curve or a row of the
// histogram, as the file has it.
struct CountSlot {
  bool present = false;
  bool count = false;  // present and an integer of at least 0
  std::uint64_t value = 0;
};

// What the file's top-level "platform" said, for a file of the first
// schema.
struct PlatformSlots {
  std::optional<std::string> build_type;  // a text, or nothing for another value
  bool pinned_present = false;
  std::optional<std::uint64_t> pinned_cpu;
  bool governor_present = false;
  std::optional<std::string> governor;
};

// The fields of the profile's summary by "section.key": the figures a
// result can have. A number anywhere else is not kept.
const std::set<std::string, std::less<>>& known_figures() {
  static const std::set<std::string, std::less<>> keys = [] {
    std::set<std::string, std::less<>> names;
    for (const Section& section : summary_sections(ProfileSummary{})) {
      for (const Field& field : section.fields) {
        names.insert(std::string(section.key) + "." + std::string(field.key));
      }
    }
    return names;
  }();
  return keys;
}

// Whether the figure `key` ("steps.p50_ns") is a time or a count: never
// below 0. A difference of two times may be (what the readings add to a
// step, where the steps timed only at their ends were the slower).
bool is_time_or_count(std::string_view key) {
  const std::string_view field = key.substr(key.find('.') + 1);
  if (field == "per_step_overhead_ns") {
    return false;
  }
  constexpr auto COUNTS = std::to_array<std::string_view>(
      {"misses", "overruns", "skipped_releases", "periods", "missed_periods", "longest_miss_run",
       "longest_missed_periods", "pairs", "runs_mean_far_from_median", "long_steps", "pins_lost"});
  return field.ends_with("_ns") || field.ends_with("count") ||
         std::find(COUNTS.begin(), COUNTS.end(), field) != COUNTS.end();
}

// The figures of a result as a comparison may take them: every time and
// count 0 or more and finite, and each distribution's figures in their
// order (min, the percentiles, max; the mean between min and max). Raises
// ResultError naming the first field that is not.
void check_figures(const std::map<std::string, double, std::less<>>& figures) {
  for (const auto& [key, value] : figures) {
    if (!std::isfinite(value)) {
      throw ResultError(key + " is not a finite number");
    }
    if (is_time_or_count(key) && value < 0.0) {
      throw ResultError(key + " is " + shortest(value) + "; a time or a count is 0 or more");
    }
  }
  std::vector<std::string> order = {"min_ns"};
  for (const Percentile& percentile : PERCENTILES) {
    order.emplace_back(percentile.key);
  }
  order.emplace_back("max_ns");
  for (const std::string_view section : {"steps", "wakeup", "response", "bound"}) {
    const auto at = [&](std::string_view field) {
      return figures.find(std::string(section) + "." + std::string(field));
    };
    auto previous = figures.end();
    for (const std::string& field : order) {
      const auto here = at(field);
      if (here == figures.end()) {
        continue;
      }
      if (previous != figures.end() && here->second < previous->second) {
        throw ResultError(here->first + " is " + shortest(here->second) + ", below " + previous->first +
                          " (" + shortest(previous->second) +
                          "): a distribution's figures rise from its least to its largest");
      }
      previous = here;
    }
    const auto mean = at("mean_ns");
    const auto least = at("min_ns");
    const auto largest = at("max_ns");
    if (mean != figures.end() && ((least != figures.end() && mean->second < least->second) ||
                                  (largest != figures.end() && mean->second > largest->second))) {
      throw ResultError(mean->first + " is " + shortest(mean->second) +
                        ", outside its least and largest step: a mean lies between them");
    }
  }
}

// The events of the document, kept as far as a comparison needs them. The
// places that matter are a member of the top object (depth 1), a member of
// one of its objects or an element of one of its arrays (depth 2), and a
// member of such an element (depth 3); anything deeper is only counted.
// When the top object has a key twice, the later value counts, as it would
// in a document read whole.
class ResultReader {
 public:
  explicit ResultReader(std::string_view text) : text_(text) {}

  // The SAX interface of nlohmann/json.
  bool null() { return scalar(Scalar{Scalar::Kind::null}); }
  bool boolean(bool value) {
    Scalar flag{Scalar::Kind::other};
    flag.flag = value;
    return scalar(flag);
  }
  bool number_integer(Json::number_integer_t value) {
    return scalar(Scalar{Scalar::Kind::number, static_cast<double>(value)});
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar(Scalar{Scalar::Kind::number, static_cast<double>(value), true, value});
  }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    return scalar(Scalar{Scalar::Kind::number, value});
  }
  bool string(Json::string_t& value) { return scalar(Scalar{Scalar::Kind::string, 0.0, false, 0, &value}); }
  bool binary(Json::binary_t& /*value*/) { return scalar(Scalar{Scalar::Kind::other}); }
  bool start_object(std::size_t /*elements*/) { return open(true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*elements*/) { return open(false); }
  bool end_array() { return close(); }
  bool key(Json::string_t& key) {
    if (depth_ == 1) {
      top_key_ = key;
    } else if (depth_ == 2) {
      section_key_ = key;
    } else if (depth_ == 3) {
      element_key_ = key;
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) {
    error_ = error_text(position, error);
    return false;
  }

  // The result, once the whole document has been read; raises ResultError
  // for what is wrong with it, in the order a reader of the document finds
  // it: no schema, an unknown one, the runs, the curve.
  ResultFile result(std::string path) {
    if (!error_.empty()) {
      throw ResultError(error_);
    }
    if (!top_is_object_ || !schema_) {
      throw ResultError("not a quendrix-profile result: no \"schema\"");
    }
    ResultFile result;
    result.path = std::move(path);
    result.schema = *schema_;
    if (std::find(READABLE_SCHEMAS.begin(), READABLE_SCHEMAS.end(), result.schema) ==
        READABLE_SCHEMAS.end()) {
      std::string readable;
      for (std::size_t i = 0; i < READABLE_SCHEMAS.size(); ++i) {
        readable += i == 0 ? "" : i + 1 == READABLE_SCHEMAS.size() ? " and " : ", ";
        readable += READABLE_SCHEMAS[i];
      }
      throw UnknownSchemaError("unknown schema " + quoted_excerpt(result.schema, ECHOED_CHARACTERS) +
                                   "; this program reads " + readable,
                               result.schema);
    }
    if (!config_error_.empty()) {
      throw ResultError(config_error_);
    }
    fill_provenance(result.provenance);
    if (!runs_are_array_) {
      throw ResultError("no \"runs\": not a profile");
    }
    if (!runs_error_.empty()) {
      throw ResultError(runs_error_);
    }
    if (run_means_.empty()) {
      throw ResultError("no runs");
    }
    result.run_means_ns = std::move(run_means_);
    result.run_checksums = std::move(run_checksums_);
    result.run_ratios = std::move(run_ratios_);
    check_figures(figures_);
    result.figures = std::move(figures_);
    result.warnings = std::move(warnings_);
    fill_curve(result);
    return result;
  }

 private:
  // A value that is not a container.
  struct Scalar {
    enum class Kind { null, number, string, other };
    Kind kind = Kind::other;
    double number = 0.0;
    bool count = false;  // an integer of at least 0, `unsigned_value`
    std::uint64_t unsigned_value = 0;
    Json::string_t* text = nullptr;
    std::optional<bool> flag = std::nullopt;  // true or false
  };

  // The member of the top object a value belongs to.
  enum class Section { other, schema, version, provenance, platform, runs, curve, histogram, warnings };

  static Section section_of(std::string_view key) {
    constexpr std::array<std::pair<std::string_view, Section>, 8> SECTIONS = {{
        {"schema", Section::schema},
        {"version", Section::version},
        {"provenance", Section::provenance},
        {"platform", Section::platform},
        {"runs", Section::runs},
        {"curve", Section::curve},
        {"histogram", Section::histogram},
        {"warnings", Section::warnings},
    }};
    for (const auto& [name, section] : SECTIONS) {
      if (name == key) {
        return section;
      }
    }
    return Section::other;
  }

  [[nodiscard]] std::string error_text(std::size_t position, const nlohmann::detail::exception& error) const {
    // "[json.exception.parse_error.101] parse error at line 1, column 2:
    // ...; last read: '...'": the part after the library's tag, without
    // the bytes it last read, which are the file's and could be anything.
    std::string what = error.what();
    const std::size_t tag_end = what.find("] ");
    what = tag_end == std::string::npos ? what : what.substr(tag_end + 2);
    what = what.substr(0, what.find("; last read:"));
    // A number beyond a double's range ("number overflow parsing '1e999'")
    // is told with its place and its text cut short.
    constexpr std::string_view OVERFLOW_START = "number overflow parsing '";
    if (what.starts_with(OVERFLOW_START)) {
      const std::size_t end = std::min(position, text_.size());
      std::size_t start = end;
      while (start > 0 &&
             std::string_view("+-.0123456789eE").find(text_[start - 1]) != std::string_view::npos) {
        --start;
      }
      return "a number beyond the range of a double at " + place_of(text_, start) + ": " +
             quoted_excerpt(text_.substr(start, end - start), ECHOED_CHARACTERS);
    }
    return "not JSON: " + what;
  }

  // A value begins at the current place: the value of the current key of
  // the top object, an element or member inside it, and so on.
  void begin_value(bool object, bool array) {
    if (depth_ == 0) {
      top_is_object_ = object;
      return;
    }
    if (depth_ == 1) {
      begin_section(object, array);
      return;
    }
    if (depth_ == 2 && section_is_array_) {
      begin_element(object);
    }
  }

  void begin_section(bool object, bool array) {
    section_ = section_of(top_key_);
    section_is_object_ = object;
    section_is_array_ = array;
    element_index_ = 0;
    element_is_object_ = false;
    // A key given again replaces the whole of its earlier value.
    if (top_key_ == CONFIG_SECTION) {
      config_error_.clear();
    }
    const std::string prefix = top_key_ + ".";
    for (auto figure = figures_.lower_bound(prefix);
         figure != figures_.end() && figure->first.starts_with(prefix);) {
      figure = figures_.erase(figure);
    }
    switch (section_) {
      case Section::schema:
        schema_.reset();
        break;
      case Section::version:
        version_.reset();
        break;
      case Section::provenance:
        provenance_is_object_ = object;
        provenance_.fill(std::nullopt);
        break;
      case Section::platform:
        platform_is_object_ = object;
        platform_ = PlatformSlots{};
        break;
      case Section::runs:
        runs_are_array_ = array;
        runs_error_.clear();
        run_means_.clear();
        run_checksums_.clear();
        run_ratios_.clear();
        break;
      case Section::curve:
        curve_is_array_ = array;
        curve_error_.clear();
        curve_.clear();
        break;
      case Section::histogram:
        histogram_is_array_ = array;
        histogram_error_.clear();
        histogram_rows_.clear();
        break;
      case Section::warnings:
        warnings_.clear();
        break;
      case Section::other:
        break;
    }
  }

  // An element of an array of the top object begins: a run, a point of the
  // curve or a row of the histogram.
  void begin_element(bool object) {
    element_is_object_ = object;
    element_numbers_.fill(NumberSlot{});
    element_counts_.fill(CountSlot{});
    if (object) {
      return;
    }
    std::string& error = section_error();
    if (error.empty() &&
        (section_ == Section::runs || section_ == Section::curve || section_ == Section::histogram)) {
      error = element_name() + " is not an object";
    }
  }

  // The first error of the array being read, if it is one that counts.
  std::string& section_error() {
    switch (section_) {
      case Section::curve:
        return curve_error_;
      case Section::histogram:
        return histogram_error_;
      default:
        return runs_error_;
    }
  }

  [[nodiscard]] std::string element_name() const {
    return std::string(section_ == Section::runs    ? "runs"
                       : section_ == Section::curve ? "curve"
                                                    : "histogram") +
           "[" + decimal(element_index_) + "]";
  }

  // A value of a section's member, or of a member of an element.
  bool scalar(const Scalar& value) {
    begin_value(false, false);
    if (depth_ == 1) {
      section_scalar(value);
    } else if (depth_ == 2 && section_is_object_) {
      member_scalar(value);
    } else if (depth_ == 2 && section_ == Section::warnings && value.kind == Scalar::Kind::string) {
      warnings_.emplace_back(*value.text);
    } else if (depth_ == 3 && element_is_object_) {
      element_scalar(value);
    }
    end_value();
    return true;
  }

  void section_scalar(const Scalar& value) {
    if (section_ == Section::schema && value.kind == Scalar::Kind::string) {
      schema_ = *value.text;
    } else if (section_ == Section::version && value.kind == Scalar::Kind::string) {
      version_ = *value.text;
    }
  }

  // A member of an object of the top object: a figure, and the provenance.
  void member_scalar(const Scalar& value) {
    std::string name = top_key_;
    name += '.';
    name += section_key_;
    // Every number of the configuration is a count (of steps, of runs, of
    // nanoseconds, a CPU's number), which ab and compare take as one.
    if (value.kind == Scalar::Kind::number && top_key_ == CONFIG_SECTION && config_error_.empty() &&
        !count_of(value.number)) {
      config_error_ = name + " is " + shortest(value.number) + ", not a count";
    }
    if (value.flag && name.starts_with("config.") && known_figures().contains(name)) {
      // A run setting that is a flag (--mlock), as 0 or 1, for the
      // comparisons to compare.
      figures_[std::move(name)] = *value.flag ? 1.0 : 0.0;
    } else if (value.kind != Scalar::Kind::number) {
      figures_.erase(name);
    } else if (known_figures().contains(name)) {
      figures_[std::move(name)] = value.number;
    }
    if (section_ == Section::provenance) {
      for (std::size_t i = 0; i < PROVENANCE_FIELDS.size(); ++i) {
        if (PROVENANCE_FIELDS.at(i).key == section_key_) {
          provenance_.at(i) =
              value.kind == Scalar::Kind::string ? std::string(*value.text) : std::string(UNKNOWN);
        }
      }
    } else if (section_ == Section::platform) {
      platform_scalar(value);
    }
  }

  void platform_scalar(const Scalar& value) {
    const bool text = value.kind == Scalar::Kind::string;
    if (section_key_ == "build_type") {
      platform_.build_type = text ? std::optional<std::string>(*value.text) : std::nullopt;
    } else if (section_key_ == "pinned_cpu") {
      platform_.pinned_present = true;
      platform_.pinned_cpu = value.count ? std::optional<std::uint64_t>(value.unsigned_value) : std::nullopt;
    } else if (section_key_ == "governor") {
      platform_.governor_present = true;
      platform_.governor = text ? std::optional<std::string>(*value.text) : std::nullopt;
    }
  }

  // The members of a run, a point and a row that are read.
  static constexpr std::array<std::string_view, 3> RUN_KEYS = {"mean_ns", "checksum", "step_to_bound_ratio"};
  static constexpr std::array<std::string_view, 2> CURVE_KEYS = {"value_ns", "count"};
  static constexpr std::array<std::string_view, 2> ROW_KEYS = {"count", "to_ns"};

  void element_scalar(const Scalar& value) {
    if (section_ == Section::runs) {
      for (std::size_t i = 0; i < RUN_KEYS.size(); ++i) {
        if (RUN_KEYS.at(i) == element_key_) {
          element_numbers_.at(i) = {value.kind == Scalar::Kind::null     ? NumberSlot::Kind::null
                                    : value.kind == Scalar::Kind::number ? NumberSlot::Kind::number
                                                                         : NumberSlot::Kind::other,
                                    value.number};
        }
      }
      return;
    }
    const std::array<std::string_view, 2>& keys = section_ == Section::curve ? CURVE_KEYS : ROW_KEYS;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys.at(i) == element_key_) {
        element_counts_.at(i) = {true, value.count, value.unsigned_value};
      }
    }
  }

  // A container member of an element (a run's mean that is an array) is
  // not a number.
  void element_container() {
    if (section_ == Section::runs) {
      for (std::size_t i = 0; i < RUN_KEYS.size(); ++i) {
        if (RUN_KEYS.at(i) == element_key_) {
          element_numbers_.at(i) = {NumberSlot::Kind::other, 0.0};
        }
      }
      return;
    }
    const std::array<std::string_view, 2>& keys = section_ == Section::curve ? CURVE_KEYS : ROW_KEYS;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys.at(i) == element_key_) {
        element_counts_.at(i) = {true, false, 0};
      }
    }
  }

  bool open(bool object) {
    begin_value(object, !object);
    if (depth_ == 2 && section_is_object_) {
      member_scalar(Scalar{Scalar::Kind::other});
    } else if (depth_ == 3 && element_is_object_) {
      element_container();
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    end_value();
    return true;
  }

  // A value has ended at the current place.
  void end_value() {
    if (depth_ == 2 && section_is_array_) {
      if (element_is_object_) {
        end_element();
      }
      ++element_index_;
    }
  }

  // A whole run, point or row has been read: it is kept, or its first fault
  // is, and after a fault nothing more of the array is kept.
  void end_element() {
    std::string& error = section_error();
    if (!error.empty()) {
      return;
    }
    if (section_ == Section::runs) {
      end_run(error);
    } else if (section_ == Section::curve) {
      end_point(error);
    } else if (section_ == Section::histogram) {
      end_row(error);
    }
  }

  void end_run(std::string& error) {
    const std::string where = element_name();
    const auto number = [&](std::size_t i, bool required) -> std::optional<double> {
      const NumberSlot& slot = element_numbers_.at(i);
      const std::string field = where + "." + std::string(RUN_KEYS.at(i));
      if (slot.kind == NumberSlot::Kind::other) {
        error = field + " is not a number";
      } else if (slot.kind != NumberSlot::Kind::number) {
        if (required) {
          error = field + " is missing";
        }
      } else if (!std::isfinite(slot.value)) {
        error = field + " is not a finite number";
      } else {
        return slot.value;
      }
      return std::nullopt;
    };
    const std::optional<double> mean = number(0, true);
    if (!error.empty()) {
      return;
    }
    // A mean is a time per step: a mean of 0 or less is no measurement, and
    // no ratio can be formed with it; one far beyond any step's (a
    // picosecond, eleven days) would take the ratios of a comparison past
    // what a double holds.
    if (!(*mean > 0.0)) {
      error = where + ".mean_ns is " + shortest(*mean) + "; a run's mean step time is above 0";
      return;
    }
    if (*mean < MIN_RUN_MEAN_NS || *mean > MAX_RUN_MEAN_NS) {
      error = where + ".mean_ns is " + shortest(*mean) + "; a run's mean step time is from " +
              shortest(MIN_RUN_MEAN_NS) + " to " + shortest(MAX_RUN_MEAN_NS) + " ns";
      return;
    }
    const std::optional<double> checksum = number(1, true);
    if (!error.empty()) {
      return;
    }
    const std::optional<double> ratio = number(2, false);
    if (!error.empty()) {
      return;
    }
    run_means_.push_back(*mean);
    run_checksums_.push_back(*checksum);
    run_ratios_.push_back(ratio);
  }

  void end_point(std::string& error) {
    const std::string where = element_name();
    for (std::size_t i = 0; i < CURVE_KEYS.size(); ++i) {
      if (!element_counts_.at(i).count) {
        error = where + "." + std::string(CURVE_KEYS.at(i)) + " is missing or not a count";
        return;
      }
    }
    if (!curve_.empty() && element_counts_[0].value < curve_.back().value_ns) {
      error = where + std::string(CURVE_FALLS);
      return;
    }
    curve_.push_back({element_counts_[0].value, element_counts_[1].value});
  }

  void end_row(std::string& error) {
    if (!element_counts_[0].count) {
      error = element_name() + ".count is missing or not a count";
      return;
    }
    const CountSlot& to = element_counts_[1];
    const std::uint64_t highest = to.count && to.value > 0 ? to.value - 1 : UINT64_MAX;
    // The rows rise, as the curve made of them must.
    if (!histogram_rows_.empty() && highest < histogram_rows_.back().value_ns) {
      error = element_name() + ".to_ns is below the row's before it: a histogram's rows rise from row to row";
      return;
    }
    histogram_rows_.push_back({highest, element_counts_[0].value});
  }

  void fill_provenance(Provenance& provenance) const {
    if (provenance_is_object_) {
      for (std::size_t i = 0; i < PROVENANCE_FIELDS.size(); ++i) {
        provenance.*PROVENANCE_FIELDS.at(i).value = provenance_.at(i).value_or(std::string(UNKNOWN));
      }
      return;
    }
    // Schema 1 knew the version, the build type, the pinned CPU and the
    // governor; the rest stays unknown.
    provenance.version = version_.value_or(std::string(UNKNOWN));
    if (!platform_is_object_) {
      return;
    }
    provenance.build_type = platform_.build_type.value_or(std::string(UNKNOWN));
    if (platform_.pinned_present) {
      provenance.pinned_cpu =
          platform_.pinned_cpu ? decimal(*platform_.pinned_cpu) : std::string("not pinned");
    }
    if (platform_.governor_present) {
      provenance.governor = platform_.governor.value_or(std::string("not reported"));
    }
  }

  void fill_curve(ResultFile& result) const {
    if (curve_is_array_) {
      if (!curve_error_.empty()) {
        throw ResultError(curve_error_);
      }
      // A curve of no step at all would put every point at no percentile.
      if (!curve_.empty() && std::all_of(curve_.begin(), curve_.end(),
                                         [](const CurvePoint& point) { return point.count == 0; })) {
        throw ResultError("curve[].count is 0 in every point: the curve holds no step");
      }
      result.curve = curve_;
      return;
    }
    // Schema 1: the rows of the text histogram, each at its highest value
    // (never above the largest step).
    if (!histogram_is_array_) {
      return;
    }
    if (!histogram_error_.empty()) {
      throw ResultError(histogram_error_);
    }
    const std::optional<double> max = result.figure("steps.max_ns");
    for (const CurvePoint& row : histogram_rows_) {
      std::uint64_t highest = row.value_ns;
      if (max && *max >= 0.0 && *max < static_cast<double>(highest)) {
        highest = static_cast<std::uint64_t>(*max);
      }
      if (row.count > 0) {
        result.curve.push_back({highest, row.count});
      }
    }
  }

  std::string_view text_;
  std::string error_;  // the document is no JSON
  std::size_t depth_ = 0;
  std::string top_key_;
  std::string section_key_;
  std::string element_key_;

  // The value of the top object's current key, and the element of it being
  // read.
  Section section_ = Section::other;
  std::size_t element_index_ = 0;
  std::array<NumberSlot, RUN_KEYS.size()> element_numbers_{};
  std::array<CountSlot, 2> element_counts_{};

  std::optional<std::string> schema_;
  std::optional<std::string> version_;
  std::array<std::optional<std::string>, PROVENANCE_FIELDS.size()> provenance_{};
  PlatformSlots platform_;
  std::string config_error_;  // the first number of the configuration that is no count
  std::string runs_error_;
  std::vector<double> run_means_;
  std::vector<double> run_checksums_;
  std::vector<std::optional<double>> run_ratios_;
  std::map<std::string, double, std::less<>> figures_;
  std::string curve_error_;
  std::vector<CurvePoint> curve_;
  std::string histogram_error_;
  std::vector<CurvePoint> histogram_rows_;  // the highest value of each row (or none), and its count
  std::vector<std::string> warnings_;

  bool top_is_object_ = false;
  bool section_is_object_ = false;
  bool section_is_array_ = false;
  bool element_is_object_ = false;
  bool provenance_is_object_ = false;
  bool platform_is_object_ = false;
  bool runs_are_array_ = false;
  bool curve_is_array_ = false;
  bool histogram_is_array_ = false;
};

}  // namespace

std::optional<double> steady_mean_ns(const ResultFile& file) {
  const std::optional<double> total = file.figure("steps.total_ns");
  const std::optional<double> count = file.figure("steps.count");
  const std::optional<double> stalled = file.figure("noise.stall_total_ns");
  const std::optional<double> stalls = file.figure("noise.stall_count");
  if (total && count && stalled && stalls && *count > *stalls && *total > *stalled) {
    return (*total - *stalled) / (*count - *stalls);
  }
  return std::nullopt;
}

std::optional<double> ResultFile::figure(std::string_view key) const {
  const auto found = figures.find(key);
  return found == figures.end() ? std::nullopt : std::optional<double>(found->second);
}

ResultFile parse_result(std::string_view text, std::string path) {
  // The JSON reader would take a NUL byte for the end of the text and
  // ignore what follows it; a result file holds none.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    throw ResultError("not JSON: a NUL byte at " + place_of(text, nul));
  }
  ResultReader reader(text);
  Json::sax_parse(text.begin(), text.end(), &reader);
  return reader.result(std::move(path));
}

ResultFile read_result(const std::string& path) { return parse_result(read_whole(path), path); }

std::string read_result_text(const std::string& path) { return read_whole(path); }

}  // namespace quendrix
