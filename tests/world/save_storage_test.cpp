/*
 * Checks how a saved game reaches the disk and comes back. The writing tests hand write_file_with
 * a table of disk calls: FailingDisk wraps the system's own and makes one step fail, while
 * null_disk stores nothing and counts. Since a save goes to a temporary file and takes its real
 * name by a rename, these tests then look at the old file's bytes and at the names left in the
 * folder. The reading tests give load_file missing, special, oversized and damaged files and
 * expect an exact error. The last tests cover the autosave buffer and the queue of pending inputs,
 * with no files involved.
 */
#include "world/save_storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "frame/main_loop.hpp"
#include "support/state_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_fixture.hpp"
#include "world/world.hpp"

namespace save_storage_test {

namespace {

namespace fs = std::filesystem;
using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::EngineError;
using ov_core::Result;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::save::DiskCalls;
using ov_core::save::PendingInput;
using ov_core::save::ResumeState;
using ov_core::save::SaveError;
using ov_core::world::Clock;
using ov_core::world::World;

using ov_test::TempDir;

// A file that cannot be opened reads as no bytes, without an error, so a comparison with non-empty
// contents also proves that the file is there.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes straight to the name, past the code under test, and cuts off whatever the file held
// before.
void write_plain(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

World mission_world() {
  auto w = World::load(ov_test::state_image(ov_test::StateImageSpec{}.with_seed(0)), Clock{0, 0, 30});
  EXPECT_TRUE(w.has_value());
  return std::move(w).value();
}

// Builds the expected error from an errno value. Two std::error_code values are equal only when
// their categories match too, hence the generic category here.
SaveError io(int error) { return SaveError::io(std::error_code(error, std::generic_category())); }

// The system's calls with one step made to fail, recording the paths seen.
struct FailingDisk {
  enum class Step { None, Create, Write, Sync, Close, Rename, OpenFolder, SyncFolder };
  Step fail = Step::None;
  int error = EIO;
  std::vector<std::string> created;
  std::vector<std::string> removed;
  std::vector<std::string> folders;
  int syncs = 0;

  // The lambdas hold a pointer to this object, so it has to outlive the table returned and stay
  // where it is. The table begins as a copy of the system's calls, so the steps not made to fail
  // do real work on the test's folder.
  DiskCalls calls() {
    const DiskCalls& real = ov_core::save::system_disk();
    DiskCalls d = real;
    d.create_new = [this, &real](const std::string& path, int& fd) {
      // The path is recorded before the failure is decided, so a refused creation can still be
      // inspected.
      created.push_back(path);
      return fail == Step::Create ? error : real.create_new(path, fd);
    };
    d.write_all = [this, &real](int fd, ByteView bytes) {
      // A failing write first puts half of the bytes into the file, as a full disk might: with
      // 100,000 bytes, 50,000 are left in the temporary file for the clean-up to deal with.
      if (fail != Step::Write) return real.write_all(fd, bytes);
      (void)real.write_all(fd, bytes.first(bytes.size() / 2));  // a partial write
      return error;
    };
    d.sync = [this, &real](int fd) {
      ++syncs;
      // The file and its folder are flushed through the same call, so the count tells them apart:
      // the first sync is the file's, the second the folder's.
      if (fail == Step::Sync && syncs == 1) return error;
      if (fail == Step::SyncFolder && syncs == 2) return error;
      return real.sync(fd);
    };
    d.close = [this, &real](int fd) {
      // The descriptor is really closed before the failure is reported, so a test of this step
      // leaks none.
      const int e = real.close(fd);
      return fail == Step::Close ? error : e;
    };
    d.rename = [this, &real](const std::string& from, const std::string& to) {
      return fail == Step::Rename ? error : real.rename(from, to);
    };
    d.open_folder = [this, &real](const std::string& folder, int& fd) {
      folders.push_back(folder);
      return fail == Step::OpenFolder ? error : real.open_folder(folder, fd);
    };
    // Removing is not among the steps that can fail: the tests rely on it to find the temporary
    // file gone.
    d.remove = [this, &real](const std::string& path) {
      removed.push_back(path);
      return real.remove(path);
    };
    return d;
  }
};

// A disk that accepts everything and keeps nothing.
DiskCalls null_disk(int* touched) {
  // Only creating and writing raise the counter. The descriptors 99 and 98 are made up, which
  // works because no call in this table passes them to the system. The counter belongs to the
  // caller and must outlive the table.
  DiskCalls d;
  d.create_new = [touched](const std::string&, int& fd) {
    ++*touched;
    fd = 99;
    return 0;
  };
  d.write_all = [touched](int, ByteView) {
    ++*touched;
    return 0;
  };
  d.sync = [](int) { return 0; };
  d.close = [](int) { return 0; };
  d.rename = [](const std::string&, const std::string&) { return 0; };
  d.open_folder = [](const std::string&, int& fd) {
    fd = 98;
    return 0;
  };
  d.remove = [](const std::string&) { return 0; };
  return d;
}

// --- Writing ---------------------------------------------------------------------------

TEST(SaveStorage, TemporaryNamesCarryTheProcessAndTheNonce) {
  // The name is the file's own, then ".tmp-", the process number and the nonce. The second case
  // uses the largest 64-bit nonce, which must come out in full and unsigned.
  EXPECT_EQ(ov_core::save::temporary_name("game.ovs", 812, 0), "game.ovs.tmp-812-0");
  EXPECT_EQ(ov_core::save::temporary_name("a", 1, 18446744073709551615ull), "a.tmp-1-18446744073709551615");
}

TEST(SaveStorage, ABareFileNameIsWrittenThroughATemporaryFileInTheCurrentFolder) {
  FailingDisk disk;
  disk.fail = FailingDisk::Step::Create;  // stop before anything reaches the disk
  const auto r = ov_core::save::write_file_with("game.ovs", Bytes{1, 2, 3}, disk.calls());
  EXPECT_EQ(r.error(), io(EIO));
  ASSERT_EQ(disk.created.size(), 1u);
  // A name without a folder is written as if in ".", so the recorded path starts with two
  // characters that the next check strips before reading the process number out of the name.
  EXPECT_TRUE(disk.created[0].starts_with("./game.ovs.tmp-")) << disk.created[0];
  EXPECT_EQ(ov_common::file_io::temporary_owner(disk.created[0].substr(2), "game.ovs"),
            static_cast<ov_core::u64>(::getpid()));
}

TEST(SaveStorage, WritingReplacesTheFileAndLeavesNothingElse) {
  TempDir dir;
  const std::string path = dir / "slot1.ovs";
  write_plain(path, Bytes{9, 9, 9});
  const Bytes bytes{1, 2, 3, 4, 5};
  ASSERT_TRUE(ov_core::save::write_file(path, bytes).has_value());
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(dir.names(), std::set<std::string>{"slot1.ovs"});
}

TEST(SaveStorage, AFailureBeforeTheRenameKeepsThePreviousFile) {
  using Step = FailingDisk::Step;
  struct Case {
    Step step;
    int error;
  };
  // Each step fails with its own kind of errno, so the test also shows that the error reaches the
  // caller unchanged. The rename is the last step that can still leave the old file in place.
  for (const Case c : {Case{Step::Create, EACCES}, Case{Step::Write, ENOSPC}, Case{Step::Sync, EIO},
                       Case{Step::Close, EIO}, Case{Step::Rename, EXDEV}}) {
    TempDir dir;
    const std::string path = dir / "slot1.ovs";
    const Bytes previous{7, 7, 7, 7};
    write_plain(path, previous);
    FailingDisk disk;
    disk.fail = c.step;
    disk.error = c.error;
    const auto r = ov_core::save::write_file_with(path, Bytes(100000, 0xAB), disk.calls());
    ASSERT_FALSE(r.has_value()) << static_cast<int>(c.step);
    EXPECT_EQ(r.error(), io(c.error)) << static_cast<int>(c.step);
    // The old contents must survive whole, since until the rename only the temporary file has been
    // written.
    EXPECT_EQ(read_file(path), previous) << static_cast<int>(c.step);
    EXPECT_EQ(dir.names(), std::set<std::string>{"slot1.ovs"}) << "temporary file left behind";
  }
}

TEST(SaveStorage, AFileInPlaceUnderItsNameIsASuccessEvenWhenTheFolderCannotBeFlushed) {
  using Step = FailingDisk::Step;
  // Both steps come after the rename, when the new bytes already stand under the real name.
  // Reporting a failure then would tell the caller that the old file was kept, so the save counts
  // as done.
  for (const Step step : {Step::OpenFolder, Step::SyncFolder}) {
    TempDir dir;
    const std::string path = dir / "slot1.ovs";
    write_plain(path, Bytes{7});
    FailingDisk disk;
    disk.fail = step;
    const Bytes bytes{1, 2, 3};
    const auto r = ov_core::save::write_file_with(path, bytes, disk.calls());
    EXPECT_TRUE(r.has_value()) << static_cast<int>(step);
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(dir.names(), std::set<std::string>{"slot1.ovs"});
    // The folder flushed must be the one that holds the file, and it is opened just once.
    ASSERT_EQ(disk.folders.size(), 1u);
    EXPECT_EQ(fs::path(disk.folders[0]), dir.path());
  }
}

TEST(SaveStorage, ARenameOntoAFolderFailsAndKeepsTheFolder) {
  TempDir dir;
  const std::string path = dir / "taken";
  fs::create_directory(path);
  // The file inside makes the folder non-empty, so nothing could replace it by first deleting it
  // as an empty one.
  write_plain(path + "/inside", Bytes{1});
  const auto r = ov_core::save::write_file(path, Bytes{1, 2});
  ASSERT_FALSE(r.has_value());
  // Only the kind of error is compared here, not the errno behind it.
  EXPECT_EQ(r.error().kind(), SaveError::Kind::Io);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(dir.names(), std::set<std::string>{"taken"});
}

TEST(SaveStorage, PathsWithoutAFileNameAreRefusedBeforeTheDiskIsTouched) {
  // Each path ends in a folder or in nothing: "saves/" has an empty last part, and "." and ".."
  // name folders. The error must come before any file is created.
  for (const char* path : {"saves/..", "..", ".", "", "saves/"}) {
    int touched = 0;
    const auto r = ov_core::save::write_file_with(path, Bytes{1}, null_disk(&touched));
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error(), SaveError::invalid("file name")) << path;
    EXPECT_EQ(touched, 0) << path;
  }
}

TEST(SaveStorage, TheLargestFileIsWrittenAndOneByteMoreIsLimit) {
  const Bytes largest(ov_core::save::kMaxFile, 0);
  int touched = 0;
  EXPECT_TRUE(ov_core::save::write_file_with("game.ovs", largest, null_disk(&touched)).has_value());
  // One creation and one write: the whole file is handed over in a single write call.
  EXPECT_EQ(touched, 2);
  Bytes over(ov_core::save::kMaxFile + 1, 0);
  touched = 0;
  EXPECT_EQ(ov_core::save::write_file_with("game.ovs", over, null_disk(&touched)).error(), SaveError::limit());
  // The size is checked before anything is created, so a file one byte too large leaves no
  // temporary file.
  EXPECT_EQ(touched, 0);
}

// --- Reading ---------------------------------------------------------------------------

TEST(SaveStorage, SavedFilesLoadBackIntoAnEqualWorld) {
  TempDir dir;
  World w = mission_world();
  ResumeState resume;
  resume.input.words[5] = 55;
  DeclaredInput d;
  d.keys[13] = 0x8000;
  // Phase 3 is allowed for this input because it holds keys but no window messages; the encoder
  // refuses messages in that phase.
  resume.pending.push_back(PendingInput{d, 3});
  const std::string path = dir / "quick.ovs";
  ASSERT_TRUE(ov_core::save::save_file(path, w, resume).has_value());
  auto loaded = ov_core::save::load_file(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  EXPECT_EQ(ov_test::difference(ov_test::snapshot(w), ov_test::snapshot(loaded->world)), "");
  EXPECT_EQ(loaded->resume, resume);
}

TEST(SaveStorage, ReadingRefusesMissingOversizedAndDamagedFilesAndChangesNothing) {
  TempDir dir;
  EXPECT_EQ(ov_core::save::load_file(dir / "missing.ovs").error(), io(ENOENT));
  // Opening the folder itself as a saved game must report that it is a folder.
  EXPECT_EQ(ov_core::save::load_file(dir.path().string()).error(), io(EISDIR));

  // A file above the largest valid size is refused by the decoder (a sparse
  // file: its size is all that counts).
  const std::string big = dir / "big.ovs";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(ov_core::save::kMaxFile + 4096)), 0);
    ::close(fd);
  }
  EXPECT_EQ(ov_core::save::load_file(big).error(), SaveError::limit());

