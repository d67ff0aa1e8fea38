// The kernel's trace at a break (--trace-break): a marker written into it,
// then the trace stopped, so that it ends with what happened before the
// step above --break-above. On Linux through tracefs (trace_marker and
// tracing_on in /sys/kernel/tracing, or /sys/kernel/debug/tracing); one
// file per platform implements it (trace_marker_linux.cpp,
// trace_marker_windows.cpp).
#pragma once

#include <string>
#include <string_view>

namespace quendrix {

class TraceMarker {
 public:
  // Opens the trace's marker and switch, before the runs, so that the break
  // needs only two writes: under `root` if it is not empty (a test's stand-in
  // folder), else in the system's tracefs. When they cannot be opened,
  // ready() is false and note() says why.
  explicit TraceMarker(const std::string& root = {});
  ~TraceMarker();
  TraceMarker(const TraceMarker&) = delete;
  TraceMarker& operator=(const TraceMarker&) = delete;
  TraceMarker(TraceMarker&&) = delete;
  TraceMarker& operator=(TraceMarker&&) = delete;

  [[nodiscard]] bool ready() const noexcept { return marker_ >= 0 && switch_ >= 0; }

  // Writes `text` into the trace as a marker, then stops the trace; note()
  // then says what was done (or, after a failure, why not). Once.
  void mark_and_stop(std::string_view text);

  // What became of the trace, for the break's line on standard error:
  // "marked and stopped (/sys/kernel/tracing)", or why it was not.
  [[nodiscard]] const std::string& note() const noexcept { return note_; }

 private:
  // Each platform keeps what it needs: Linux the two descriptors and the
  // folder; Windows only the note.
  [[maybe_unused]] int marker_ = -1;
  [[maybe_unused]] int switch_ = -1;
  [[maybe_unused]] std::string folder_;
  std::string note_;
};

}  // namespace quendrix
