// Reading a result file back.
#include "profile/results/result_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "profile/results/summary.hpp"
#include "report/number_format.hpp"
#include "report/os_error.hpp"
#include "report/terminal_text.hpp"

namespace quendrix {
namespace {

using Json = nlohmann::json;

// A result is a few hundred kilobytes; anything much larger is something
// else, and is not read whole into memory.
constexpr std::size_t MEBIBYTE = std::size_t{1} << 20U;
constexpr std::size_t MAX_RESULT_BYTES = 64 * MEBIBYTE;
constexpr std::size_t READ_CHUNK = 64U << 10U;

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

// The number at `key` of `object`, or nothing; `where` names it for the
// error a value of another kind raises.
std::optional<double> optional_number(const Json& object, std::string_view key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return std::nullopt;
  }
  if (!found->is_number()) {
    throw ResultError(where + " is not a number");
  }
  return found->get<double>();
}

double required_number(const Json& object, std::string_view key, const std::string& where) {
  const std::optional<double> value = optional_number(object, key, where);
  if (!value) {
    throw ResultError(where + " is missing");
  }
  if (!std::isfinite(*value)) {
    throw ResultError(where + " is not a finite number");
  }
  return *value;
}

std::string text_of(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string(UNKNOWN);
}

void read_provenance(const Json& document, ResultFile& result) {
  Provenance& provenance = result.provenance;
  if (const auto found = document.find("provenance"); found != document.end() && found->is_object()) {
    for (const ProvenanceField& field : PROVENANCE_FIELDS) {
      provenance.*field.value = text_of(*found, field.key);
    }
    return;
  }
  // Schema 1 knew the version, the build type, the pinned CPU and the
  // governor; the rest stays unknown.
  provenance.version = text_of(document, "version");
  if (const auto platform = document.find("platform"); platform != document.end() && platform->is_object()) {
    provenance.build_type = text_of(*platform, "build_type");
    if (const auto pinned = platform->find("pinned_cpu"); pinned != platform->end()) {
      provenance.pinned_cpu =
          pinned->is_number_unsigned() ? decimal(pinned->get<std::uint64_t>()) : std::string("not pinned");
    }
    if (const auto governor = platform->find("governor"); governor != platform->end()) {
      provenance.governor =
          governor->is_string() ? governor->get<std::string>() : std::string("not reported");
    }
  }
}

void read_runs(const Json& document, ResultFile& result) {
  const auto runs = document.find("runs");
  if (runs == document.end() || !runs->is_array()) {
    throw ResultError("no \"runs\": not a profile");
  }
  if (runs->empty()) {
    throw ResultError("no runs");
  }
  for (std::size_t i = 0; i < runs->size(); ++i) {
    const Json& run = (*runs)[i];
    const std::string where = "runs[" + decimal(i) + "]";
    if (!run.is_object()) {
      throw ResultError(where + " is not an object");
    }
    result.run_means_ns.push_back(required_number(run, "mean_ns", where + ".mean_ns"));
    result.run_checksums.push_back(required_number(run, "checksum", where + ".checksum"));
    result.run_ratios.push_back(optional_number(run, "step_to_bound_ratio", where + ".step_to_bound_ratio"));
  }
}

// Every number of every object at the top, by "section.key".
void read_figures(const Json& document, ResultFile& result) {
  for (const auto& [section, object] : document.items()) {
    if (!object.is_object()) {
      continue;
    }
    for (const auto& [key, value] : object.items()) {
      if (value.is_number()) {
        std::string name = section;
        name += '.';
        name += key;
        result.figures[std::move(name)] = value.get<double>();
      }
    }
  }
}

std::uint64_t required_count(const Json& object, std::string_view key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) {
    throw ResultError(where + " is missing or not a count");
  }
  return found->get<std::uint64_t>();
}

void read_curve(const Json& document, ResultFile& result) {
  if (const auto curve = document.find("curve"); curve != document.end() && curve->is_array()) {
    for (std::size_t i = 0; i < curve->size(); ++i) {
      const std::string where = "curve[" + decimal(i) + "]";
      const Json& point = (*curve)[i];
      if (!point.is_object()) {
        throw ResultError(where + " is not an object");
      }
      result.curve.push_back({required_count(point, "value_ns", where + ".value_ns"),
                              required_count(point, "count", where + ".count")});
    }
    return;
  }
  // Schema 1: the rows of the text histogram, each at its highest value
  // (never above the largest step).
  const auto rows = document.find("histogram");
  if (rows == document.end() || !rows->is_array()) {
    return;
  }
  const std::optional<double> max = result.figure("steps.max_ns");
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const std::string where = "histogram[" + decimal(i) + "]";
    const Json& row = (*rows)[i];
    if (!row.is_object()) {
      throw ResultError(where + " is not an object");
    }
    const std::uint64_t samples = required_count(row, "count", where + ".count");
    const auto to = row.find("to_ns");
    std::uint64_t highest = to != row.end() && to->is_number_unsigned() && to->get<std::uint64_t>() > 0
                                ? to->get<std::uint64_t>() - 1
                                : UINT64_MAX;
    if (max && *max >= 0.0 && *max < static_cast<double>(highest)) {
      highest = static_cast<std::uint64_t>(*max);
    }
    if (samples > 0) {
      result.curve.push_back({highest, samples});
    }
  }
}

}  // namespace

std::optional<double> ResultFile::figure(std::string_view key) const {
  const auto found = figures.find(key);
  return found == figures.end() ? std::nullopt : std::optional<double>(found->second);
}

ResultFile parse_result(std::string_view text, std::string path) {
  ResultFile result;
  result.path = std::move(path);
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error& error) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2:
    // ...; last read: '...'": the part after the library's tag, without
    // the bytes it last read, which are the file's and could be anything.
    std::string what = error.what();
    const std::size_t tag_end = what.find("] ");
    what = tag_end == std::string::npos ? what : what.substr(tag_end + 2);
    throw ResultError("not JSON: " + what.substr(0, what.find("; last read:")));
  }
  const auto schema = document.is_object() ? document.find("schema") : document.end();
  if (!document.is_object() || schema == document.end() || !schema->is_string()) {
    throw ResultError("not a quendrix-profile result: no \"schema\"");
  }
  result.schema = schema->get<std::string>();
  if (std::find(READABLE_SCHEMAS.begin(), READABLE_SCHEMAS.end(), result.schema) == READABLE_SCHEMAS.end()) {
    std::string readable;
    for (std::size_t i = 0; i < READABLE_SCHEMAS.size(); ++i) {
      readable += i == 0 ? "" : i + 1 == READABLE_SCHEMAS.size() ? " and " : ", ";
      readable += READABLE_SCHEMAS[i];
    }
    throw ResultError("unknown schema " + quendrix::quoted(result.schema) + "; this program reads " +
                      readable);
  }
  read_provenance(document, result);
  read_runs(document, result);
  read_figures(document, result);
  read_curve(document, result);
  return result;
}

ResultFile read_result(const std::string& path) { return parse_result(read_whole(path), path); }

}  // namespace quendrix
