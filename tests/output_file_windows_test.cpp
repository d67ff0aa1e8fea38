// OutputFile on Windows: the file that standard output writes to is refused.
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "profile/files/file_identity.hpp"
#include "profile/files/output_file.hpp"
#include "scratch_folder.hpp"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

TEST(OutputFileWindows, TheFileOfStandardOutputIsRefusedUnlessStandardOutputWasClosed) {
  const fs::path folder = testing::make_scratch_folder(testing::current_test_label());
  const std::string target = (folder / "out.txt").string();
  std::ofstream(target) << "the report\n";

  const HANDLE file = ::CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  StandardStreams closed_output;
  closed_output.output_closed = true;
  {
    OutputFile refused(target, StandardStreams{});
    OutputFile taken(target, closed_output);
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    EXPECT_FALSE(refused.ready());
    EXPECT_EQ(refused.error(), "cannot write '" + target + "': it is the same file as standard output");
    EXPECT_TRUE(taken.ready()) << taken.error();
  }
  ::CloseHandle(file);
  fs::remove_all(folder);
}

using OutputFileWindowsTest = testing::ScratchFolderTest;

// Windows compares names without regard to case and drops trailing dots and
// spaces: these name one file, whether it exists yet or not.
TEST_F(OutputFileWindowsTest, NamesThatDifferInCaseOrTrailingDotsAreOneFile) {
  std::ofstream(path("there.json")) << "{}\n";
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"there.json", "THERE.JSON", true}, {"there.json", "There.json. ", true},
      {"new.json", "NEW.json", true},     {"new.json", "new.json...", true},
      {"new.json", "new.jsn", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " and " << c.b);
    EXPECT_EQ(same_file(path(c.a), path(c.b)), c.same);
  }
}

// A device's name is refused before anything is opened: written in place,
// the text would go to the device and leave no file.
TEST_F(OutputFileWindowsTest, ADeviceNameIsRefused) {
  for (const std::string name : {"aux.json", "COM1", "con.txt", "nul.json"}) {
    SCOPED_TRACE(name);
    const OutputFile file(path(name), StandardStreams{});
    EXPECT_FALSE(file.ready());
    const std::string device = windows_device_name(name);
    EXPECT_EQ(file.error(), "cannot write '" + path(name) + "': " + device +
                                " is the name of a device on Windows, not of a file");
  }
  // The null device is written in place.
  OutputFile null("NUL", StandardStreams{});
  ASSERT_TRUE(null.ready()) << null.error();
  EXPECT_TRUE(null.commit("discarded\n"));
  EXPECT_TRUE(listing().empty());
}

}  // namespace
}  // namespace quendrix