  const std::string damaged = dir / "damaged.ovs";
  auto bytes = ov_core::save::encode(mission_world(), {});
  ASSERT_TRUE(bytes.has_value());
  Bytes file = *bytes;
  // The last byte of a packed file is data, never a control byte, so flipping one bit in it leaves
  // the unpacked length right. The digest is then the check that catches the damage.
  file.back() ^= 1;
  write_plain(damaged, file);
  EXPECT_EQ(ov_core::save::load_file(damaged).error(), SaveError::checksum());
  // A refused load must not repair, truncate or remove the file it was given.
  EXPECT_EQ(read_file(damaged), file);
}

TEST(SaveStorage, ReadingRefusesPipesAndHugeFilesWithoutWaitingOrReading) {
  TempDir dir;
  // A named pipe without a writer is refused at once, not waited on.
  EXPECT_EQ(ov_core::save::load_file(dir.fifo("pipe.ovs")).error(), io(EINVAL));
  // A sparse 100 GB file is refused from its size.
  EXPECT_EQ(ov_core::save::load_file(dir.sparse("huge.ovs", 100ull << 30)).error(), SaveError::limit());
}

TEST(SaveStorage, NamesUpToTheSystemsLimitSaveAndLoadBack) {
  TempDir dir;
  World w = mission_world();
  // The plain temporary name adds at least eight characters, as in ".tmp-1-0". With 250 or 255
  // characters it would pass the usual limit of 255 for a file name, so these lengths check that
  // the save still finds a name it can create.
  for (const std::size_t length : {243u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'g') + ".ovs";
    ASSERT_TRUE(ov_core::save::save_file(dir / name, w, {}).has_value()) << length;
    const auto loaded = ov_core::save::load_file(dir / name);
    ASSERT_TRUE(loaded.has_value()) << length;
    EXPECT_EQ(ov_test::difference(ov_test::snapshot(w), ov_test::snapshot(loaded->world)), "");
  }
  EXPECT_EQ(dir.names().size(), 3u) << "temporary file left behind";
}

