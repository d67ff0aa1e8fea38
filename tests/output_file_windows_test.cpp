// OutputFile on Windows: the file that standard output writes to is refused.
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "profile/output/output_file.hpp"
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

}  // namespace
}  // namespace quendrix
