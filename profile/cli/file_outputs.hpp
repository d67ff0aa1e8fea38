// The files a command writes beside standard output, each written whole or
// left as it was (files/output_file.hpp): made ready before the work, so
// that a name that cannot be written fails at once, and committed after it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/cli/commands.hpp"
#include "profile/files/file_identity.hpp"
#include "profile/files/output_file.hpp"
#include "profile/output/formats.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {

// A file of a command: the option that asked for it (for the messages), its
// name, what goes into it, and the file itself.
template <typename Document>
struct FileOutput {
  std::string option;
  std::string path;
  std::string (*write)(const Document& document);
  std::unique_ptr<OutputFile> file;
  // Made with the file: the start of its diagnostics, and the whole line
  // of a document that memory was short for, so that telling a failure at
  // the end needs no memory.
  std::string failure_start{};
  std::string out_of_memory_line{};
  // Written into its temporary, to be put in place with the others; and
  // its rename failed.
  bool written = false;
  bool misplaced = false;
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

// Whether no file of `outputs` is one of `inputs` (files/file_identity.hpp:
// another spelling, a link to it), which the output would replace; false
// after the first that is, which it reports, an input being `what` ("a file
// to compare").
template <typename Document>
bool outputs_apart_from_inputs(const std::vector<FileOutput<Document>>& outputs,
                               const std::vector<std::string>& inputs, const ProgramEnvironment& environment,
                               std::string_view what = "a file to compare") {
  for (const FileOutput<Document>& output : outputs) {
    for (const std::string& input : inputs) {
      if (same_file(output.path, input)) {
        diagnose_line(environment, output.option + ": " + quoted(output.path) + " is " + std::string(what) +
                                       " too; the output needs a file of its own");
        return false;
      }
    }
  }
  return true;
}

// Makes every file of `outputs` ready, so that an old file of that name
// stays as it is until the new one is complete. False after the first that
// cannot be, which it reports; the others' temporaries go with `outputs`.
template <typename Document>
bool prepare_files(std::vector<FileOutput<Document>>& outputs, const ProgramEnvironment& environment) {
  for (FileOutput<Document>& output : outputs) {
    output.file = std::make_unique<OutputFile>(output.path, environment.streams);
    output.failure_start = "quendrix-profile: " + output.option + ": ";
    output.out_of_memory_line =
        output.failure_start + "cannot write " + quoted(output.path) + ": out of memory\n";
    if (!output.file->ready()) {
      diagnose_line(environment, output.option + ": " + output.file->error());
      return false;
    }
  }
  return true;
}

// Writes every file of `outputs` whole from `document` into its temporary,
// then puts them all in place together, with interrupts held for the
// renames (output_file.hpp): an interrupt that ends the program meanwhile
// leaves every old file or every new one. False if any failed (each
// failure is reported, and its old file is kept; the others are still put
// in place). A document that memory is short for fails alone: its
// temporary is removed, the line says so. No failure needs memory to be
// told.
template <typename Document>
bool commit_files(std::vector<FileOutput<Document>>& outputs, const Document& document,
                  const ProgramEnvironment& environment) {
  bool all = true;
  const auto report = [&](const FileOutput<Document>& output) {
    environment.diagnose(output.failure_start);
    environment.diagnose(output.file->error());
    environment.diagnose("\n");
    all = false;
  };
  for (FileOutput<Document>& output : outputs) {
    try {
      output.written = output.file->write(output.write(document));
    } catch (const std::bad_alloc&) {
      output.file->discard();
      environment.diagnose(output.out_of_memory_line);
      all = false;
      continue;
    }
    if (!output.written) {
      report(output);
    }
  }
  // The renames alone are held: microseconds. A rename that fails is told
  // after them.
  {
    const InterruptsHeld held;
    for (FileOutput<Document>& output : outputs) {
      output.misplaced = output.written && !output.file->place();
    }
  }
  for (FileOutput<Document>& output : outputs) {
    if (output.misplaced) {
      report(output);
    }
  }
  return all;
}

}  // namespace quendrix
