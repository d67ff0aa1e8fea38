// What the stand-in build needs of the system: its own file's name, the CPUs
// it may run on, and another program run in its place. One file per
// platform implements it (fake_build_posix.cpp, fake_build_windows.cpp).
#pragma once

#include <span>
#include <string>

namespace quendrix::fake {

// The file of this program: `argv0` where the system does not tell.
std::string own_path(const char* argv0);

// The CPUs this process may run on, as a list: "3", "0,1,2".
std::string affinity_text();

// Lets this process run on every CPU it may, as a pin lost does (nothing
// where the system's pins are not read back).
void unpin();

// Standard output and error written as bytes: no line feed becomes CR LF.
void binary_output();

// Runs `words` (a program and its arguments) in this program's place, with
// its streams, and returns its exit status; or 127 when it cannot run.
int launch(std::span<char*> words);

}  // namespace quendrix::fake
