// OutputFile on POSIX systems: what a replacement keeps of the old file, and
// targets that are not regular files.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "profile/output_file.hpp"
#include "report/run_failure.hpp"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

class OutputFilePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = fs::temp_directory_path() / ("quendrix-output-file-posix-test-" + name);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  [[nodiscard]] std::string path(const std::string& name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(OutputFilePosixTest, TheReplacementGoesWhereALinkPointsAndKeepsThePermissions) {
  const std::string real = path("run-42.svg");
  const std::string link = path("latest.svg");
  std::ofstream(real) << "old plot\n";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink(real, link);

  OutputFile file(link, StandardStreams{});
  ASSERT_TRUE(file.ready()) << file.error();
  ASSERT_TRUE(file.commit("new plot\n")) << file.error();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(file_text(real), "new plot\n");
  struct stat status {};
  ASSERT_EQ(::stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777U, 0640U);
}

TEST_F(OutputFilePosixTest, TheInterruptsCleanupRemovesEveryTemporaryAndKeepsTheOldFiles) {
  std::ofstream(path("a.svg")) << "old a\n";
  OutputFile first(path("a.svg"), StandardStreams{});
  OutputFile second(path("b.svg"), StandardStreams{});
  ASSERT_TRUE(first.ready() && second.ready());
  // What the handler of SIGINT, SIGTERM and SIGHUP does before the process
  // ends by the signal.
  remove_temporary_files();
  EXPECT_FALSE(fs::exists(first.temporary_path()));
  EXPECT_FALSE(fs::exists(second.temporary_path()));
  EXPECT_EQ(file_text(path("a.svg")), "old a\n");
  EXPECT_FALSE(fs::exists(path("b.svg")));
}

TEST_F(OutputFilePosixTest, AFifoWithoutReaderFailsAtOnceInsteadOfWaiting) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  OutputFile file(fifo, StandardStreams{});
  EXPECT_FALSE(file.ready());
  EXPECT_EQ(file.error(),
            "cannot open '" + fifo + "' for writing: " + std::string(os_error_text(ENXIO).view()));
}

TEST_F(OutputFilePosixTest, TheFileOfStandardOutputIsRefusedUnlessStandardOutputWasClosed) {
  const std::string target = path("out.txt");
  std::ofstream(target) << "the report\n";
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is variadic in C
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(descriptor, 0);
    ::dup2(descriptor, STDOUT_FILENO);
    ::close(descriptor);
  }
  StandardStreams closed_output;
  closed_output.output_closed = true;
  OutputFile refused(target, StandardStreams{});
  OutputFile taken(target, closed_output);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  EXPECT_FALSE(refused.ready());
  EXPECT_EQ(refused.error(), "cannot write '" + target + "': it is the same file as standard output");
  // Closed at the start: descriptor 1 holds the null device, not this file.
  EXPECT_TRUE(taken.ready()) << taken.error();
}

}  // namespace
}  // namespace quendrix
