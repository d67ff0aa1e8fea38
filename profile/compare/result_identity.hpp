// What a result is, apart from the name of its file: where and when it ran,
// and its figures bit for bit. Two files of one identity hold one result (a
// copy, a link, the same file given again), which a comparison must not
// count twice and the history keeps once.
#pragma once

#include <string>

#include "profile/results/result_file.hpp"
#include "profile/rounds/rounds.hpp"

namespace quendrix {

// A profile's: its start, its host, and each run's mean and checksum.
std::string content_identity(const ResultFile& file);

// ab's rounds': their start, their host, and every run's program and figure.
std::string content_identity(const RoundsRecord& record);

}  // namespace quendrix
