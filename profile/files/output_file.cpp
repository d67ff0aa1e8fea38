// OutputFile: the checks, the temporary beside the target, the commit, and
// the list of temporaries that an interrupt removes.
#include "profile/files/output_file.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

#include "profile/files/output_file_platform.hpp"
#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

namespace platform = output_file_platform;

// The temporaries not yet committed or discarded, for the interrupt handler:
// each entry points into the temporary_ of a live OutputFile, or is null.
// More files than this at once are not the profile's (it writes a handful).
constexpr std::size_t MAX_TEMPORARIES = 16;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only globals
std::array<std::atomic<const char*>, MAX_TEMPORARIES> temporaries{};
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads the list");

// What the handler does besides (also_on_interrupt), or null.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only globals
std::atomic<void (*)() noexcept> also_ending{nullptr};
static_assert(std::atomic<void (*)() noexcept>::is_always_lock_free, "the signal handler reads it");

// Set while a set of files is put in place: a handler on another thread
// waits until it is clear.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only globals
std::atomic<bool> placing{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads it");

// What the handler does before the process ends.
void on_ending() noexcept {
  while (placing.load()) {
    platform::pause_briefly();
  }
  if (void (*const ending)() noexcept = also_ending.load()) {
    ending();
  }
  remove_temporary_files();
}

// Names tried for a temporary before giving up, when others already exist.
constexpr unsigned MAX_NAME_ATTEMPTS = 100;

bool remember(const char* temporary) noexcept {
  handle_interrupts();
  for (std::atomic<const char*>& entry : temporaries) {
    const char* empty = nullptr;
    if (entry.compare_exchange_strong(empty, temporary)) {
      return true;
    }
  }
  return false;
}

void forget(const char* temporary) noexcept {
  for (std::atomic<const char*>& entry : temporaries) {
    const char* expected = temporary;
    entry.compare_exchange_strong(expected, nullptr);
  }
}

}  // namespace

void handle_interrupts() noexcept {
  static const bool handler_installed = [] {
    platform::on_interrupt(on_ending);
    return true;
  }();
  static_cast<void>(handler_installed);
}

void also_on_interrupt(void (*ending)() noexcept) noexcept { also_ending.store(ending); }

void remove_temporary_files() noexcept {
  for (const std::atomic<const char*>& entry : temporaries) {
    if (const char* temporary = entry.load()) {
      platform::remove_file(temporary);
    }
  }
}

