// OutputFile: a file is written whole or not at all. Until the commit the
// target is untouched and the text goes to a temporary beside it; giving up
// (a discard, the destructor) leaves the target as it was and no temporary
// behind. (The interrupt's cleanup: output_file_posix_test.cpp; on Windows
// a file removed while open goes with its last handle, when the process
// ends.)
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "profile/files/output_file.hpp"
#include "scratch_folder.hpp"

namespace quendrix {
namespace {

namespace fs = std::filesystem;
using OutputFileTest = testing::ScratchFolderTest;
using testing::file_text;

void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

TEST_F(OutputFileTest, ANewFileAppearsWholeAtTheCommit) {
  const std::string target = path("plot.svg");
  OutputFile file(target, StandardStreams{});
  ASSERT_TRUE(file.ready()) << file.error();
  EXPECT_EQ(file.error(), "");
  // Only the temporary, in the same folder, until the commit.
  EXPECT_FALSE(fs::exists(target));
  const std::string temporary = fs::path(file.temporary_path()).filename().string();
  EXPECT_EQ(fs::path(file.temporary_path()).parent_path(), fs::path(target).parent_path());
  EXPECT_EQ(listing(), std::set<std::string>{temporary});

  EXPECT_TRUE(file.commit("<svg/>\n"));
  EXPECT_EQ(file_text(target), "<svg/>\n");
  EXPECT_EQ(listing(), std::set<std::string>{"plot.svg"});
  EXPECT_EQ(file.temporary_path(), "");
}

TEST_F(OutputFileTest, AnOldFileStaysAsItWasUntilTheCommitReplacesIt) {
  const std::string target = path("plot.svg");
  write_file(target, "old plot\n");
  OutputFile file(target, StandardStreams{});
  ASSERT_TRUE(file.ready()) << file.error();
  EXPECT_EQ(file_text(target), "old plot\n");
  EXPECT_EQ(listing().size(), 2U);
  EXPECT_TRUE(file.commit("new plot\n"));
  EXPECT_EQ(file_text(target), "new plot\n");
  EXPECT_EQ(listing(), std::set<std::string>{"plot.svg"});
}

TEST_F(OutputFileTest, GivingUpKeepsTheOldFileAndNoTemporary) {
  const std::string target = path("plot.svg");
  for (const bool discard : {true, false}) {
    SCOPED_TRACE(discard ? "discard" : "destructor");
    write_file(target, "old plot\n");
    {
      OutputFile file(target, StandardStreams{});
      ASSERT_TRUE(file.ready()) << file.error();
      if (discard) {
        file.discard();
        EXPECT_EQ(listing(), std::set<std::string>{"plot.svg"});
        EXPECT_FALSE(file.commit("new plot\n"));
      }
    }
    EXPECT_EQ(file_text(target), "old plot\n");
    EXPECT_EQ(listing(), std::set<std::string>{"plot.svg"});
  }
}

TEST_F(OutputFileTest, TwoFilesAtOnceEachGetTheirOwnTemporary) {
  OutputFile first(path("a.svg"), StandardStreams{});
  OutputFile second(path("a.svg"), StandardStreams{});
  ASSERT_TRUE(first.ready() && second.ready());
  EXPECT_NE(first.temporary_path(), second.temporary_path());
  EXPECT_TRUE(first.commit("first\n"));
  EXPECT_TRUE(second.commit("second\n"));
  EXPECT_EQ(file_text(path("a.svg")), "second\n");
  EXPECT_EQ(listing(), std::set<std::string>{"a.svg"});
}

// A temporary's name is the target's, the process's id and a number: one
// that exists (left by a killed run whose process had the same id, as in a
// container) is passed over for the next, and left as it is.
TEST_F(OutputFileTest, ATemporaryNameThatExistsIsPassedOver) {
  const std::string target = path("plot.svg");
  std::string probe;
  {
    OutputFile file(target, StandardStreams{});
    ASSERT_TRUE(file.ready()) << file.error();
    probe = file.temporary_path();
  }
  // ".plot.svg.<process>-<number>.tmp": the next two numbers' names taken.
  const std::size_t dash = probe.rfind('-');
  ASSERT_NE(dash, std::string::npos);
  ASSERT_TRUE(probe.ends_with(".tmp"));
  const std::uint64_t number = std::stoull(probe.substr(dash + 1, probe.size() - dash - 5));
  const std::set<std::string> stale = {
      fs::path(probe.substr(0, dash + 1) + std::to_string(number + 1) + ".tmp").filename().string(),
      fs::path(probe.substr(0, dash + 1) + std::to_string(number + 2) + ".tmp").filename().string()};
  for (const std::string& name : stale) {
    write_file(path(name), "stale\n");
  }
  OutputFile file(target, StandardStreams{});
  ASSERT_TRUE(file.ready()) << file.error();
  EXPECT_EQ(stale.count(fs::path(file.temporary_path()).filename().string()), 0U);
  EXPECT_TRUE(file.commit("<svg/>\n"));
  EXPECT_EQ(file_text(target), "<svg/>\n");
  std::set<std::string> expected = stale;
  expected.insert("plot.svg");
  EXPECT_EQ(listing(), expected);
  for (const std::string& name : stale) {
    EXPECT_EQ(file_text(path(name)), "stale\n");
  }
}

TEST_F(OutputFileTest, RefusesWhatCannotBeWrittenBeforeAnythingIsWritten) {
  fs::create_directory(path("folder"));
  const std::string in_missing_folder = path("no-such-folder") + "/plot.svg";
  struct Refused {
    std::string path;
    std::string error_start;
  };
  const auto cases = std::to_array<Refused>({
      {path("folder"), "cannot open '" + path("folder") + "' for writing: it is a directory"},
      {in_missing_folder, "cannot open '" + in_missing_folder + "' for writing: "},
      // The name as a diagnostic quotes it: on one line.
      {path("missing") + "/two\nlines", "cannot open '" + path("missing") + "/two\\nlines' for writing: "},
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFile file(c.path, StandardStreams{});
    EXPECT_FALSE(file.ready());
    EXPECT_EQ(file.error().substr(0, c.error_start.size()), c.error_start);
    EXPECT_EQ(file.error().find('\n'), std::string::npos);
    EXPECT_FALSE(file.commit("text"));
  }
  EXPECT_EQ(listing(), std::set<std::string>{"folder"});
}

}  // namespace
}  // namespace quendrix
