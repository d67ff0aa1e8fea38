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

#include "profile/output/output_file.hpp"
#include "report/os_error.hpp"
#include "scratch_folder.hpp"

namespace quendrix {
namespace {

namespace fs = std::filesystem;
using OutputFilePosixTest = testing::ScratchFolderTest;
using testing::file_text;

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
