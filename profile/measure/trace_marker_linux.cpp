// The kernel's trace at a break on Linux: tracefs's trace_marker and
// tracing_on, in the folder where tracefs is mounted.
#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "profile/measure/trace_marker.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

// Where tracefs is, in the order the kernel's documentation gives.
constexpr auto TRACEFS_FOLDERS =
    std::to_array<std::string_view>({"/sys/kernel/tracing", "/sys/kernel/debug/tracing"});

// Without O_CREAT a missing file is an error, not a new file; on failure the result is -1 and
// errno holds the cause for try_folder.
int open_for_writing(const std::string& path) noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

// Writes all of `text` to `descriptor`; 0, or the error.
int write_text(int descriptor, std::string_view text) noexcept {
  // A write may take only part of the text, so each pass drops what was written and sends the
  // rest; an empty text returns 0 without a write.
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in for it; trying again could loop
      // forever.
      return written < 0 ? errno : EIO;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

TraceMarker::TraceMarker(const std::string& root) {
  const bool stand_in = !root.empty();
  std::string folders_tried;
  int error = ENOENT;
  const auto try_folder = [&](const std::string& folder) {
    const int marker = open_for_writing(folder + "/trace_marker");
    if (marker < 0) {
      error = errno;
      folders_tried += folders_tried.empty() ? folder : " or " + folder;
      return false;
    }
    const int on = open_for_writing(folder + "/tracing_on");
    if (on < 0) {
      // Saved before close, which may change errno.
      error = errno;
      ::close(marker);
      folders_tried += folders_tried.empty() ? folder : " or " + folder;
      return false;
    }
    // Set only once both files are open, so the members hold either two descriptors or none.
    marker_ = marker;
    switch_ = on;
    folder_ = folder;
    return true;
  };
  if (stand_in) {
    try_folder(root);
  } else {
    for (const std::string_view folder : TRACEFS_FOLDERS) {
      if (try_folder(std::string(folder))) {
        break;
      }
    }
  }
  if (!ready()) {
    // With both system folders failing, the note names them joined by " or ", but gives only the
    // second one's error, since each failure overwrites the last.
    note_ =
        "not marked: the kernel's trace is not available here (no writable trace_marker and tracing_on in " +
        folders_tried + ": " + std::string(os_error_text(error).view()) + "; mount tracefs and run as root)";
  }
}

TraceMarker::~TraceMarker() {
  if (marker_ >= 0) {
    ::close(marker_);
  }
  if (switch_ >= 0) {
    ::close(switch_);
  }
}

void TraceMarker::mark_and_stop(std::string_view text) {
  // The note still holds the constructor's reason.
  if (!ready()) {
    return;
  }
  // The marker goes first: once tracing is off, the kernel would not record it.
  if (const int error = write_text(marker_, text)) {
    note_ = "not marked: writing " + folder_ +
            "/trace_marker failed: " + std::string(os_error_text(error).view());
    return;
  }
  if (const int error = write_text(switch_, "0")) {
    note_ = "marked, but not stopped: writing " + folder_ +
            "/tracing_on failed: " + std::string(os_error_text(error).view());
    return;
  }
  note_ = "marked and stopped (" + folder_ + ")";
}

}  // namespace quendrix