OutputFile::OutputFile(std::string path, const StandardStreams& streams)
    : path_(std::move(path)), quoted_path_(quoted(path_)) {
  // Room for every message of a failed commit, so that telling it needs no
  // memory: memory may be what ran out.
  error_.reserve(quoted_path_.size() + ERROR_ROOM);
  const platform::Target target = platform::inspect(path_, streams);
  if (!target.refusal.empty()) {
    error_ = "cannot write " + quoted_path_ + ": " + target.refusal;
    return;
  }
  if (target.error_code != 0) {
    open_failed(target.error_code);
    return;
  }
  if (target.standard_output || target.standard_error) {
    error_ = "cannot write " + quoted_path_ + ": it is the same file as standard " +
             (target.standard_output ? "output" : "error");
    return;
  }
  switch (target.kind) {
    case platform::TargetKind::directory:
      error_ = "cannot open " + quoted_path_ + " for writing: it is a directory";
      return;
    case platform::TargetKind::other: {
      const platform::Opened opened = platform::open_in_place(path_);
      if (opened.file == NO_FILE) {
        open_failed(opened.error_code);
      }
      file_ = opened.file;
      return;
    }
    case platform::TargetKind::regular:
      if (const int code = platform::check_writable(target.destination)) {
        open_failed(code);
        return;
      }
      destination_ = target.destination;
      create_temporary(destination_);
      return;
    case platform::TargetKind::absent:
      destination_ = path_;
      create_temporary("");
      return;
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::open_failed(int error_code) {
  error_ = "cannot open " + quoted_path_ + " for writing: ";
  error_ += os_error_text(error_code).view();
}

// The temporary is named after the target, hidden and marked as what it is:
// "plot.svg" is written as ".plot.svg.PID-N.tmp" in the same folder, so the
// rename stays within one file system. A name so long that the marks would
// take the temporary past the longest name the folder takes is cut short in
// the temporary's name (never inside a character). `like`: the existing file
// whose permissions the new one keeps, or empty.
void OutputFile::create_temporary(const std::string& like) {
  const std::size_t name_start = destination_.find_last_of(platform::PATH_SEPARATORS) + 1;
  const std::string folder = destination_.substr(0, name_start);
  const std::string name = destination_.substr(name_start);
  if (name.empty()) {
    error_ = "cannot open " + quoted_path_ + " for writing: it is a directory";
    return;
  }
  const std::size_t limit = platform::name_limit(folder);
  // The number makes the name unique within the process, the process's id
  // among processes.
  static std::uint64_t next_number = 1;
  const std::string process = decimal(platform::process_id());
  for (unsigned attempt = 1;; ++attempt) {
    std::string marks = ".";
    marks += process;
    marks += '-';
    marks += decimal(next_number++);
    marks += ".tmp";
    std::size_t kept = name.size();
    if (1 + kept + marks.size() > limit) {
      kept = limit > 1 + marks.size() ? limit - 1 - marks.size() : 1;
      while (kept > 1 && (static_cast<unsigned char>(name[kept]) & 0xC0U) == 0x80U) {
        --kept;
      }
    }
    temporary_ = folder;
    temporary_ += '.';
    temporary_.append(name, 0, kept);
    temporary_ += marks;
    // Remembered before it exists, so that an interrupt right after the
    // creation still removes it.
    if (!remember(temporary_.c_str())) {
      error_ = "cannot open " + quoted_path_ + " for writing: too many files at once";
      temporary_.clear();
      return;
    }
    const platform::Opened opened = platform::create_new(temporary_, like);
    if (opened.file != NO_FILE) {
      file_ = opened.file;
      return;
    }
    forget(temporary_.c_str());
    temporary_.clear();
    if (!opened.exists || attempt == MAX_NAME_ATTEMPTS) {
      open_failed(opened.error_code);
      return;
    }
  }
}

bool OutputFile::commit(std::string_view contents) { return write(contents) && place(); }

bool OutputFile::write(std::string_view contents) {
  if (file_ == NO_FILE) {
    return false;
  }
  const bool replacing = !temporary_.empty();
  int code = platform::write_all(file_, contents);
  const int close_code = platform::close_file(std::exchange(file_, NO_FILE), replacing);
  if (code == 0) {
    code = close_code;
  }
  if (code != 0) {
    failed(code);
    return false;
  }
  written_ = true;
  return true;
}

bool OutputFile::place() {
  if (!written_) {
    return false;
  }
  written_ = false;
  if (temporary_.empty()) {
    return true;  // written in place
  }
  if (const int code = platform::replace_file(temporary_, destination_); code != 0) {
    failed(code);
    return false;
  }
  forget(temporary_.c_str());
  temporary_.clear();
  return true;
}

void OutputFile::failed(int code) noexcept {
  // In the room reserved for it: no allocation.
  error_.clear();
  error_ += "failed writing ";
  error_ += quoted_path_;
  error_ += ": ";
  error_ += os_error_text(code).view();
  discard();
}

InterruptsHeld::InterruptsHeld() noexcept : saved_(platform::hold_interrupts()) { placing.store(true); }

InterruptsHeld::~InterruptsHeld() {
  placing.store(false);
  platform::release_interrupts(saved_);
}

void OutputFile::discard() noexcept {
  written_ = false;
  if (file_ != NO_FILE) {
    platform::close_file(std::exchange(file_, NO_FILE), false);
  }
  if (!temporary_.empty()) {
    platform::remove_file(temporary_.c_str());
    forget(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace quendrix
