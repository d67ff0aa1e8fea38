// Whether two paths name one file, and the device names of Windows.
#include "profile/files/file_identity.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "profile/files/output_file_platform.hpp"

namespace quendrix {
namespace {

namespace platform = output_file_platform;

// The part of `path` after its last folder separator, on every platform's
// rules (a Windows name never holds '\' or ':').
std::string_view last_part(std::string_view path) {
  const std::size_t start = path.find_last_of("/\\:");
  return start == std::string_view::npos ? path : path.substr(start + 1);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  const platform::FileKey first = platform::file_key(a);
  const platform::FileKey second = platform::file_key(b);
  using Kind = platform::FileKey::Kind;
  if (first.kind != Kind::unknown && second.kind != Kind::unknown) {
    return first.kind == second.kind && first.device == second.device && first.index == second.index &&
           first.name == second.name;
  }
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::string windows_name_key(std::string_view path) {
  std::string_view name = last_part(path);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    name.remove_suffix(1);
  }
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), upper);
  return key;
}

std::string windows_device_name(std::string_view path) {
  std::string stem = windows_name_key(path);
  // The device is the part before the first dot, trailing spaces dropped.
  const std::size_t dot = stem.find('.');
  const bool extension = dot != std::string::npos;
  stem = stem.substr(0, dot);
  while (!stem.empty() && stem.back() == ' ') {
    stem.pop_back();
  }
  if (stem == "NUL") {
    return extension ? stem : "";  // "nul.json" is the null device too, not a file
  }
  constexpr std::array<std::string_view, 5> PLAIN = {"CON", "PRN", "AUX", "CONIN$", "CONOUT$"};
  if (std::find(PLAIN.begin(), PLAIN.end(), stem) != PLAIN.end()) {
    return stem;
  }
  if (stem.size() < 4 || (!stem.starts_with("COM") && !stem.starts_with("LPT"))) {
    return "";
  }
  const std::string_view digit = std::string_view(stem).substr(3);
  // A digit, or a superscript one, in UTF-8 or in the ANSI code page 1252.
  constexpr std::array<std::string_view, 6> SUPERSCRIPTS = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3",
                                                            "\xB9",     "\xB2",     "\xB3"};
  const bool device = (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
                      std::find(SUPERSCRIPTS.begin(), SUPERSCRIPTS.end(), digit) != SUPERSCRIPTS.end();
  return device ? stem : "";
}

}  // namespace quendrix
