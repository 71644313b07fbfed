/*
 * Runs the file reading, temporary naming and durable writing functions against real nodes in
 * temporary folders. Reads are checked by their outcome status, and the digest variant must agree
 * with the plain read. Writes go through a table of disk calls, so tests swap single entries to
 * fail a write, take a name or plant a node between two steps, and pass the rest to the real disk.
 * After a write the tests look at both the target and the folder's names, since a leftover
 * temporary file counts as a failure.
 */
#include "common/file_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/sha256.hpp"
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

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look alike
// here.
Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Reading ---------------------------------------------------------------------------

TEST(FileIo, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir dir;
  dir.put("small", Bytes{1, 2, 3});
  const std::string pipe = dir.fifo("pipe");
  // A sparse file has the size without the stored data, so the case costs no disk space while a
  // reader that ignored the limit would have 100 GiB to go through.
  const std::string huge = dir.sparse("huge", 100 * kGiB);
  // The link has itself as its target, so resolving "loop/file" runs in circles and ends in ELOOP.
  fs::create_directory_symlink(dir / "loop", dir / "loop");
  fs::create_directory(dir / "folder");

  // The error and what fields are compared for every row, so they must be 0 and empty where the
  // status does not use them. The size is compared only for TooLarge.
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
    // The digest opens and refuses alike, and keeps no bytes.
    ov_common::sha256::Digest digest{};
    const ReadOutcome d = ov_common::file_io::digest_regular(c.path, c.limit, digest);
    EXPECT_EQ(d.status, c.status) << c.path;
    EXPECT_EQ(d.error, c.error) << c.path;
    EXPECT_EQ(d.what, c.what) << c.path;
    EXPECT_TRUE(d.bytes.empty()) << c.path;
    if (c.status == Status::TooLarge) {
      EXPECT_EQ(d.size, c.size) << c.path;
    }
    if (c.status == Status::Read) {
      EXPECT_EQ(digest, ov_common::sha256::digest(Bytes{1, 2, 3}));
    }
  }
}

// Digests the file in place and compares with the digest of the same bytes in memory. The length
// is odd, so it cannot be a multiple of an even piece size, and a short last piece has to be
// counted too.
TEST(FileIo, AFileLargerThanOnePieceIsDigestedWhole) {
  TempDir dir;
  Bytes bytes(300001);
  // The term i * 7 alone repeats every 256 bytes, which would make equal blocks and hide a piece
  // that was skipped, repeated or swapped. Adding i / 4096 shifts the pattern: byte 0 is 0, while
  // byte 4096 is 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  dir.put("large", bytes);
  ov_common::sha256::Digest digest{};
  ASSERT_TRUE(ov_common::file_io::digest_regular(dir / "large", bytes.size(), digest).ok());
  EXPECT_EQ(digest, ov_common::sha256::digest(bytes));
  // A limit below the size refuses before any piece is read.
  EXPECT_EQ(ov_common::file_io::digest_regular(dir / "large", bytes.size() - 1, digest).status, Status::TooLarge);
}

// --- Temporary names -----------------------------------------------------------------------

