// A build tool: writes a manual page's or the completion script's source
// from its template, with the parts that the tables of quendrix-profile
// give (packaging/reference.hpp).
// Usage: quendrix-fill-reference TEMPLATE OUTPUT
// OUTPUT, a regular file or none yet, is replaced whole, or left as it was
// when anything fails.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "packaging/reference.hpp"
#include "profile/measure/provenance.hpp"

namespace {

int fail(std::string_view message) {
  std::cerr << "quendrix-fill-reference: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() != 3) {
    return fail("usage: quendrix-fill-reference TEMPLATE OUTPUT");
  }
  const std::filesystem::path source(arguments[1]);
  const std::filesystem::path output(arguments[2]);
  try {
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      return fail("cannot read " + source.string());
    }
    const quendrix::FilledTemplate filled =
        quendrix::fill_template(text.str(), quendrix::command_helps(), quendrix::build_info().version);
    if (!filled.error.empty()) {
      return fail(source.string() + ": " + filled.error);
    }
    // Only a regular file is replaced: a device or a folder is no page.
    const std::filesystem::file_status status = std::filesystem::status(output);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      return fail(output.string() + " is not a regular file");
    }
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << filled.text;
    out.close();
    std::error_code renamed;
    if (out) {
      std::filesystem::rename(temporary, output, renamed);
    }
    if (!out || renamed) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return fail("cannot write " + output.string() + (renamed ? ": " + renamed.message() : ""));
    }
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  return 0;
}
