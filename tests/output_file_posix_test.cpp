// OutputFile on POSIX systems: what a replacement keeps of the old file, a
// file the user may not write, a replacement that fails at the last step,
// and targets that are not regular files.
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

TEST_F(OutputFilePosixTest, AReplacementKeepsTheOldFilesPermissionsAndANewFileHasTheUsualOnes) {
  const struct {
    const char* name = nullptr;
    std::optional<mode_t> old_mode;
    mode_t umask = 0;
    mode_t mode = 0;
  } cases[] = {
      {"an old file open to the group", 0751, 022, 0751},
      {"an old file of the owner's alone", 0600, 022, 0600},
      {"a new file", std::nullopt, 022, 0644},
      {"a new file under a strict umask", std::nullopt, 077, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = path("result.json");
    std::filesystem::remove(target);
    if (c.old_mode) {
      std::ofstream(target) << "old\n";
      ASSERT_EQ(::chmod(target.c_str(), *c.old_mode), 0);
    }
    const mode_t saved = ::umask(c.umask);
    OutputFile file(target, StandardStreams{});
    const bool committed = file.ready() && file.commit("new\n");
    ::umask(saved);
    ASSERT_TRUE(committed) << file.error();
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(file_text(target), "new\n");
  }
}

// A symbolic link is followed: the file it points to is replaced, and the
// link stays a link.
TEST_F(OutputFilePosixTest, ALinkIsFollowedAndStaysALink) {
  const std::string real = path("real.json");
  const std::string link = path("link.json");
  std::ofstream(real) << "old\n";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  OutputFile file(link, StandardStreams{});
  ASSERT_TRUE(file.ready()) << file.error();
  EXPECT_EQ(std::filesystem::path(file.temporary_path()).parent_path(),
            std::filesystem::path(real).parent_path());
  ASSERT_TRUE(file.commit("new\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), real);
  EXPECT_EQ(file_text(real), "new\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"link.json", "real.json"}));
}

// A rename that fails (here: the target became a folder after it was made
// ready) is a failure, told, and the temporary is gone.
TEST_F(OutputFilePosixTest, ARenameThatFailsIsAFailureAndLeavesNoTemporary) {
  const std::string target = path("plot.svg");
  OutputFile file(target, StandardStreams{});
  ASSERT_TRUE(file.ready()) << file.error();
  std::filesystem::create_directory(target);
  std::ofstream(target + "/inside") << "kept\n";
  EXPECT_FALSE(file.commit("<svg/>\n"));
  EXPECT_EQ(file.error(), "failed writing '" + target + "': " + std::string(os_error_text(EISDIR).view()));
  EXPECT_EQ(listing(), std::set<std::string>{"plot.svg"});
  EXPECT_EQ(file_text(target + "/inside"), "kept\n");
}

// Runs `body` in a child process as an unprivileged user (nobody, when the
// suite runs as root) and returns what it wrote to `report`; a failure to
// drop the privileges is reported the same way.
std::string as_unprivileged_user(const std::function<std::string()>& body) {
  std::array<int, 2> channel{};
  if (::pipe(channel.data()) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
          ::setuid(nobody->pw_uid) != 0) {
        report = "cannot become nobody";
      }
    }
    if (report.empty()) {
      report = body();
    }
    static_cast<void>(::write(channel[1], report.data(), report.size()));
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  std::array<char, 256> buffer{};
  for (ssize_t got = 0; (got = ::read(channel[0], buffer.data(), buffer.size())) > 0;) {
    report.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "the child failed: " + report;
}

// A file the user may not write is refused before any run, and stays as it
// was, although its folder, the user's own, would let a replacement be
// renamed over it. (Root may write any file: when the suite runs as root,
// the folder is given to nobody and the case runs as nobody.)
TEST_F(OutputFilePosixTest, AFileTheUserMayNotWriteIsRefusedAndKept) {
  const std::string target = path("result.json");
  std::ofstream(target) << "the old result\n";
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const std::string folder = path("");
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  const std::string outcome = as_unprivileged_user([&target, &folder] {
    // The folder's parents may be closed to the user.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      return std::string("unreachable");
    }
    OutputFile file(target, StandardStreams{});
    return file.ready() ? std::string("ready") : file.error();
  });
  if (outcome == "unreachable") {
    GTEST_SKIP() << "the unprivileged user cannot write in " << folder;
  }
  EXPECT_EQ(outcome,
            "cannot open '" + target + "' for writing: " + std::string(os_error_text(EACCES).view()));
  EXPECT_EQ(file_text(target), "the old result\n");
  EXPECT_EQ(listing(), std::set<std::string>{"result.json"});
}

}  // namespace
}  // namespace quendrix
