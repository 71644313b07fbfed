#include "common/file_io.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace file_io_test {

namespace {

namespace fs = std::filesystem;
using ov_common::file_io::ReadOutcome;
using ov_core::Bytes;
using ov_core::u64;
using ov_test::TempDir;
using Status = ReadOutcome::Status;

constexpr u64 kGiB = u64{1} << 30;

Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Reading ---------------------------------------------------------------------------

TEST(FileIo, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir dir;
  dir.put("small", Bytes{1, 2, 3});
  const std::string pipe = dir.fifo("pipe");
  const std::string huge = dir.sparse("huge", 100 * kGiB);
  fs::create_directory_symlink(dir / "loop", dir / "loop");
  fs::create_directory(dir / "folder");

  struct Case {
    std::string path;
    u64 limit;
    Status status;
    int error;              // System
    std::string_view what;  // NotRegular
    u64 size;               // TooLarge
  };
  const std::vector<Case> cases = {
      {dir / "small", 3, Status::Read, 0, {}, 0},
      {dir / "small", 2, Status::TooLarge, 0, {}, 3},
      {pipe, 1024, Status::NotRegular, 0, "a named pipe", 0},  // returns at once: no writer is waited for
      {dir / "folder", 1024, Status::NotRegular, 0, "a folder", 0},
      {"/dev/null", 1024, Status::NotRegular, 0, "a device", 0},
      {huge, kGiB, Status::TooLarge, 0, {}, 100 * kGiB},  // refused from its size, not read
      {dir / "loop/file", 1024, Status::System, ELOOP, {}, 0},
      {dir / "missing", 1024, Status::System, ENOENT, {}, 0},
  };
  for (const Case& c : cases) {
    const ReadOutcome r = ov_common::file_io::read_regular(c.path, c.limit);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_EQ(r.what, c.what) << c.path;
    if (c.status == Status::TooLarge) {
      EXPECT_EQ(r.size, c.size) << c.path;
    }
    if (c.status == Status::Read) {
      EXPECT_EQ(r.bytes, Bytes({1, 2, 3}));
    }
  }
}

// --- Temporary names -----------------------------------------------------------------------

TEST(FileIo, TemporaryNamesAlwaysFitAndKeepShortNamesWhole) {
  const u64 pid = 4194304;
  const u64 counter = 18446744073709551615ull;
  for (const std::size_t length : {1u, 100u, 209u, 210u, 243u, 250u, 255u}) {
    const std::string name(length, 'n');
    const std::string temporary = ov_common::file_io::temporary_name(name, pid, counter);
    EXPECT_LE(temporary.size(), ov_common::file_io::kNameMax) << length;
    EXPECT_EQ(ov_common::file_io::temporary_owner(temporary, name), pid) << length;
    if (length <= 209) {
      EXPECT_EQ(temporary, name + ".tmp-4194304-18446744073709551615") << length;
    }
  }
  // Two long names alike in their first bytes get stems of their own.
  const std::string a = std::string(250, 'x') + "a";
  const std::string b = std::string(250, 'x') + "b";
  EXPECT_NE(ov_common::file_io::temporary_stem(a), ov_common::file_io::temporary_stem(b));
  EXPECT_EQ(ov_common::file_io::temporary_owner(ov_common::file_io::temporary_name(a, 7, 1), b), 0u);
  // A shortened stem never ends inside a UTF-8 sequence.
  std::string accented;
  while (accented.size() < 250) accented += "\xC3\xA9";
  const std::string stem = ov_common::file_io::temporary_stem(accented);
  EXPECT_NE(static_cast<unsigned char>(stem[stem.find('~') - 1]), 0xC3);
}

TEST(FileIo, OnlyTheWritersOwnPatternCountsAsATemporaryFile) {
  struct Case {
    const char* entry;
    u64 owner;
  };
  for (const Case c :
       {Case{"game.ovs.tmp-812-0", 812}, Case{"game.ovs.tmp-1-18446744073709551615", 1}, Case{"game.ovs.tmp-812", 0},
        Case{"game.ovs.tmp-812-", 0}, Case{"game.ovs.tmp--1", 0}, Case{"game.ovs.tmp-812-0.bak", 0},
        Case{"game.ovs.tmp-8x2-0", 0}, Case{"other.tmp-812-0", 0}, Case{"xgame.ovs.tmp-812-0", 0},
        Case{"game.ovs.tmp-123456789012345678901-0", 0}, Case{"game.ovs", 0}}) {
    EXPECT_EQ(ov_common::file_io::temporary_owner(c.entry, "game.ovs"), c.owner) << c.entry;
  }
}

// --- Durable writing ---------------------------------------------------------------------

TEST(FileIo, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
  TempDir dir;
  TempDir outside;
  const std::string victim = outside / "victim";
  outside.put("victim", Bytes{7, 7});
  // The next temporary name of this process, planted as a link to a file outside.
  const u64 next = ov_common::file_io::temporary_counter().load();
  fs::create_symlink(victim,
                     dir / ov_common::file_io::temporary_name("OSTVAR.INI", static_cast<u64>(::getpid()), next));
  EXPECT_EQ(ov_common::file_io::write(dir / "OSTVAR.INI", Bytes{1, 2, 3}), EEXIST);
  EXPECT_EQ(contents(victim), Bytes({7, 7}));
  EXPECT_FALSE(fs::exists(dir / "OSTVAR.INI"));
  // The next write takes a fresh name and succeeds; a link at the target
  // itself is replaced, not followed.
  fs::create_symlink(victim, dir / "TARGET");
  EXPECT_EQ(ov_common::file_io::write(dir / "TARGET", Bytes{4}), 0);
  EXPECT_EQ(contents(victim), Bytes({7, 7}));
  EXPECT_FALSE(fs::is_symlink(dir / "TARGET"));
  EXPECT_EQ(contents(dir / "TARGET"), Bytes({4}));
}

TEST(FileIo, ASuccessfulWriteRemovesOnlyTheStaleTemporaryFilesOfItsTarget) {
  TempDir dir;
  const u64 gone = ov_test::ended_process();
  const u64 self = static_cast<u64>(::getpid());
  const std::string name(250, 's');  // a long name: the shortened stem is matched too
  const auto temp = [](const std::string& target, u64 pid, u64 n) {
    return ov_common::file_io::temporary_name(target, pid, n);
  };
  // Left by a killed writer of the same target: removed.
  dir.put(temp("slot.ovs", gone, 3), Bytes{1});
  dir.put(temp(name, gone, 4), Bytes{1});
  // Kept: another target's, this process's own, a running process's, not the pattern.
  const std::set<std::string> kept = {temp("other.ovs", gone, 1), temp("slot.ovs", self, 999), temp("slot.ovs", 1, 5),
                                      temp("slot.ovs", gone, 3) + ".bak", "slot.ovs.tmp"};
  for (const std::string& k : kept) dir.put(k, Bytes{2});

  ASSERT_EQ(ov_common::file_io::write(dir / "slot.ovs", Bytes{9}), 0);
  ASSERT_EQ(ov_common::file_io::write(dir / name, Bytes{9}), 0);
  std::set<std::string> expected = kept;
  expected.insert("slot.ovs");
  expected.insert(name);
  EXPECT_EQ(dir.names(), expected);
}

}  // namespace

}  // namespace file_io_test
