// OutputFile's part of the operating system on Windows. Paths are taken as
// the program gets them, in the ANSI code page, through the "A" calls.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <windows.h>

#include "profile/files/file_identity.hpp"
#include "profile/files/output_file_platform.hpp"
#include "profile/measure/stop_request.hpp"

namespace quendrix::output_file_platform {
namespace {

// WriteFile takes a 32-bit count; the rest goes by another call.
constexpr std::size_t MAX_WRITE = 1U << 30U;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int last_error() noexcept { return static_cast<int>(::GetLastError()); }

// The file handle `file` holds. NOLINT: a HANDLE is a pointer, kept as an
// integer in the platform-neutral part.
HANDLE handle_of(Handle file) noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(file);
}

Handle handle_value(HANDLE handle) noexcept {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<Handle>(handle);
}

// Whether the standard handle `standard_handle` writes to the same disk file
// as the one `target` describes: the same volume and the same file index.
bool same_file(DWORD standard_handle, const BY_HANDLE_FILE_INFORMATION& target) noexcept {
  BY_HANDLE_FILE_INFORMATION stream{};
  return ::GetFileInformationByHandle(::GetStdHandle(standard_handle), &stream) != 0 &&
         stream.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
         stream.nFileIndexHigh == target.nFileIndexHigh && stream.nFileIndexLow == target.nFileIndexLow;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the handler reaches only globals
void (*interrupt_cleanup)() noexcept = nullptr;

// Runs on a thread of its own, which the system starts for the event. The
// first Ctrl+C or Ctrl+Break of a profile's runs asks them to stop
// (stop_request.hpp) and is handled; any other event removes the
// temporaries and lets the default handler end the process.
BOOL WINAPI end_by_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      if (request_stop(StopCause::ctrl_c)) {
        return TRUE;
      }
      interrupt_cleanup();
      break;
    case CTRL_BREAK_EVENT:
      if (request_stop(StopCause::ctrl_break)) {
        return TRUE;
      }
      interrupt_cleanup();
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      interrupt_cleanup();
      break;
    default:
      break;
  }
  return FALSE;  // the default handler ends the process
}

}  // namespace

const std::string_view PATH_SEPARATORS = "/\\:";

Target inspect(const std::string& path, const StandardStreams& streams) {
  Target target;
  // "aux.json" or "COM1" opens a device, not a file: written in place, it
  // would take the text and leave no file.
  if (const std::string device = windows_device_name(path); !device.empty()) {
    target.refusal = device + " is the name of a device on Windows, not of a file";
    return target;
  }
  // No access asked for: only to look at what the path names.
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory too.
  const HANDLE handle =
      ::CreateFileA(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // Nothing there yet; a folder that does not exist fails the creation.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      target.error_code = static_cast<int>(code);
    }
    return target;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    target.kind = TargetKind::other;  // NUL, CON, a named pipe
  } else if (::GetFileInformationByHandle(handle, &information) == 0) {
    target.error_code = last_error();
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    target.kind = TargetKind::directory;
  } else {
    target.kind = TargetKind::regular;
    target.destination = path;
    target.standard_output = !streams.output_closed && same_file(STD_OUTPUT_HANDLE, information);
    target.standard_error = !streams.error_closed && same_file(STD_ERROR_HANDLE, information);
  }
  ::CloseHandle(handle);
  return target;
}

std::size_t name_limit(const std::string& /*folder*/) {
  // The longest name a Windows file system takes, in UTF-16 units; a name
  // in the ANSI code page has at least as many bytes as units.
  constexpr std::size_t WINDOWS_NAME_MAX = 255;
  return WINDOWS_NAME_MAX;
}

namespace {

// The volume and file index of what `path` names, if it can be opened to
// look at (a folder too).
std::optional<FileKey> opened_key(const std::string& path) {
  const HANDLE handle =
      ::CreateFileA(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known =
      ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &information) != 0;
  ::CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  constexpr unsigned HALF = 32;
  return FileKey{FileKey::Kind::file, information.dwVolumeSerialNumber,
                 (std::uint64_t{information.nFileIndexHigh} << HALF) | information.nFileIndexLow, ""};
}

}  // namespace

FileKey file_key(const std::string& path) {
  if (const std::optional<FileKey> key = opened_key(path)) {
    return *key;
  }
  // Nothing there yet: the name, as the folder compares names, in its
  // folder.
  const std::size_t name_start = path.find_last_of(PATH_SEPARATORS) + 1;
  std::string name = windows_name_key(path.substr(name_start));
  // The ANSI code page's letters too, not only ASCII's.
  if (!name.empty()) {
    ::CharUpperBuffA(name.data(), static_cast<DWORD>(name.size()));
  }
  std::string folder = name_start == 0 ? std::string(".") : path.substr(0, name_start);
  std::optional<FileKey> where = opened_key(folder);
  if (name.empty() || name == "." || name == ".." || !where) {
    return {};
  }
  where->kind = FileKey::Kind::entry;
  where->name = std::move(name);
  return *where;
}

int check_writable(const std::string& path) {
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return last_error();
  }
  ::CloseHandle(handle);
  return 0;
}

Opened open_in_place(const std::string& path) {
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {OutputFile::NO_FILE, last_error(), false};
  }
  return {handle_value(handle), 0, false};
}

Opened create_new(const std::string& path, const std::string& /*like*/) {
  // FILE_SHARE_DELETE, so that the console handler, on its own thread, can
  // remove the temporary while it is open; the file then goes when the
  // process ends. The permissions are those the folder gives a new file.
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return {OutputFile::NO_FILE, static_cast<int>(code), code == ERROR_FILE_EXISTS};
  }
  return {handle_value(handle), 0, false};
}

int write_all(Handle file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (::WriteFile(handle_of(file), bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MAX_WRITE)),
                    &written, nullptr) == 0) {
      return last_error();
    }
    if (written == 0) {
      return static_cast<int>(ERROR_WRITE_FAULT);
    }
    bytes.remove_prefix(std::min<std::size_t>(written, bytes.size()));
  }
  return 0;
}

int close_file(Handle file, bool to_storage) {
  int code = 0;
  if (to_storage && ::FlushFileBuffers(handle_of(file)) == 0) {
    code = last_error();
  }
  if (::CloseHandle(handle_of(file)) == 0 && code == 0) {
    code = last_error();
  }
  return code;
}

int replace_file(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
             ? 0
             : last_error();
}

void remove_file(const char* path) noexcept { ::DeleteFileA(path); }

// The console's handler runs on a thread of its own, which waits while the
// files are put in place: nothing of this thread's is held.
std::uint64_t hold_interrupts() noexcept { return 0; }

void release_interrupts(std::uint64_t /*held*/) noexcept {}

void pause_briefly() noexcept { ::Sleep(1); }

unsigned long process_id() noexcept { return ::GetCurrentProcessId(); }

void on_interrupt(void (*cleanup)() noexcept) noexcept {
  interrupt_cleanup = cleanup;
  ::SetConsoleCtrlHandler(end_by_console_event, TRUE);
}

}  // namespace quendrix::output_file_platform
