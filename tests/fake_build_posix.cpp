// The stand-in build's system calls on POSIX systems (CPUs: Linux's).
#include <cstddef>
#include <string>

#include <sched.h>
#include <unistd.h>

#include "tests/fake_build_platform.hpp"

namespace quendrix::fake {

std::string own_path(const char* argv0) { return argv0; }

std::string affinity_text() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return "unknown";
  }
  std::string text;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      text += text.empty() ? "" : ",";
      text += std::to_string(cpu);
    }
  }
  return text;
}

void unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    CPU_SET(cpu, &set);
  }
  // The system keeps of the set the CPUs this process may have.
  static_cast<void>(::sched_setaffinity(0, sizeof set, &set));
}

void binary_output() {}

int launch(std::span<char*> words) {
  ::execvp(words.front(), words.data());
  return 127;
}

}  // namespace quendrix::fake
