// A fresh, empty folder for each test that writes files, removed after it,
// and the helpers to look at what was left there. Every folder is the
// process's own: its name ends with a random part that no other process
// (another suite run at the same time) has taken, since the folder is made
// new and a name already there is never reused.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace quendrix::testing {

// Makes a new empty folder in the system's temporary folder whose name
// starts with "quendrix-" and `label`, and returns its path.
inline std::filesystem::path make_scratch_folder(std::string_view label) {
  constexpr int ATTEMPTS = 100;
  constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
  constexpr std::size_t RANDOM_CHARACTERS = 12;
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> digit(0, DIGITS.size() - 1);
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    std::string name = "quendrix-" + std::string(label) + "-";
    for (std::size_t i = 0; i < RANDOM_CHARACTERS; ++i) {
      name += DIGITS[digit(generator)];
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    // False when the name is taken: another name is tried.
    if (std::filesystem::create_directory(folder)) {
      return folder;
    }
  }
  throw std::runtime_error("no new scratch folder could be made for " + std::string(label));
}

// The name of the test that runs now, "Suite-Name", for a scratch folder's
// label (a parameterised test's '/' made a '-').
inline std::string current_test_label() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  std::string label = std::string(test.test_suite_name()) + "-" + test.name();
  for (char& c : label) {
    c = c == '/' ? '-' : c;
  }
  return label;
}

// A folder of this process for files that several tests share: made at
// its first use, removed with everything in it when the process ends.
inline const std::filesystem::path& process_scratch_folder() {
  struct Folder {
    std::filesystem::path path = make_scratch_folder("process");
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&&) = delete;
    Folder& operator=(Folder&&) = delete;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = make_scratch_folder(current_test_label()); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The path of `name` in the folder.
  [[nodiscard]] std::string path(const std::string& name) const { return (folder_ / name).string(); }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  // The names in the folder.
  [[nodiscard]] std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path folder_;
};

// The whole of the file `path`, or nothing if it cannot be read.
inline std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace quendrix::testing
