// Files from outside, read and written safely: a read opens only a regular
// file (never blocking on a named pipe or a device) and refuses one above its
// size limit before reading a byte; a durable write goes through an
// exclusively created temporary file of an unpredictable name beside the
// target (never through a symbolic link), flushed and renamed over it, and
// afterwards removes the temporary files of the same target that a killed
// writer left behind. A write only ever replaces a regular file: a folder,
// link, device, pipe or socket at the name is refused and left as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/sha256.hpp"

namespace ov_common::file_io {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using Bytes = std::vector<u8>;
using ByteView = std::span<const u8>;

// --- Reading -------------------------------------------------------------------------

// What stands at a path that is not a regular file, in words ("a named pipe",
// "a folder", ...); empty for a regular file.
std::string_view not_regular(mode_t mode);

// The outcome of a read.
struct ReadOutcome {
  enum class Status : u8 { Read, System, NotRegular, TooLarge };
  Status status = Status::Read;
  int error = 0;          // System: the errno value
  std::string_view what;  // NotRegular: what stands there
  u64 size = 0;           // TooLarge: the file's size
  Bytes bytes;            // Read: the whole file

  bool ok() const noexcept { return status == Status::Read; }
};

// Opens the path without blocking, checks that it is a regular file of at
// most `limit` bytes, then reads it whole (a file that grew past the limit
// since is TooLarge too).
ReadOutcome read_regular(const std::string& path, u64 limit);
// The same checks, then the file's SHA-256 into `digest`, read in pieces of
// one fixed buffer whatever its size (the outcome's bytes stay empty).
ReadOutcome digest_regular(const std::string& path, u64 limit, sha256::Digest& digest);
// The same checks, then the file handed to `piece` in order, in pieces of one
// fixed buffer (the outcome's bytes stay empty).
ReadOutcome read_in_pieces(const std::string& path, u64 limit, const std::function<void(ByteView)>& piece);

// The error text of a read that failed, naming the file and what is wrong:
// "PATH: a named pipe, not a regular file; not opened", "PATH: N bytes, above
// the limit of L bytes for KIND; not read", "PATH: No such file or directory".
std::string read_error(const std::string& path, const ReadOutcome& outcome, u64 limit, std::string_view kind);

// The regular-file check alone, through stat and without opening: the kind
// of a path that is no regular file, else empty; `error` is set when the path
// cannot be examined.
std::string_view examine(const std::string& path, int& error);

// --- Durable writing ---------------------------------------------------------------------

// The longest file name the system takes (NAME_MAX).
inline constexpr std::size_t kNameMax = 255;

// The temporary file name beside `file_name`: "<stem>.tmp-<pid>-<nonce>",
// where the stem is the file name itself, or, for a name so long that the
// temporary name could pass kNameMax, its first bytes followed by "~" and
// eight hex digits of a hash of the whole name. It always fits kNameMax. A
// write draws the nonce at random, so no one can plant a file at the name
// beforehand.
std::string temporary_name(std::string_view file_name, u64 pid, u64 nonce);

// The stem temporary_name uses for the file name.
std::string temporary_stem(std::string_view file_name);

// Whether `entry` is a temporary file name of `file_name` (its stem,
// ".tmp-", digits, "-", digits); the process number when it is, else 0.
u64 temporary_owner(std::string_view entry, std::string_view file_name);

// A fresh random nonce for a temporary name.
u64 temporary_nonce();

// How many temporary names a write tries when something already stands at
// the one it drew.
inline constexpr int kTemporaryTries = 8;

// What write returns, besides errno values, when something other than a
// regular file stands at the name (a folder is EISDIR, as the system says).
inline constexpr int kLinkAtName = -1;
inline constexpr int kDeviceAtName = -2;
inline constexpr int kPipeAtName = -3;
inline constexpr int kSocketAtName = -4;
inline constexpr int kOtherAtName = -5;
// What a producer of a streamed write returns when it gives up for a reason
// of its own (the reason is the producer's to keep).
inline constexpr int kProducerStopped = -6;

// 0 when nothing or a regular file stands at the path (lstat: a link is not
// followed), else the code above for what stands there; the errno value when
// the path cannot be examined.
int replaceable(const std::string& path);

// The file-system calls of a durable write, one per step, so that a test can
// make any step fail. Each returns 0 or an errno value, as the system does.
struct DiskCalls {
  std::function<int(const std::string& path, int& fd)> create_new;  // create, failing if it exists
  std::function<int(int fd, ByteView bytes)> write_all;
  std::function<int(int fd)> sync;
  std::function<int(int fd)> close;
  // Renames the complete temporary file to the final name, replacing only a
  // regular file: the code of replaceable() for anything else standing there.
  std::function<int(const std::string& from, const std::string& to)> rename;
  std::function<int(const std::string& folder, int& fd)> open_folder;
  std::function<int(const std::string& path)> remove;
  // Removes the temporary files of `file_name` in the folder that no live
  // writer holds; may be left empty.
  std::function<void(const std::string& folder, std::string_view file_name)> remove_stale;
};

// The system's own calls.
const DiskCalls& system_disk();

// Splits a path into its folder ("." for a bare name) and its file name;
// false for a path without a file name ("", ".", "..", "dir/").
bool split(const std::string& path, std::string& folder, std::string& file_name);

// Stores the bytes durably under path: 0, or the errno value of the step that
// failed (EINVAL for a path without a file name, before the disk is touched;
// EISDIR or one of the codes above when no regular file stands at the name,
// before and again at the rename). The final name only ever changes by the
// rename of a complete, flushed temporary file, so a failure leaves the
// previous file as it was. A temporary name taken by someone else is
// replaced by a fresh one, up to kTemporaryTries names. With batch_disk()
// nothing is flushed: the rename still comes after the whole file, but the
// caller flushes the tree with sync_tree before relying on it.
int write(const std::string& path, ByteView bytes, const DiskCalls& disk = system_disk());

// Writes through this while the bytes are produced: 0, or the errno value of
// the write that failed.
using Sink = std::function<int(ByteView)>;
// Fills a streamed write through the sink: 0 when the bytes are complete and
// may stand under the name; an error the sink returned, or kProducerStopped,
// when they may not.
using Producer = std::function<int(const Sink&)>;

// As write, the bytes produced in pieces by `fill`, so that a file of any
// size is written from one fixed buffer: they go to the temporary file as
// they come, and it is renamed over the name only once `fill` returns 0.
// When `fill` returns anything else the temporary file is removed, the name
// left as it was, and that value returned.
int write_streamed(const std::string& path, const Producer& fill, const DiskCalls& disk = system_disk());

// The system's calls for a batch of files written into one folder tree that
// is flushed once at its end (sync_tree): no flush per file or folder, and no
// search for what killed writers left (a new tree has none).
const DiskCalls& batch_disk();
// Flushes the whole file system that holds `folder` to disk: 0 or the errno value.
int sync_tree(const std::string& folder);

// What is wrong after a write failed with `error`, in words: "a device
// stands at this name", "No space left on device".
std::string write_cause(int error);

// The error text of a write that failed with `error`, naming the file:
// "PATH: a folder stands at this name; nothing written", "PATH: No space left
// on device; nothing written".
std::string write_error(const std::string& path, int error);

// The temporary files of `file_name` in the folder whose writer is gone: not
// this process's, their process no longer running and no lock held on them.
void remove_stale(const std::string& folder, std::string_view file_name);

// --- Holding a folder --------------------------------------------------------------------

// A folder held for as long as the object lives: an exclusive advisory lock
// on the folder itself, which every writer that must not interleave with
// another program's asks for. The folder held is the one the name leads to,
// through any links on the way (its last part included): a hold through a
// link and a hold on the folder it names exclude each other. What is written
// inside is still checked by name (write never follows a link at a file's
// name). It belongs to the open folder, so a second hold in the same process
// waits or gives up as another process's would.
class FolderHold {
 public:
  enum class Wait : u8 { no, yes };
  // The folder held; none when it cannot be opened as a folder or locked,
  // or, without waiting, when another hold has it. With none, `error` (when
  // given) is the errno value: EWOULDBLOCK when another hold has it, ENOTDIR
  // when the name leads to no folder.
  static std::optional<FolderHold> take(const std::string& folder, Wait wait, int* error = nullptr);

  FolderHold(FolderHold&& other) noexcept;
  FolderHold& operator=(FolderHold&& other) noexcept;
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  ~FolderHold();

  // The open folder held, for calls that work inside it (openat, unlinkat).
  int descriptor() const noexcept { return fd_; }

 private:
  explicit FolderHold(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace ov_common::file_io
