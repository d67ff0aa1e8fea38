// The JSON of ab's rounds read back (output/rounds_writers.cpp writes it):
// every round's figures, each program's provenance and the plan, so that
// compare can judge them again, with another threshold or gate.
#pragma once

#include <string_view>

#include "profile/rounds/rounds.hpp"

namespace quendrix {

inline constexpr std::string_view ROUNDS_SCHEMA = "quendrix-profile-ab/1";

// The record of the rounds in `text`, an ab document; raises ResultError
// (results/result_file.hpp) with one line that says what is wrong: not
// JSON, not this schema, a field missing or of the wrong kind, a program or
// round that is not there, a latency that is not above 0.
RoundsRecord parse_rounds(std::string_view text);

}  // namespace quendrix