TEST(FileIo, TemporaryNamesAlwaysFitAndKeepShortNamesWhole) {
  // A seven-digit process id and the largest 64-bit nonce make a long suffix: 5 bytes for ".tmp-",
  // 7 digits, a dash and 20 digits come to 33.
  const u64 pid = 4194304;
  const u64 nonce = 18446744073709551615ull;
  // The lengths sit on both sides of the point where names start to be shortened. Two 20-digit
  // numbers with ".tmp-" and a dash take 46 bytes, and 209 + 46 = 255, so 209 is the longest name
  // kept whole whatever the numbers are.
  for (const std::size_t length : {1u, 100u, 209u, 210u, 243u, 250u, 255u}) {
    const std::string name(length, 'n');
    const std::string temporary = ov_common::file_io::temporary_name(name, pid, nonce);
    EXPECT_LE(temporary.size(), ov_common::file_io::kNameMax) << length;
    // The owner must be readable from a shortened name as well, or the cleanup after a write could
    // not match leftovers of long names.
    EXPECT_EQ(ov_common::file_io::temporary_owner(temporary, name), pid) << length;
    if (length <= 209) {
      EXPECT_EQ(temporary, name + ".tmp-4194304-18446744073709551615") << length;
    }
  }
  // Two long names alike in their first bytes get stems of their own.
  const std::string a = std::string(250, 'x') + "a";
  // The names differ only in byte 251, past the part a shortened stem can keep, so the stems must
  // differ by something drawn from the whole name.
  const std::string b = std::string(250, 'x') + "b";
  EXPECT_NE(ov_common::file_io::temporary_stem(a), ov_common::file_io::temporary_stem(b));
  // An owner of 0 means the entry is not a temporary file of that target.
  EXPECT_EQ(ov_common::file_io::temporary_owner(ov_common::file_io::temporary_name(a, 7, 1), b), 0u);
  // A shortened stem never ends inside a UTF-8 sequence.
  std::string accented;
  while (accented.size() < 250) accented += "\xC3\xA9";
  const std::string stem = ov_common::file_io::temporary_stem(accented);
  // The byte before '~' is the last one kept from the name. Each accented letter here is the pair
  // C3 A9, so a C3 in that place would be a letter cut in half.
  EXPECT_NE(static_cast<unsigned char>(stem[stem.find('~') - 1]), 0xC3);
}

// The whole entry must be the target's name, ".tmp-", a process id, a dash and a nonce, with
// nothing before or after. The 21-digit id does not fit in 64 bits and must give 0, not a wrapped
// number that could belong to some other process.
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

