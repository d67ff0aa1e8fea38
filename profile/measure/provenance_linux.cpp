// What Linux tells about itself for a result's provenance: /proc and /sys,
// uname and getloadavg.
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/utsname.h>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "profile/measure/kernel_files.hpp"
#include "profile/measure/provenance.hpp"
#include "report/number_format.hpp"

namespace quendrix {
namespace {

// Gathers the system's description of itself into one SystemFacts, which system_facts fills source
// by source. The file readers put a root before each path, while the load average, uname and the C
// library's version come from the running system whatever the root. A source that cannot be read
// costs only its own fact: the file searches then give an empty string, the SMT and load helpers
// "not reported".
constexpr std::string_view SPACE = " \t\r\n";

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) {
    return "";
  }
  return std::string(text.substr(first, text.find_last_not_of(SPACE) - first + 1));
}

// The value after the first "`key`<blanks>:" line of /proc/cpuinfo.
std::string cpuinfo_value(const std::string& root, std::string_view key) {
  std::ifstream file(root + "/proc/cpuinfo");
  for (std::string line; std::getline(file, line);) {
    const std::size_t colon = line.find(':');
    // The whole name before the first colon has to match, so a search for "model name" passes over
    // the "model" line. The value may hold colons of its own.
    if (colon != std::string::npos && trimmed(std::string_view(line).substr(0, colon)) == key) {
      return trimmed(std::string_view(line).substr(colon + 1));
    }
  }
  return "";
}

// PRETTY_NAME of /etc/os-release, its quotes removed.
std::string os_release_name(const std::string& root) {
  std::ifstream file(root + "/etc/os-release");
  constexpr std::string_view KEY = "PRETTY_NAME=";
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(KEY)) {
      std::string value = trimmed(std::string_view(line).substr(KEY.size()));
      // Two characters are the least that make a pair: a lone quote is its own front and back, and
      // its size less 2 would wrap. A quoted value of 7 characters keeps the 5 from index 1.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return "";
}

std::string smt_state(const std::string& root) {
  const std::string active = read_kernel_file(root + "/sys/devices/system/cpu/smt/active").value_or("");
  if (active == "1") {
    return "on";
  }
  // Looked at before active is compared with "0", so that a machine without SMT is not reported as
  // one that has it switched off.
  const std::string control = read_kernel_file(root + "/sys/devices/system/cpu/smt/control").value_or("");
  if (control == "notsupported" || control == "notimplemented") {
    return "not supported";
  }
  if (active == "0") {
    return "off";
  }
  return "not reported";
}

std::string load_average() {
  std::array<double, 3> loads{};
  if (::getloadavg(loads.data(), static_cast<int>(loads.size())) != static_cast<int>(loads.size())) {
    return "not reported";
  }
  std::string text;
  for (const double load : loads) {
    text += text.empty() ? "" : " ";
    text += format_fixed(load, 2).view();
  }
  return text;
}

}  // namespace

SystemFacts system_facts(const std::string& root) {
  SystemFacts facts;
#if defined(__GLIBC__)
  facts.c_library = std::string("glibc ") + ::gnu_get_libc_version();
#endif
  facts.cpu_model = cpuinfo_value(root, "model name");
  facts.smt = smt_state(root);
  facts.load_average = load_average();
  facts.os = os_release_name(root);
  struct utsname names {};
  if (::uname(&names) == 0) {
    // The fields are NUL-terminated arrays of the structure.
    const std::string system = static_cast<const char*>(names.sysname);
    // The system name stands in only when os-release gave none, so os has to be filled before
    // this.
    if (facts.os.empty()) {
      facts.os = system;
    }
    facts.kernel = system + " " + static_cast<const char*>(names.release);
    facts.host = static_cast<const char*>(names.nodename);
  }
  return facts;
}

}  // namespace quendrix
