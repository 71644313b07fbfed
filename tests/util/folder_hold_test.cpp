// Holding a folder: the hold is on the folder a name leads to, so holds taken
// through a link and on the folder itself exclude each other.
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace folder_hold_test {

namespace {

namespace fs = std::filesystem;
using ov_common::file_io::FolderHold;
using ov_test::TempDir;

// A folder "R", a link "L" to it and a link "LL" to the link.
struct LinkedFolder {
  TempDir dir;
  std::string folder = dir / "R";
  std::string link = dir / "L";
  std::string link_to_link = dir / "LL";
  LinkedFolder() {
    fs::create_directory(folder);
    fs::create_directory_symlink("R", link);
    fs::create_symlink("L", link_to_link);
  }
};

// Whether another process can take the folder's lock at once, as another
// program sharing the folder would.
bool another_process_may_hold(const std::string& folder) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const auto held = FolderHold::take(folder, FolderHold::Wait::no);
    ::_exit(held ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderHold, AHoldThroughALinkAndAHoldOnItsFolderExcludeEachOther) {
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"R", "L"}, {"L", "R"}, {"L", "L"}, {"R", "R"}, {"LL", "R"}, {"R", "LL"}, {"L", "LL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    LinkedFolder f;
    int error = 0;
    auto first = FolderHold::take(f.dir / c.first, FolderHold::Wait::no, &error);
    ASSERT_TRUE(first.has_value()) << std::strerror(error);
    // Another hold in this process, and one of another process, both by the
    // second name, give up while the first is held.
    auto second = FolderHold::take(f.dir / c.second, FolderHold::Wait::no, &error);
    EXPECT_FALSE(second.has_value());
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_FALSE(another_process_may_hold(f.dir / c.second));
    // Let go, the folder is held by the second name.
    first.reset();
    second = FolderHold::take(f.dir / c.second, FolderHold::Wait::no, &error);
    EXPECT_TRUE(second.has_value()) << std::strerror(error);
    EXPECT_FALSE(another_process_may_hold(f.dir / c.first));
  }
}

TEST(FolderHold, ANameThatLeadsToNoFolderIsNotHeld) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  fs::create_symlink("file", dir / "link-to-file");
  fs::create_symlink("missing", dir / "dangling");
  fs::create_symlink("loop", dir / "loop");
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"file", ENOTDIR}, {"link-to-file", ENOTDIR}, {"dangling", ENOENT}, {"missing", ENOENT}, {"loop", ELOOP},
  };
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_FALSE(FolderHold::take(dir / c.name, FolderHold::Wait::no, &error).has_value()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace folder_hold_test
