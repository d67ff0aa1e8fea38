// Child processes on Windows: CreateProcessW with a command line quoted by
// the rules the C runtime parses it with, created suspended, put in a job
// that ends it and its own children (at the time limit, after it ends, and
// when this program ends), pinned with SetProcessAffinityMask, then resumed.
// Each pipe is read by a thread of its own: an anonymous pipe cannot be
// waited on.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <string_view>
#include <thread>

#include <windows.h>

#include "profile/rounds/child_process.hpp"
#include "profile/text/number_text.hpp"
#include "report/os_error.hpp"

namespace quendrix {
namespace {

using Clock = std::chrono::steady_clock;

// An affinity mask has one bit per CPU of the processor group: 64.
constexpr unsigned AFFINITY_MASK_CPUS = std::numeric_limits<DWORD_PTR>::digits;
// How often the waiting looks at the time limits and the output's size.
constexpr DWORD LOOK_INTERVAL_MS = 20;
// The exit status of a child this program ends.
constexpr UINT ENDED_STATUS = 1;

// The jobs of the children running now, for kill_running_children.
constexpr std::size_t MAX_CHILDREN = 64;
// The console handler reaches only globals.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
std::array<std::atomic<HANDLE>, MAX_CHILDREN> running{};

std::uint64_t nanoseconds(Clock::duration duration) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

void remember(HANDLE job) noexcept {
  for (std::atomic<HANDLE>& entry : running) {
    HANDLE empty = nullptr;
    if (entry.compare_exchange_strong(empty, job)) {
      return;
    }
  }
}

void forget(HANDLE job) noexcept {
  for (std::atomic<HANDLE>& entry : running) {
    HANDLE expected = job;
    entry.compare_exchange_strong(expected, nullptr);
  }
}

std::string last_error_text() { return std::string(last_os_error_text().view()); }

// The program's arguments arrive in the ANSI code page; so they go on.
std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// One argument as the C runtime's parser (and CommandLineToArgvW) takes it
// back: in quotes when it is empty or holds white space or a quote; a quote
// is preceded by a backslash, and the backslashes before a quote (or before
// the closing quote) are doubled.
std::wstring quoted_argument(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return word;
  }
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  text += L'"';
  return text;
}

// A pipe whose write end the child inherits.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

void close_handle(HANDLE& handle) noexcept {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  handle = nullptr;
}

bool open_pipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (::CreatePipe(&pipe.read, &pipe.write, &inherited, 0) == 0) {
    return false;
  }
  return ::SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0) != 0;
}

// What a pipe's reader thread has read.
struct Reading {
  std::string text;
  std::size_t limit = 0;
  std::atomic<bool> over{false};
};

void read_all(HANDLE pipe, Reading& reading) {
  std::array<char, 65536> buffer{};
  while (true) {
    DWORD got = 0;
    if (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0 || got == 0) {
      return;  // the end: every write end closed (ERROR_BROKEN_PIPE)
    }
    const std::size_t room = reading.limit > reading.text.size() ? reading.limit - reading.text.size() : 0;
    reading.text.append(buffer.data(), std::min<std::size_t>(got, room));
    if (got > room) {
      reading.over = true;
    }
  }
}

struct Running {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  Clock::time_point start;
  Clock::time_point deadline;
  bool ended = false;
  Pipe output;
  Pipe error_output;
  Reading output_reading;
  Reading error_reading;
  std::thread output_reader;
  std::thread error_reader;
  ChildResult result;
};

// Ends the child and everything in its job.
void end_child(Running& child) noexcept {
  if (child.job != nullptr) {
    ::TerminateJobObject(child.job, ENDED_STATUS);
  } else if (child.process != nullptr) {
    ::TerminateProcess(child.process, ENDED_STATUS);
  }
}

// A job that ends every process in it when its last handle closes: the
// child's, so that neither it nor what it starts outlives this program.
HANDLE make_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

void start(const ChildRequest& request, Running& child) {
  child.start = Clock::now();
  child.result.end = ChildEnd::not_started;
  if (request.words.empty()) {
    child.result.failure = "no program";
    return;
  }
  if (request.words.front().find('"') != std::string::npos) {
    child.result.failure = "cannot run it: a program's name cannot hold a double quote on Windows";
    return;
  }
  if (request.cpu && *request.cpu >= AFFINITY_MASK_CPUS) {
    child.result.failure = "cannot pin it to CPU " + decimal(*request.cpu) + ": " +
                           std::string(os_error_text(ERROR_INVALID_PARAMETER).view());
    return;
  }
  // The program's name in plain quotes: the runtime reads the first
  // argument up to the next quote, backslashes and all.
  std::wstring command = L"\"" + wide(request.words.front()) + L"\"";
  for (std::size_t i = 1; i < request.words.size(); ++i) {
    command += L' ';
    command += quoted_argument(wide(request.words[i]));
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input == INVALID_HANDLE_VALUE || !open_pipe(child.output) || !open_pipe(child.error_output)) {
    child.result.failure = "cannot make its pipes: " + last_error_text();
    close_handle(input);
    close_handle(child.output.read);
    close_handle(child.output.write);
    close_handle(child.error_output.read);
    close_handle(child.error_output.write);
    return;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = child.output.write;
  startup.hStdError = child.error_output.write;
  PROCESS_INFORMATION process{};
  // A process group of its own: the console's Ctrl+C reaches this program
  // alone. Suspended, so that it is in its job and pinned before it runs.
  const BOOL created =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process);
  const std::string create_error = created == 0 ? last_error_text() : std::string();
  // The child has its copies (or there is no child): children made after
  // this one must not inherit them.
  close_handle(input);
  close_handle(child.output.write);
  close_handle(child.error_output.write);
  if (created == 0) {
    child.result.failure = "cannot run it: " + create_error;
    close_handle(child.output.read);
    close_handle(child.error_output.read);
    return;
  }
  child.process = process.hProcess;
  child.job = make_job();
  if (child.job != nullptr && ::AssignProcessToJobObject(child.job, child.process) == 0) {
    close_handle(child.job);
  }
  if (request.cpu) {
    const DWORD_PTR mask = static_cast<DWORD_PTR>(1) << *request.cpu;
    if (::SetProcessAffinityMask(child.process, mask) == 0) {
      child.result.failure = "cannot pin it to CPU " + decimal(*request.cpu) + ": " + last_error_text();
      end_child(child);
      ::WaitForSingleObject(child.process, INFINITE);
      ::CloseHandle(process.hThread);
      close_handle(child.process);
      close_handle(child.job);
      close_handle(child.output.read);
      close_handle(child.error_output.read);
      return;
    }
  }
  if (child.job != nullptr) {
    remember(child.job);
  }
  child.output_reading.limit = request.output_limit;
  child.error_reading.limit = request.error_limit;
  child.output_reader = std::thread(read_all, child.output.read, std::ref(child.output_reading));
  child.error_reader = std::thread(read_all, child.error_output.read, std::ref(child.error_reading));
  child.start = Clock::now();
  child.deadline = child.start + std::chrono::nanoseconds(request.time_limit_ns);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  child.result.end = ChildEnd::exited;
}

