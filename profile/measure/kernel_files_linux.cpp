// Reading the kernel's small files.
#include <array>
#include <fstream>
#include <ios>

#include "profile/measure/kernel_files.hpp"

namespace quendrix {

std::optional<std::string> read_kernel_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::array<char, KERNEL_FILE_ROOM> buffer{};
  file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // A file shorter than the buffer sets the fail bit too, so only bad() tells of an error here.
  if (file.bad()) {
    return std::nullopt;
  }
  std::string text(buffer.data(), static_cast<std::size_t>(file.gcount()));
  // For text of white space alone, npos + 1 wraps to 0 and everything is erased.
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

}  // namespace quendrix