TEST(SaveStorage, AKilledSavesTemporaryFileIsGoneAfterTheNextSave) {
  TempDir dir;
  // The leftover is named just as a save of slot1.ovs names its temporary file, but with another
  // process's number. The next save of the same file has to recognise and remove it.
  const std::string left = ov_core::save::temporary_name("slot1.ovs", ov_test::ended_process(), 0);
  dir.put(left, Bytes(100, 1));  // a write cut short when its process was killed
  ASSERT_TRUE(ov_core::save::save_file(dir / "slot1.ovs", mission_world(), {}).has_value());
  EXPECT_EQ(dir.names(), std::set<std::string>{"slot1.ovs"});
}

// --- Autosave and pending inputs ---------------------------------------------------------------

TEST(StageAutosave, KeepsThePreviousSnapshotWhenACaptureFails) {
  ov_core::save::StageAutosave autosave;
  EXPECT_FALSE(autosave.bytes().has_value());
  World w = mission_world();
  ASSERT_TRUE(autosave.capture(w, {}).has_value());
  ASSERT_TRUE(autosave.bytes().has_value());
  const Bytes first = *autosave.bytes();
  EXPECT_TRUE(ov_core::save::decode(first).has_value());

  MemoriaJogo open = ov_test::state_image(ov_test::StateImageSpec{}.with_seed(0));
  // An open transaction makes the world count as being in the middle of a step, which the encoder
  // refuses as busy.
  open.begin();
  auto busy = World::load(std::move(open), Clock{0, 0, 30});
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(autosave.capture(*busy, {}).error(), SaveError::busy());
  // The failed capture must not clear or half overwrite the snapshot taken before it.
  EXPECT_EQ(autosave.bytes(), first);
}

