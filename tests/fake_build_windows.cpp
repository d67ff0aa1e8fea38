// The stand-in build's system calls on Windows.
#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tests/fake_build_platform.hpp"

namespace quendrix::fake {

std::string own_path(const char* argv0) {
  std::array<char, MAX_PATH> name{};
  const DWORD size = ::GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
  return size > 0 && size < name.size() ? std::string(name.data(), size) : std::string(argv0);
}

std::string affinity_text() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) {
    return "unknown";
  }
  std::string text;
  for (unsigned cpu = 0; cpu < std::numeric_limits<DWORD_PTR>::digits; ++cpu) {
    if ((process >> cpu & 1U) != 0) {
      text += text.empty() ? "" : ",";
      text += std::to_string(cpu);
    }
  }
  return text;
}

void unpin() {}

void binary_output() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

int launch(std::span<char*> words) {
  // Quoted simply: the tests' words hold no quotes.
  std::string command;
  for (char* word : words) {
    command += command.empty() ? "\"" : " \"";
    command += word;
    command += '"';
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
    return 127;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace quendrix::fake
