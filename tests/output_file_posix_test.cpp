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
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "profile/cli/entry.hpp"
#include "profile/cli/exit_status.hpp"
#include "profile/files/output_file.hpp"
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

// The users a link may belong to: this process's (root, so that it may
// make links of others), and two others, who need no account.
constexpr uid_t ROOT = 0;
constexpr uid_t OTHER = 65534;
constexpr uid_t THIRD = 65533;

// A link in a shared folder (sticky and writable by all, as /tmp) is
// followed only when it belongs to this user or to the folder's owner, as
// the kernel's protected_symlinks has it, whether that setting is on or
// not; elsewhere, and a link to nothing at the name itself, as before.
TEST_F(OutputFilePosixTest, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  if (::geteuid() != ROOT) {
    GTEST_SKIP() << "making a link of another user needs root (lchown): skipped";
  }
  const std::string secret = path("secret");
  const struct {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool dangling;
    bool followed;
  } cases[] = {
      {"another user's link in a shared folder", 01777, ROOT, OTHER, false, false},
      {"another user's link in the shared folder of a third", 01777, THIRD, OTHER, false, false},
      {"this user's own link in a shared folder", 01777, OTHER, ROOT, false, true},
      {"the folder owner's link in a shared folder", 01777, OTHER, OTHER, false, true},
      {"another user's link in a folder that is not sticky", 0777, ROOT, OTHER, false, true},
      {"another user's link in a sticky folder only its owner writes", 01755, ROOT, OTHER, false, true},
      {"another user's link to nothing: replaced, never followed", 01777, ROOT, OTHER, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(secret) << "root's file\n";
    const fs::path shared = folder() / "shared";
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    const std::string link = (shared / "result.json").string();
    const std::string target = c.dangling ? path("nothing") : secret;
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    {
      OutputFile file(link, StandardStreams{});
      EXPECT_EQ(file.ready(), c.followed) << file.error();
      if (!c.followed) {
        std::string expected = "cannot write '" + link + "': the symbolic link '";
        expected += link;
        expected += "' belongs to user " + std::to_string(c.link_owner) + ", and its folder '";
        expected += shared.string();
        expected += "' is one anyone may write to (sticky, owned by user " + std::to_string(c.folder_owner);
        expected +=
            "): a link there is followed only when it belongs to this user (0) or to the folder's owner";
        EXPECT_EQ(file.error(), expected);
      }
      EXPECT_EQ(file.commit("new\n"), c.followed);
    }
    // Written through the link, in place of the link, or not at all.
    EXPECT_EQ(file_text(secret), c.followed && !c.dangling ? "new\n" : "root's file\n");
    EXPECT_EQ(fs::is_symlink(link), !c.dangling || !c.followed);
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(link)), c.dangling && c.followed);
  }
}

// The rule holds for every link on the way: a folder of the path, and what a
// trusted link points to.
TEST_F(OutputFilePosixTest, EveryLinkOnTheWayIsChecked) {
  if (::geteuid() != ROOT) {
    GTEST_SKIP() << "making a link of another user needs root (lchown): skipped";
  }
  const fs::path shared = folder() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_directory(folder() / "private");
  std::ofstream(path("private/x.json")) << "root's file\n";
  // Another user's link to a folder, used as the output's folder.
  const std::string folder_link = (shared / "dir").string();
  ASSERT_EQ(::symlink(path("private").c_str(), folder_link.c_str()), 0);
  ASSERT_EQ(::lchown(folder_link.c_str(), OTHER, OTHER), 0);
  // This user's own link elsewhere, to another user's link in the shared
  // folder.
  const std::string planted = (shared / "planted.json").string();
  ASSERT_EQ(::symlink(path("private/x.json").c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(::symlink(planted.c_str(), path("mine.json").c_str()), 0);
  for (const std::string& target : {folder_link + "/result.json", path("mine.json")}) {
    SCOPED_TRACE(target);
    const OutputFile file(target, StandardStreams{});
    EXPECT_FALSE(file.ready());
    EXPECT_NE(file.error().find("belongs to user 65534"), std::string::npos) << file.error();
  }
  EXPECT_EQ(file_text(path("private/x.json")), "root's file\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "private"), fs::directory_iterator()), 1);
}

// A name that the file system takes, however long: the temporary's name is
// cut to fit beside it.
TEST_F(OutputFilePosixTest, ANameOfTheLongestLengthCanBeWritten) {
  for (const std::size_t length : {240U, 250U, 255U}) {
    SCOPED_TRACE(length);
    const std::string target = path(std::string(length, 'n'));
    OutputFile file(target, StandardStreams{});
    ASSERT_TRUE(file.ready()) << file.error();
    EXPECT_LE(fs::path(file.temporary_path()).filename().string().size(), 255U);
    EXPECT_TRUE(file.commit("whole\n"));
    EXPECT_EQ(file_text(target), "whole\n");
    fs::remove(target);
  }
  EXPECT_TRUE(listing().empty());
}

void raise_runtime_error() { throw std::runtime_error("thrown where nothing may throw"); }
// It throws on purpose, where nothing may: the case under test.
// NOLINTNEXTLINE(bugprone-exception-escape)
void raise_where_nothing_may() noexcept { raise_runtime_error(); }

// The last resort removes the temporaries as an interrupt does: the process
// ends, forked here, with a file made ready and not yet committed.
TEST_F(OutputFilePosixTest, TheLastResortRemovesTheTemporaries) {
  GTEST_FLAG_SET(death_test_style, "fast");
  std::ofstream(path("plot.svg")) << "old plot\n";
  EXPECT_EXIT(
      {
        install_last_resort_handler();
        const OutputFile file(path("plot.svg"), StandardStreams{});
        if (file.ready() && fs::exists(file.temporary_path())) {
          raise_where_nothing_may();
        }
      },
      ::testing::ExitedWithCode(PROFILE_RUN_FAILURE), "unexpected error: thrown where nothing may throw");
  EXPECT_EQ(listing(), std::set<std::string>{"plot.svg"});
  EXPECT_EQ(file_text(path("plot.svg")), "old plot\n");
}

}  // namespace
}  // namespace quendrix
