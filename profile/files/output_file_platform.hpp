// The operating system's part of OutputFile; one file per platform
// implements it (output_file_posix.cpp, output_file_windows.cpp). Every
// function that fails returns the system's error code (errno, or
// GetLastError on Windows); 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profile/files/output_file.hpp"
#include "report/standard_streams.hpp"

namespace quendrix::output_file_platform {

using Handle = OutputFile::Handle;

// What a path names now.
enum class TargetKind {
  absent,     // nothing: a new file is made
  regular,    // a file, replaced whole
  directory,  // refused
  other,      // a device, a pipe: written in place
};

struct Target {
  TargetKind kind = TargetKind::absent;
  int error_code = 0;  // the path could not be looked at
  // Why the path is not written at all, or empty: a symbolic link that is
  // not followed (POSIX), the name of a device (Windows).
  std::string refusal;
  // The file a regular target's replacement goes to: the path itself, or the
  // file a symbolic link points to.
  std::string destination;
  // The target is the file that standard output or standard error, open at
  // the start, writes to. A character device (a terminal, the null device)
  // may be shared by them and is never reported so.
  bool standard_output = false;
  bool standard_error = false;
};

// The characters that end the folder's part of a path.
extern const std::string_view PATH_SEPARATORS;

// What `path` names, after the refusals of the platform. On POSIX, a
// symbolic link on the way (the name itself, a folder of it, or what a link
// points to) is followed only as the kernel's protected_symlinks would
// follow it, whether that setting is on or not: in a folder that is sticky
// and that anyone may write to (/tmp), only a link that belongs to this user
// or to the folder's owner; a link to nothing at the name itself is replaced,
// not followed. On Windows, a name that is a device's (AUX, COM1, CON.txt)
// is refused; NUL alone is the null device, written in place.
Target inspect(const std::string& path, const StandardStreams& streams);

// The longest name, in bytes, that the file system of `folder` takes (255
// where it does not tell).
std::size_t name_limit(const std::string& folder);

// Who a path is to the file system, for telling whether two paths name one
// file (file_identity.hpp).
struct FileKey {
  enum class Kind {
    file,     // an existing file (a link to one: the file): its device and number
    entry,    // nothing there yet: its folder's device and number, and its name
    unknown,  // neither could be looked at
  };
  Kind kind = Kind::unknown;
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  // For an entry: the name as its folder tells names apart (on Windows
  // without regard to case, and without trailing dots and spaces).
  std::string name;
};

FileKey file_key(const std::string& path);

// Whether the existing regular file `path` may be written: it is opened for
// writing, without truncating it, and closed.
int check_writable(const std::string& path);

struct Opened {
  Handle file = OutputFile::NO_FILE;
  int error_code = 0;
  bool exists = false;  // create_new: a file of that name is already there
};

// Opens the existing device or pipe `path` for writing; a pipe without a
// reader fails at once rather than waiting for one.
Opened open_in_place(const std::string& path);

// Creates the file `path`, which must not exist yet, for writing; with the
// permissions of the file `like` unless that is empty.
Opened create_new(const std::string& path, const std::string& like);

int write_all(Handle file, std::string_view bytes);

// Closes `file`; first, when `to_storage`, waits until its data are stored.
int close_file(Handle file, bool to_storage);

// Renames `from` over `to` in one step.
int replace_file(const std::string& from, const std::string& to);

// Removes the file `path`; safe in a signal handler.
void remove_file(const char* path) noexcept;

unsigned long process_id() noexcept;

// Holds this thread's interrupts and terminations (the signals that end
// the process), returning what to give back to release_interrupts; on
// Windows, whose console handler runs on a thread of its own, nothing.
std::uint64_t hold_interrupts() noexcept;
void release_interrupts(std::uint64_t held) noexcept;

// Waits a moment (a millisecond); safe in a signal handler.
void pause_briefly() noexcept;

// On an interrupt or a termination, calls `cleanup` and then ends the
// process as the signal (the console event) would have. A signal that was
// ignored when the program started stays ignored.
void on_interrupt(void (*cleanup)() noexcept) noexcept;

}  // namespace quendrix::output_file_platform
