// The exit statuses of quendrix-profile.
#pragma once

namespace quendrix {

inline constexpr int PROFILE_SUCCESS = 0;
// The command line is wrong, or a file to compare cannot be read or is no
// result: one line on standard error, nothing on standard output.
inline constexpr int PROFILE_USAGE_ERROR = 2;
// The runs' checksums differ although every run starts from the same state.
inline constexpr int PROFILE_CHECKSUM_MISMATCH = 3;
// Standard output or the SVG file could not be written.
inline constexpr int PROFILE_OUTPUT_FAILURE = 4;
// The run could not be done: the CPU could not be pinned, the clock
// reported an error, memory ran out, or the platform's sine could not be
// found.
inline constexpr int PROFILE_RUN_FAILURE = 5;
// With --fail-if-unstable: the profile was written, and it warns of noise.
inline constexpr int PROFILE_UNSTABLE = 6;
// compare with --fail-above: a file is significantly slower than the base
// by more than the percentage, or has too few runs to tell.
inline constexpr int PROFILE_SLOWER = 7;
// The system refused --priority, --mlock or --cpu-dma-latency (no
// permission, a limit): one
// line names the option, the system's message and what to change; nothing
// was run.
inline constexpr int PROFILE_SYSTEM_REFUSED = 8;
// A step was above --break-above: the profile stopped after it, and the
// outputs were written with the steps before it.
inline constexpr int PROFILE_BROKE_ABOVE = 9;

}  // namespace quendrix
