// Reading the small files in which Linux tells about itself (/proc, /sys):
// the Linux files of the profile's platform code share it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quendrix {

// The most bytes of such a file that are read: a CPU list of a large
// machine fits.
inline constexpr std::size_t KERNEL_FILE_ROOM = 4096;

// The text of the file `path`, at most KERNEL_FILE_ROOM bytes, without the
// white space at its end (the line feed); nothing if it cannot be read.
std::optional<std::string> read_kernel_file(const std::string& path);

}  // namespace quendrix
