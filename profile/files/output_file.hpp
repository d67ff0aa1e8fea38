// OutputFile: a file that the program writes whole or not at all. Every file
// output of the profile goes through it.
//
// Opening checks at once, before any run, that the file can be written: not
// a directory, not the file that standard output or standard error already
// writes to (the two would overwrite each other), an existing file writable,
// no symbolic link that another user may have planted in a shared folder,
// no device name of Windows (output_file_platform.hpp).
// It then creates a temporary file beside the target, in the same folder, and
// the target stays untouched: commit() writes the whole text into the
// temporary, flushes it to storage, closes it and only then renames it over
// the target, in one step. A failure on the way, a discard, the destructor,
// and an interrupt or a termination (SIGINT, SIGTERM, SIGHUP; on Windows the
// console's Ctrl+C, Ctrl+Break and close) remove the temporary, so the old
// file is either kept as it was or replaced by the complete new one.
//
// A target that exists and is not a regular file (a device such as
// /dev/null, a pipe) cannot be replaced: it is opened at once and written in
// place on commit().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/os_error.hpp"
#include "report/standard_streams.hpp"

namespace quendrix {

class OutputFile {
 public:
  // Gets `path` ready to be written, as above; `streams` says which standard
  // streams were closed at the start (those are not compared with the
  // target). On failure ready() is false and error() says why.
  OutputFile(std::string path, const StandardStreams& streams);

  // Removes the temporary of a file that was not committed.
  ~OutputFile();

  // Not copied or moved: the interrupt handler holds the temporary's name.
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  [[nodiscard]] bool ready() const noexcept { return file_ != NO_FILE; }

  // Why opening or committing failed, as "cannot open 'NAME' for writing:
  // REASON", "cannot write 'NAME': REASON" or "failed writing 'NAME':
  // REASON", the name quoted as a diagnostic quotes it; empty otherwise. A
  // failed commit tells it without allocating.
  [[nodiscard]] const std::string& error() const noexcept { return error_; }

  // Writes all of `contents` and puts the file in place. False if the file
  // was not ready or a step failed (error() says which); the target is then
  // as it was before. Call it once.
  bool commit(std::string_view contents);

  // commit() in two steps, for several files put in place together: write()
  // writes all of `contents` into the temporary, stores and closes it (a
  // target written in place is written whole); place() then renames the
  // temporary over the target. False if a step failed (error() says which;
  // the target is as it was). Each once, in that order.
  bool write(std::string_view contents);
  bool place();

  // Gives up the file: removes the temporary, leaves the target as it was.
  void discard() noexcept;

  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // The temporary beside the target; empty when there is none (not ready,
  // committed, discarded, or a target written in place).
  [[nodiscard]] const std::string& temporary_path() const noexcept { return temporary_; }

  // An open file of the platform: a descriptor or a handle.
  using Handle = std::intptr_t;
  static constexpr Handle NO_FILE = -1;

 private:
  void open_failed(int error_code);
  void failed(int error_code) noexcept;
  void create_temporary(const std::string& like);

  // The longest message of a failed commit, beside the quoted name:
  // "failed writing " and ": " and the system's message with its code.
  static constexpr std::size_t ERROR_ROOM = 32 + OS_ERROR_MESSAGE_CAPACITY + OS_ERROR_CODE_ROOM;

  std::string path_;         // as given, for the messages
  std::string quoted_path_;  // as a diagnostic quotes it
  std::string destination_;  // where the temporary goes: the path, or the file a link points to
  std::string temporary_;
  Handle file_ = NO_FILE;
  bool written_ = false;  // write() succeeded, place() is to come
  std::string error_;
};

// Installs the handler of interrupts and terminations (once; OutputFile
// does it too): it removes the temporaries and ends the process, unless the
// interrupt is the first one while the runs are armed to stop on it
// (measure/stop_request.hpp).
void handle_interrupts() noexcept;

// Has the handler call `ending` too, before the temporaries go, when an
// interrupt ends the process (ab's children, which run in process groups of
// their own); null for nothing. `ending` must be safe in a signal handler.
void also_on_interrupt(void (*ending)() noexcept) noexcept;

// While one lives, an interrupt or a termination waits: the handler of this
// thread's signals runs when it ends, any other thread's (Windows' console
// handler) waits for it. For the few renames that put a set of files in
// place together, so that an interrupt finds them all in place or none.
class InterruptsHeld {
 public:
  InterruptsHeld() noexcept;
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  InterruptsHeld(InterruptsHeld&&) = delete;
  InterruptsHeld& operator=(InterruptsHeld&&) = delete;

 private:
  std::uint64_t saved_ = 0;  // the platform's (the signals this thread blocked before)
};

// Removes every temporary of an OutputFile not yet committed or discarded.
// The interrupt handler calls it before the process ends; it only removes
// files, so it is safe in a signal handler.
void remove_temporary_files() noexcept;

}  // namespace quendrix