// The file type of what stands at the path, not following a link.
mode_t kind_at(const std::string& path) {
  // Gives 0 when lstat fails, so an absent name compares unequal to each real file type.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A disk that records every call and touches nothing: a writer that went
// ahead would show here, never on the real node.
struct RecordingDisk {
  // The lambdas returned by disk() hold a pointer to this object, so it must outlive the table and
  // stay in place. The descriptors 99 and 98 are made-up numbers that no call opens.
  int calls = 0;
  ov_common::file_io::DiskCalls disk() {
    ov_common::file_io::DiskCalls d;
    d.create_new = [this](const std::string&, int& fd) {
      ++calls;
      fd = 99;
      return 0;
    };
    d.write_all = [this](int, ov_common::file_io::ByteView) { return ++calls, 0; };
    d.sync = [this](int) { return ++calls, 0; };
    d.close = [this](int) { return ++calls, 0; };
    d.rename = [this](const std::string&, const std::string&) { return ++calls, 0; };
    d.open_folder = [this](const std::string&, int& fd) {
      fd = 98;
      return ++calls, 0;
    };
    d.remove = [this](const std::string&) { return ++calls, 0; };
    return d;
  }
};

// Writes to one name of each kind and checks that a refused node keeps its type. The link to
// "victim" leads into a second folder, so its untouched bytes show that the write did not go
// through the link either.
TEST(FileIo, AWriterReplacesOnlyARegularFileAndRefusesAnyOtherNodeByName) {
  TempDir dir;
  TempDir outside;
  outside.put("victim", Bytes{7, 7});
  fs::create_directory(dir / "folder");
  fs::create_symlink(outside / "victim", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  dir.fifo("pipe");
  dir.socket("socket");
  dir.put("regular", Bytes{1});

  struct Case {
    std::string name;
    int error;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {"folder", EISDIR, "folder: a folder stands at this name; nothing written"},
      {"link", ov_common::file_io::kLinkAtName, "link: a symbolic link stands at this name; nothing written"},
      {"dangling", ov_common::file_io::kLinkAtName, "dangling: a symbolic link stands at this name; nothing written"},
      {"pipe", ov_common::file_io::kPipeAtName, "pipe: a named pipe stands at this name; nothing written"},
      {"socket", ov_common::file_io::kSocketAtName, "socket: a socket stands at this name; nothing written"},
      {"regular", 0, {}},
      {"absent", 0, {}},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    // Taken before the write, as the refused cases compare against it afterwards.
    const mode_t before = kind_at(path);
    const int error = ov_common::file_io::write(path, Bytes{4, 5});
    EXPECT_EQ(error, c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(kind_at(path), static_cast<mode_t>(S_IFREG)) << c.name;
      EXPECT_EQ(contents(path), Bytes({4, 5})) << c.name;
      continue;
    }
    EXPECT_EQ(kind_at(path), before) << c.name << ": the node was not left as it was";
    const std::string text = ov_common::file_io::write_error(path, error);
    // Only the end is compared, because the message starts with the full path and the temporary
    // folder's part of it is not fixed.
    EXPECT_TRUE(text.ends_with(c.text)) << text;
  }
  EXPECT_EQ(contents(outside / "victim"), Bytes({7, 7}));
  EXPECT_EQ(fs::read_symlink(dir / "link"), fs::path(outside / "victim"));
  for (const auto& name : dir.names()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

  // A device: refused before any call reaches the disk, and left a device.
  RecordingDisk disk;
  EXPECT_EQ(ov_common::file_io::write("/dev/null", Bytes{1}, disk.disk()), ov_common::file_io::kDeviceAtName);
  EXPECT_EQ(disk.calls, 0);
  EXPECT_EQ(kind_at("/dev/null"), static_cast<mode_t>(S_IFCHR));
  EXPECT_EQ(ov_common::file_io::write_error("/dev/null", ov_common::file_io::kDeviceAtName),
            "/dev/null: a device stands at this name; nothing written");
}

// A look at the name before writing is not enough: here the name is free at first and becomes a
// pipe during the sync. The write must look again before its rename, which would otherwise replace
// the pipe silently.
TEST(FileIo, ANodeAppearingAtTheNameWhileWritingIsNotReplaced) {
  TempDir dir;
  const std::string path = dir / "slot.ovs";
  // Between the first look and the rename, a pipe takes the empty name.
  ov_common::file_io::DiskCalls disk = ov_common::file_io::system_disk();
  // A copy of the real call is taken before the entry is replaced; calling disk.sync inside the
  // new lambda would call itself without end.
  const auto real_sync = disk.sync;
  bool planted = false;
  disk.sync = [&](int fd) {
    // The pipe is planted on the first sync alone, so a later sync in the same write does not try
    // to create it again.
    if (!planted) {
      planted = true;
      dir.fifo("slot.ovs");
    }
    return real_sync(fd);
  };
  EXPECT_EQ(ov_common::file_io::write(path, Bytes{1, 2}, disk), ov_common::file_io::kPipeAtName);
  EXPECT_EQ(kind_at(path), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(dir.names(), std::set<std::string>{"slot.ovs"}) << "temporary file left behind";
}

// Runs each ending on both disk tables over a file that already holds 9, 9. The new bytes appear
// when the producer returns 0; if it gives up or a piece fails, the old contents must remain and
// the temporary file must be gone.
TEST(FileIo, AStreamedWriteTakesTheNameOnlyWhenItsProducerFinishes) {
  namespace io = ov_common::file_io;
  // What the producer does after writing two pieces, and what the write gives.
  struct Case {
    const char* what;
    int producer;  // what the producer returns
    bool failing;  // the second piece's write fails
    int expected;
  };
  for (const Case c :
       {Case{"finished", 0, false, 0}, Case{"gave up", io::kProducerStopped, false, io::kProducerStopped},
        Case{"disk full", 0, true, ENOSPC}}) {
    for (const io::DiskCalls* calls : {&io::system_disk(), &io::batch_disk()}) {
      TempDir dir;
      const std::string path = dir / "TRACK02.wav";
      io::write(path, Bytes{9, 9});
      io::DiskCalls disk = *calls;
      int pieces = 0;
      // Counts the pieces and fails the second with ENOSPC when the case asks for it, so one piece
      // is already written at the time of the failure.
      disk.write_all = [&](int fd, io::ByteView bytes) {
        return ++pieces == 2 && c.failing ? ENOSPC : calls->write_all(fd, bytes);
      };
      const int written = io::write_streamed(
          path,
          [&](const io::Sink& sink) {
            for (const Bytes& piece : {Bytes{1, 2, 3}, Bytes{4, 5}}) {
              // A producer has to stop at the sink's first error and return it, which is how
              // ENOSPC becomes the result of the whole write.
              if (const int e = sink(piece); e != 0) return e;
            }
            return c.producer;
          },
          disk);
      EXPECT_EQ(written, c.expected) << c.what;
      EXPECT_EQ(contents(path), c.expected == 0 ? Bytes({1, 2, 3, 4, 5}) : Bytes({9, 9})) << c.what;
      EXPECT_EQ(dir.names(), std::set<std::string>{"TRACK02.wav"}) << c.what << ": temporary file left behind";
    }
  }
  EXPECT_EQ(io::write_error("a/TRACK02.wav", io::kProducerStopped),
            "a/TRACK02.wav: its contents could not be made; nothing written");
  TempDir dir;
  EXPECT_EQ(io::sync_tree(dir / "nothing-here"), ENOENT);
  EXPECT_EQ(io::sync_tree(dir.path().string()), 0);
}

// Replaces the creation step so that the first names tried turn out to be taken. The writer must
// go on to a different name each time, give up with EEXIST once its tries are used, and leave the
// planted links alone.
TEST(FileIo, ATemporaryNameSomeoneTookIsPassedOverForAnUnpredictableOne) {
  // Every name this process tried, and how many are taken before one is free.
  struct Case {
    int taken;
    int error;
  };
  for (const Case c : {Case{0, 0}, Case{3, 0}, Case{ov_common::file_io::kTemporaryTries - 1, 0},
                       Case{ov_common::file_io::kTemporaryTries, EEXIST}}) {
    TempDir dir;
    ov_common::file_io::DiskCalls disk = ov_common::file_io::system_disk();
    std::vector<std::string> tried;
    disk.create_new = [&](const std::string& path, int& fd) {
      tried.push_back(path);
      // The current path is already in the list, so with 3 taken the first three calls are refused
      // and the fourth reaches the real disk.
      if (static_cast<int>(tried.size()) <= c.taken) {
        // Planted there a moment before: a link to a file elsewhere.
        fs::create_symlink("/nonexistent/target", path);
        return EEXIST;
      }
      return ov_common::file_io::system_disk().create_new(path, fd);
    };
    EXPECT_EQ(ov_common::file_io::write(dir / "OSTVAR.INI", Bytes{1, 2, 3}, disk), c.error) << c.taken;
    // One more attempt than the taken names, up to the limit: 3 taken give 4 attempts, and a full
    // set of taken names gives kTemporaryTries, not one more.
    EXPECT_EQ(tried.size(), static_cast<std::size_t>(std::min(c.taken + 1, ov_common::file_io::kTemporaryTries)));
    EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), tried.size()) << "a name was tried twice";
    for (const std::string& t : tried) {
      EXPECT_EQ(ov_common::file_io::temporary_owner(fs::path(t).filename().string(), "OSTVAR.INI"),
                static_cast<u64>(::getpid()))
          << t;
    }
    if (c.error == 0) {
      EXPECT_EQ(contents(dir / "OSTVAR.INI"), Bytes({1, 2, 3})) << c.taken;
    } else {
      EXPECT_FALSE(fs::exists(dir / "OSTVAR.INI"));
    }
  }
  // Two writes never draw the same name.
  EXPECT_NE(ov_common::file_io::temporary_nonce(), ov_common::file_io::temporary_nonce());
}

// Plants leftovers under several process ids and checks the exact set of names after two writes.
// Each write clears leftovers of its own target, and only where the process in the name has ended,
// since a running one may still be using its file.
TEST(FileIo, ASuccessfulWriteRemovesOnlyTheStaleTemporaryFilesOfItsTarget) {
  TempDir dir;
  const u64 gone = ov_test::ended_process();
  const u64 self = static_cast<u64>(::getpid());
  // At 250 bytes the name is past the 209 that are kept whole.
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