// Looks at `child` at `now`: notes its end, ends it past its limits.
// Returns whether it is still to be waited for.
bool look_at(Running& child, Clock::time_point now) {
  if (child.process == nullptr || child.ended) {
    return false;
  }
  if (::WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0) {
    child.ended = true;
    DWORD code = 0;
    ::GetExitCodeProcess(child.process, &code);
    child.result.wall_ns = nanoseconds(Clock::now() - child.start);
    if (child.result.end == ChildEnd::exited) {
      child.result.status = static_cast<int>(code);
    }
    // What it started goes with it, so that the pipes reach their end.
    end_child(child);
    return false;
  }
  if (child.result.end == ChildEnd::exited && child.output_reading.over) {
    child.result.end = ChildEnd::output_too_long;
    end_child(child);
  } else if (child.result.end == ChildEnd::exited && now >= child.deadline) {
    child.result.end = ChildEnd::timed_out;
    end_child(child);
  }
  return true;
}

}  // namespace

std::vector<ChildResult> run_children(std::span<const ChildRequest> requests) {
  std::vector<Running> children(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    start(requests[i], children[i]);
  }
  while (true) {
    bool waiting = false;
    const Clock::time_point now = Clock::now();
    for (Running& child : children) {
      waiting = look_at(child, now) || waiting;
    }
    if (!waiting) {
      break;
    }
    ::Sleep(LOOK_INTERVAL_MS);
  }
  std::vector<ChildResult> results;
  results.reserve(children.size());
  for (Running& child : children) {
    if (child.output_reader.joinable()) {
      child.output_reader.join();
    }
    if (child.error_reader.joinable()) {
      child.error_reader.join();
    }
    close_handle(child.output.read);
    close_handle(child.error_output.read);
    if (child.job != nullptr) {
      forget(child.job);
    }
    close_handle(child.job);
    close_handle(child.process);
    // Its reader goes on draining the pipe past the limit, so a child may
    // print more than the limit and end between two looks: its output is
    // cut all the same, and no result.
    if (child.result.end == ChildEnd::exited && child.output_reading.over) {
      child.result.end = ChildEnd::output_too_long;
    }
    child.result.output = std::move(child.output_reading.text);
    child.result.error_output = std::move(child.error_reading.text);
    child.result.error_truncated = child.error_reading.over;
    results.push_back(std::move(child.result));
  }
  return results;
}

std::string start_problem(const std::string& word) {
  if (word.empty()) {
    return "cannot run it: no program";
  }
  if (word.find('"') != std::string::npos) {
    return "cannot run it: a program's name cannot hold a double quote on Windows";
  }
  // Where CreateProcess looks: the name as it is, or with ".exe" after a
  // name of no extension; a name without a folder in this program's
  // folder, the current one, the system's and PATH's folders.
  const std::wstring name = wide(word);
  std::wstring found = name;
  const std::size_t name_start = word.find_last_of("\\/:") + 1;
  const bool in_folder = name_start > 0;
  const bool has_extension = word.find('.', name_start) != std::string::npos;
  if (!in_folder) {
    std::array<wchar_t, MAX_PATH + 1> path{};
    const DWORD length =
        ::SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (length == 0 || length >= path.size()) {
      return "cannot run it: not found in this program's folder, the current one, the system's or PATH's";
    }
    found.assign(path.data(), length);
  } else if (::GetFileAttributesW(found.c_str()) == INVALID_FILE_ATTRIBUTES && !has_extension) {
    found += L".exe";
  }
  const DWORD attributes = ::GetFileAttributesW(found.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return "cannot run it: " + last_error_text();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "cannot run it: it is a folder";
  }
  return "";
}

void kill_running_children() noexcept {
  for (std::atomic<HANDLE>& entry : running) {
    if (HANDLE job = entry.load(); job != nullptr) {
      ::TerminateJobObject(job, ENDED_STATUS);
    }
  }
}

bool keep_off_cpus(std::span<const unsigned> cpus) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) {
    return false;
  }
  for (const unsigned cpu : cpus) {
    if (cpu < AFFINITY_MASK_CPUS) {
      process &= ~(static_cast<DWORD_PTR>(1) << cpu);
    }
  }
  return process != 0 && ::SetProcessAffinityMask(::GetCurrentProcess(), process) != 0;
}

}  // namespace quendrix
