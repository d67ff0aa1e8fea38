// Whether two paths name one file, and the names Windows keeps for its
// devices: for the outputs of a command, which must each have a file of their
// own, and never the file of an input.
#pragma once

#include <string>
#include <string_view>

namespace quendrix {

// Whether `a` and `b` name one file: the same file where one exists
// (device and inode, on Windows volume and file index: a link to it, another
// spelling, an absolute path), else the same name in the same folder (on
// Windows without regard to case, trailing dots and spaces). Paths whose
// folder cannot be looked at are compared as written ("a" and "./a" are one
// file).
bool same_file(const std::string& a, const std::string& b);

// The device that the last part of `path` names on Windows, in upper case,
// or "" when it names none: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9
// (the digits ¹, ² and ³ too), CONIN$ and CONOUT$, in any case, with any
// extension and with trailing dots and spaces ("aux.json", "com1", "Con
// .txt"). NUL alone (or "nul."), the null device as /dev/null is
// elsewhere, is not counted.
std::string windows_device_name(std::string_view path);

// The last part of `path` as Windows compares names: without trailing dots
// and spaces, the ASCII letters in upper case.
std::string windows_name_key(std::string_view path);

}  // namespace quendrix
