// Whether two paths name one file, on every platform, and the device names
// of Windows (a pure rule, so tested here too; the refusal itself is in
// output_file_windows_test.cpp).
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "profile/files/file_identity.hpp"
#include "scratch_folder.hpp"

namespace quendrix {
namespace {

using FileIdentityTest = testing::ScratchFolderTest;

TEST_F(FileIdentityTest, OneFileHowEverItIsSpelt) {
  std::filesystem::create_directory(folder() / "of");
  std::ofstream(path("of/there.json")) << "{}\n";
  const std::string there = path("of/there.json");
  const std::string absent = path("of/absent.json");
  const struct {
    const char* name;
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"an existing file, twice", there, there, true},
      {"an existing file, through its folder's parent", there, path("of/../of/there.json"), true},
      {"an existing file, with a dot", there, path("of/./there.json"), true},
      {"two existing files", there, path("of"), false},
      {"a new file, twice", absent, path("of/./absent.json"), true},
      {"a new file, through its folder's parent", absent, path("of/../of/absent.json"), true},
      {"a new file and an existing one", absent, there, false},
      {"two new files", absent, path("of/other.json"), false},
      {"a new file in two folders", absent, path("absent.json"), false},
      // No folder to look at: compared as written.
      {"in a folder that does not exist", path("none/a.json"), path("none/./a.json"), true},
      {"two names in a folder that does not exist", path("none/a.json"), path("none/b.json"), false},
      {"relative names as written", "no-such-folder/x", "./no-such-folder/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_file(c.a, c.b), c.same);
    EXPECT_EQ(same_file(c.b, c.a), c.same);
  }
}

TEST(WindowsDeviceName, TheNamesWindowsKeepsForItsDevices) {
  const struct {
    const char* path;
    const char* device;
  } cases[] = {
      {"aux.json", "AUX"},
      {"AUX", "AUX"},
      {"folder/Aux.tar.gz", "AUX"},
      {"C:\\results\\com1", "COM1"},
      {"COM9.txt", "COM9"},
      {"lpt0", "LPT0"},
      {"com\xC2\xB9.json", "COM\xC2\xB9"},
      {"Con .txt", "CON"},
      {"prn.", "PRN"},
      {"conout$", "CONOUT$"},
      {"nul.json", "NUL"},
      // The null device alone is written in place, as /dev/null is.
      {"NUL", ""},
      {"nul.", ""},
      // Names that only look like one.
      {"com10", ""},
      {"auxiliary.json", ""},
      {"com.json", ""},
      {"my-aux.json", ""},
      {"aux/result.json", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(windows_device_name(c.path), c.device);
  }
}

TEST(WindowsNameKey, DropsTrailingDotsAndSpacesAndCase) {
  EXPECT_EQ(windows_name_key("dir\\Result.Json. ."), "RESULT.JSON");
  EXPECT_EQ(windows_name_key("a.json"), windows_name_key("A.JSON..."));
  EXPECT_NE(windows_name_key("a.json"), windows_name_key("a.jso"));
}

}  // namespace
}  // namespace quendrix
