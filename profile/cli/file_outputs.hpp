// The files a command writes beside standard output, each written whole or
// left as it was (output/output_file.hpp): made ready before the work, so
// that a name that cannot be written fails at once, and committed after it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/output/formats.hpp"
#include "profile/output/output_file.hpp"

namespace quendrix {

// A file of a command: the option that asked for it (for the messages), its
// name, what goes into it, and the file itself.
template <typename Document>
struct FileOutput {
  std::string option;
  std::string path;
  std::string (*write)(const Document& document);
  std::unique_ptr<OutputFile> file;
};

// The files of a command: one for each --NAME FILE of its formats that was
// given (`paths`, in the order of `formats`), each named in the messages by
// `option_prefix` and its option ("compare: --svg").
template <typename Document, std::size_t N>
std::vector<FileOutput<Document>> file_outputs(const std::array<OutputFormat<Document>, N>& formats,
                                               const std::array<std::optional<std::string>, N>& paths,
                                               std::string_view option_prefix) {
  std::vector<FileOutput<Document>> outputs;
  for (std::size_t i = 0; i < N; ++i) {
    if (paths.at(i)) {
      outputs.push_back({std::string(option_prefix) + "--" + std::string(formats.at(i).name), *paths.at(i),
                         formats.at(i).write, nullptr});
    }
  }
  return outputs;
}

// Makes every file of `outputs` ready, so that an old file of that name
// stays as it is until the new one is complete. False after the first that
// cannot be, which it reports; the others' temporaries go with `outputs`.
template <typename Document>
bool prepare_files(std::vector<FileOutput<Document>>& outputs, const ProgramEnvironment& environment) {
  for (FileOutput<Document>& output : outputs) {
    output.file = std::make_unique<OutputFile>(output.path, environment.streams);
    if (!output.file->ready()) {
      diagnose_line(environment, output.option + ": " + output.file->error());
      return false;
    }
  }
  return true;
}

// Writes every file of `outputs` whole from `document` and puts it in place;
// false if any failed (each failure is reported, and its old file is kept).
template <typename Document>
bool commit_files(std::vector<FileOutput<Document>>& outputs, const Document& document,
                  const ProgramEnvironment& environment) {
  bool all = true;
  for (FileOutput<Document>& output : outputs) {
    if (!output.file->commit(output.write(document))) {
      diagnose_line(environment, output.option + ": " + output.file->error());
      all = false;
    }
  }
  return all;
}

}  // namespace quendrix
