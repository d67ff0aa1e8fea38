// A scripted stand-in for standard output: each write takes the next result
// from a script (a plain "written" of everything offered once the script is
// used up) and records the bytes it accepted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "report/output_sink.hpp"

namespace quendrix::testing {

// One scripted answer. For `written`, `accepted` caps the bytes taken
// (SIZE_MAX: all of them).
struct Scripted {
  WriteStatus status = WriteStatus::written;
  std::size_t accepted = SIZE_MAX;
  int error_code = 0;
};

inline Scripted take(std::size_t bytes) { return {WriteStatus::written, bytes, 0}; }
inline Scripted interrupted() { return {WriteStatus::interrupted, 0, 0}; }
inline Scripted missing() { return {WriteStatus::missing, 0, 9}; }
inline Scripted os_error(int code) { return {WriteStatus::failed, 0, code}; }

class ScriptedSink {
 public:
  explicit ScriptedSink(std::vector<Scripted> script = {}) : script_(std::move(script)) {}

  OutputSink sink() { return {&ScriptedSink::write, this}; }

  [[nodiscard]] const std::string& delivered() const { return delivered_; }
  // The size of every write the stream attempted, in order.
  [[nodiscard]] const std::vector<std::size_t>& attempts() const { return attempts_; }

 private:
  static WriteResult write(void* context, const char* data, std::size_t size) {
    auto& self = *static_cast<ScriptedSink*>(context);
    self.attempts_.push_back(size);
    Scripted next;
    if (self.next_ < self.script_.size()) {
      next = self.script_[self.next_++];
    }
    if (next.status != WriteStatus::written) {
      return {next.status, 0, next.error_code};
    }
    const std::size_t taken = std::min(size, next.accepted);
    self.delivered_.append(data, taken);
    return {WriteStatus::written, taken, 0};
  }

  std::vector<Scripted> script_;
  std::size_t next_ = 0;
  std::string delivered_;
  std::vector<std::size_t> attempts_;
};

}  // namespace quendrix::testing