TEST(PendingInputs, RunInOrderAndAFailedOneStaysFirstForARetry) {
  World w = mission_world();
  ResumeState resume;
  DeclaredInput first;
  first.mouse_valid = true;
  first.x = 10;
  first.y = 20;
  DeclaredInput second;
  second.keys[32] = 1;
  resume.pending = {PendingInput{first, 2}, PendingInput{second, 3}};
  resume.input.words[5] = 1;

  bool refuse = true;
  std::vector<u32> seen;
  // The result mixes the input word with the cursor the phase sees. Multiplying by 100 each time
  // makes the order of the two steps visible in the final number.
  const ov_test::FnPhase phase([&](MemoriaJogo& m, u32 number, FrameInput in) -> Result<PhaseResult> {
    if (refuse) return ov_core::unported("test phase", 0x401000);
    seen.push_back(number);
    PhaseResult r = ov_test::passed(in);
    r.input.words[5] = in.words[5] * 100 + m.runtime()->input.x;
    return r;
  });

  const auto failed = resume.step_pending(w, phase);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), EngineError::unported_callee("test phase", 0x401000));
  // A failed step takes nothing off the queue and leaves the frame input as it was, so the same
  // call can simply be made again.
  ASSERT_EQ(resume.pending.size(), 2u);
  EXPECT_EQ(resume.pending.front().input, first);
  EXPECT_EQ(resume.input.words[5], 1u);

  refuse = false;
  ASSERT_EQ(resume.step_pending(w, phase).value(), true);
  // The first input ran on word 1 with the cursor at x 10: 1 * 100 + 10 = 110.
  EXPECT_EQ(resume.input.words[5], 110u);
  EXPECT_EQ(w.mouse(), std::make_pair(10u, 20u));
  ASSERT_EQ(resume.step_pending(w, phase).value(), true);
  // The second input had no cursor: it ran at the last one.
  EXPECT_EQ(resume.input.words[5], 11010u);
  // An empty queue is not an error. The value false tells the caller that no step was run, while
  // true means that one was.
  EXPECT_EQ(resume.step_pending(w, phase).value(), false);
  EXPECT_EQ(seen, (std::vector<u32>{2, 3}));
  // Two steps ran, phases 2 and 3, yet they make one tick: the tick count does not follow the
  // number of phase calls.
  EXPECT_EQ(w.ticks(), 1u);
}

}  // namespace

}  // namespace save_storage_test
