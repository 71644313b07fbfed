#include "Ostvar/saves/desktop_trash.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/app/saves/library_fixtures.hpp"

namespace desktop_trash_test {

namespace {

using namespace ostvar::saves;
using library_test::Folder;
using library_test::put;
using library_test::text_of;

std::string fixed() { return "2026-01-02T03:04:05"; }

TEST(DesktopTrash, InfoFilesRecordTheOriginalPathPercentEncoded) {
  struct Case {
    std::string path;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"/home/ana/Partidas/posicao-1.ovs", "/home/ana/Partidas/posicao-1.ovs"},
      {"/home/ana/Meus jogos/100%.ovs", "/home/ana/Meus%20jogos/100%25.ovs"},
      {"/home/jo\xC3\xA3o/a#b?c.ovs", "/home/jo%C3%A3o/a%23b%3Fc.ovs"},
      {"/x/line\nbreak", "/x/line%0Abreak"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trash_info(c.path, fixed()), "[Trash Info]\nPath=" + c.encoded + "\nDeletionDate=" + fixed() + "\n");
}

TEST(DesktopTrash, TheUsersTrashFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(DesktopTrash::default_root(), "/data/home/Trash");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the specification of the folders says
  EXPECT_NE(DesktopTrash::default_root(), "relative/Trash");
  if (saved != nullptr)
    ::setenv("XDG_DATA_HOME", before.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(DesktopTrash, AMissingItemIsRefusedWithoutAnInfoFile) {
  Folder f;
  const DesktopTrash trash(f / "Trash", fixed);
  const auto moved = trash.move(f / "absent.ovs");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "o arquivo ou a pasta não existe");
  EXPECT_TRUE(f.names("Trash/info").empty());
}

// A new account's data home does not exist yet: it is made, with the
// Trash's folders, each private to the user, and the item moves in.
TEST(DesktopTrash, AMissingDataHomeIsMadePrivateWithTheTrash) {
  Folder f;
  put(f / "posicao-1.ovs", "game");
  const auto moved = DesktopTrash(f / "home/.local/share/Trash", fixed).move(f / "posicao-1.ovs");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, f / "home/.local/share/Trash/files/posicao-1.ovs");
  EXPECT_EQ(text_of(*moved), "game");
  for (const char* folder : {"home", "home/.local", "home/.local/share", "home/.local/share/Trash",
                             "home/.local/share/Trash/files", "home/.local/share/Trash/info"}) {
    struct stat st {};
    ASSERT_EQ(::stat((f / folder).c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

// A Trash that cannot be made (a file stands where the data home would be):
// the move names the file that is no folder, and the item stays where it was.
TEST(DesktopTrash, ATrashThatCannotBeMadeIsNamedAndTheItemStays) {
  Folder f;
  put(f / "home", "not a folder");
  put(f / "posicao-1.ovs", "game");
  const auto moved = DesktopTrash(f / "home/share/Trash", fixed).move(f / "posicao-1.ovs");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(),
            f / "home" + " não é uma pasta, e a Lixeira " + f / "home/share/Trash" + " não pode ficar dentro dele");
  EXPECT_EQ(text_of(f / "posicao-1.ovs"), "game");
}

// The Trash on another file system: the rename fails, nothing is copied, and
// the info file that claimed the name is gone again.
TEST(DesktopTrash, AFailedRenameRemovesTheInfoFileAndLeavesTheItem) {
  Folder f;
  std::string pattern = "/dev/shm/ostvar-trash-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
  struct stat here {
  }, there{};
  ::stat(f.path().c_str(), &here);
  ::stat(pattern.c_str(), &there);
  if (here.st_dev == there.st_dev) {
    std::filesystem::remove_all(pattern);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  std::filesystem::create_directories(f / "Trash/info");
  std::filesystem::create_directory_symlink(pattern, f / "Trash/files");
  put(f / "posicao-1.ovs", "game");
  const auto moved = DesktopTrash(f / "Trash", fixed).move(f / "posicao-1.ovs");
  std::filesystem::remove_all(pattern);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "os dois nomes estão em discos diferentes");
  EXPECT_EQ(text_of(f / "posicao-1.ovs"), "game");
  EXPECT_TRUE(f.names("Trash/info").empty());
}

TEST(DesktopTrash, NamesTakenInFilesOrInfoAreSkipped) {
  Folder f;
  const DesktopTrash trash(f / "Trash", fixed);
  put(f / "Trash/files/a.ovs", "older");         // in files without an info file
  put(f / "Trash/info/a.2.ovs.trashinfo", "x");  // an info file without its item
  put(f / "a.ovs", "new");
  const auto moved = trash.move(f / "a.ovs");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, f / "Trash/files/a.3.ovs");
  EXPECT_EQ(text_of(f / "Trash/files/a.ovs"), "older");
  EXPECT_EQ(text_of(f / "Trash/info/a.2.ovs.trashinfo"), "x");
  EXPECT_EQ(text_of(*moved), "new");
  EXPECT_EQ(text_of(f / "Trash/info/a.3.ovs.trashinfo"),
            "[Trash Info]\nPath=" + f.path() + "/a.ovs\nDeletionDate=2026-01-02T03:04:05\n");
}

}  // namespace

}  // namespace desktop_trash_test
