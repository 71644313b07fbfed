// Reading regular files within a limit, and durable writing through an
// exclusive temporary file.
#include "common/file_io.hpp"

#include "common/sha256.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace ov_common::file_io {

namespace {

int last_error() { return errno != 0 ? errno : EIO; }

constexpr std::string_view kTemporaryMark = ".tmp-";
// ".tmp-", twenty digits, "-", twenty digits: the longest suffix.
constexpr std::size_t kLongestSuffix = kTemporaryMark.size() + 20 + 1 + 20;
// "~" and eight hex digits after a shortened stem.
constexpr std::size_t kHashMark = 9;

u32 fnv1a(std::string_view text) {
  u32 h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<u8>(c);
    h *= 16777619u;
  }
  return h;
}

// The digits at the start of `text`, moved past; nothing without a digit or
// above 20 digits.
bool take_number(std::string_view& text, u64& value) {
  std::size_t n = 0;
  value = 0;
  while (n < text.size() && n < 21 && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + static_cast<u64>(text[n] - '0');
    ++n;
  }
  if (n == 0 || n > 20) return false;
  text.remove_prefix(n);
  return true;
}

int create_new(const std::string& path, int& fd) {
  // Never through a link planted at the name: O_EXCL with O_NOFOLLOW fails on any
  // existing entry.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  // Held until the file is closed: a cleaner leaves a locked file alone.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  return 0;
}

int write_all(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int sync(int fd) { return ::fsync(fd) != 0 ? last_error() : 0; }
int close_fd(int fd) { return ::close(fd) != 0 ? last_error() : 0; }
int rename_file(const std::string& from, const std::string& to) {
  // An empty name is taken without replacing anything that appears there
  // meanwhile; an existing name only when it is a regular file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = last_error();
  // File systems without the flag fall back to the check and a plain rename.
  if (error != EEXIST && error != EINVAL && error != ENOSYS) return error;
  if (const int refused = replaceable(to); refused != 0 && refused != ENOENT) return refused;
  return std::rename(from.c_str(), to.c_str()) != 0 ? last_error() : 0;
}
int open_folder(const std::string& folder, int& fd) {
  fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? last_error() : 0;
}
int remove_file(const std::string& path) { return ::unlink(path.c_str()) != 0 ? last_error() : 0; }

}  // namespace

// --- Reading -------------------------------------------------------------------------

std::string_view not_regular(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string_view examine(const std::string& path, int& error) {
  struct stat st {};
  error = 0;
  if (::stat(path.c_str(), &st) != 0) {
    error = last_error();
    return {};
  }
  return not_regular(st.st_mode);
}

namespace {

// Opens a regular file of at most `limit` bytes for reading without blocking
// (a named pipe without a writer returns at once): its descriptor with its
// size as stat gives it, or -1 with the reason in `out`.
int open_regular(const std::string& path, u64 limit, ReadOutcome& out, u64& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    out.status = ReadOutcome::Status::System;
    out.error = last_error();
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.status = ReadOutcome::Status::System;
    out.error = last_error();
    ::close(fd);
    return -1;
  }
  if (const std::string_view what = not_regular(st.st_mode); !what.empty()) {
    ::close(fd);
    out.status = ReadOutcome::Status::NotRegular;
    out.what = what;
    return -1;
  }
  size = st.st_size > 0 ? static_cast<u64>(st.st_size) : 0;
  if (size > limit) {
    ::close(fd);
    out.status = ReadOutcome::Status::TooLarge;
    out.size = size;
    return -1;
  }
  return fd;
}

// Reads the descriptor to its end in pieces of one fixed buffer, handing each
// to `piece`, then closes it; a file that grows past `limit` meanwhile is
// read up to one piece past the limit and refused as TooLarge.
void read_pieces(int fd, u64 limit, ReadOutcome& out, const std::function<void(ByteView)>& piece) {
  u8 buffer[1 << 16];
  u64 total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.status = ReadOutcome::Status::System;
      out.error = last_error();
      break;
    }
    if (n == 0) break;
    total += static_cast<u64>(n);
    if (total > limit) {
      out.status = ReadOutcome::Status::TooLarge;
      out.size = total;
      break;
    }
    piece(ByteView(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
}

}  // namespace

ReadOutcome read_regular(const std::string& path, u64 limit) {
  ReadOutcome out;
  u64 size = 0;
  const int fd = open_regular(path, limit, out, size);
  if (fd < 0) return out;
  out.bytes.reserve(static_cast<std::size_t>(size));
  read_pieces(fd, limit, out,
              [&out](ByteView piece) { out.bytes.insert(out.bytes.end(), piece.begin(), piece.end()); });
  if (!out.ok()) out.bytes.clear();
  return out;
}

ReadOutcome read_in_pieces(const std::string& path, u64 limit, const std::function<void(ByteView)>& piece) {
  ReadOutcome out;
  u64 size = 0;
  const int fd = open_regular(path, limit, out, size);
  if (fd < 0) return out;
  read_pieces(fd, limit, out, piece);
  return out;
}

ReadOutcome digest_regular(const std::string& path, u64 limit, sha256::Digest& digest) {
  sha256::Hasher hasher;
  ReadOutcome out = read_in_pieces(path, limit, [&hasher](ByteView piece) { hasher.update(piece); });
  if (out.ok()) digest = hasher.finish();
  return out;
}

std::string read_error(const std::string& path, const ReadOutcome& outcome, u64 limit, std::string_view kind) {
  switch (outcome.status) {
    case ReadOutcome::Status::Read:
      break;
    case ReadOutcome::Status::System:
      return path + ": " + std::strerror(outcome.error);
    case ReadOutcome::Status::NotRegular:
      return path + ": " + std::string(outcome.what) + ", not a regular file; not opened";
    case ReadOutcome::Status::TooLarge:
      return path + ": " + std::to_string(outcome.size) + " bytes, above the limit of " + std::to_string(limit) +
             " bytes for " + std::string(kind) + "; not read";
  }
  return path + ": read";
}

// --- Temporary names ----------------------------------------------------------------------

u64 temporary_nonce() {
  u64 nonce = 0;
  if (::getrandom(&nonce, sizeof nonce, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof nonce)) return nonce;
  // Without the system's random bytes: the clock and a counter, mixed.
  static std::atomic<u64> counter{0};
  u64 x = static_cast<u64>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return x;
}

std::string temporary_stem(std::string_view file_name) {
  if (file_name.size() + kLongestSuffix <= kNameMax) return std::string(file_name);
  // Shortened, never inside a UTF-8 sequence, and told apart from other
  // long names by the hash of the whole name.
  std::size_t keep = kNameMax - kLongestSuffix - kHashMark;
  while (keep > 0 && (static_cast<u8>(file_name[keep]) & 0xC0) == 0x80) --keep;
  char hash[10];
  std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(fnv1a(file_name)));
  return std::string(file_name.substr(0, keep)) + hash;
}

std::string temporary_name(std::string_view file_name, u64 pid, u64 nonce) {
  std::string name = temporary_stem(file_name);
  name += kTemporaryMark;
  name += std::to_string(pid);
  name += "-";
  name += std::to_string(nonce);
  return name;
}

u64 temporary_owner(std::string_view entry, std::string_view file_name) {
  const std::string stem = temporary_stem(file_name);
  if (!entry.starts_with(stem)) return 0;
  entry.remove_prefix(stem.size());
  if (!entry.starts_with(kTemporaryMark)) return 0;
  entry.remove_prefix(kTemporaryMark.size());
  u64 pid = 0;
  u64 nonce = 0;
  if (!take_number(entry, pid) || entry.empty() || entry.front() != '-') return 0;
  entry.remove_prefix(1);
  if (!take_number(entry, nonce) || !entry.empty()) return 0;
  return pid;
}

// --- Durable write -----------------------------------------------------------------------

void remove_stale(const std::string& folder, std::string_view file_name) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  const u64 self = static_cast<u64>(::getpid());
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    const u64 pid = temporary_owner(name, file_name);
    if (pid == 0 || pid == self) continue;
    // A writer that still runs keeps its file.
    if (pid > static_cast<u64>(INT32_MAX)) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Only a regular file no one holds locked, reached without following links.
    const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      (void)::unlinkat(dir_fd, e->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

const DiskCalls& system_disk() {
  static const DiskCalls calls{create_new,  write_all,   sync,        close_fd,
                               rename_file, open_folder, remove_file, remove_stale};
  return calls;
}

bool split(const std::string& path, std::string& folder, std::string& file_name) {
  const std::filesystem::path full(path);
  file_name = full.filename().string();
  if (file_name.empty() || file_name == "." || file_name == "..") return false;
  std::filesystem::path parent = full.parent_path();
  if (parent.empty()) parent = ".";
  folder = parent.string();
  return true;
}

int replaceable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return last_error();
  const mode_t mode = st.st_mode;
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISLNK(mode)) return kLinkAtName;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return kDeviceAtName;
  if (S_ISFIFO(mode)) return kPipeAtName;
  if (S_ISSOCK(mode)) return kSocketAtName;
  return kOtherAtName;
}

int write_streamed(const std::string& path, const Producer& fill, const DiskCalls& disk) {
  // Folder and file name; the temporary file stays in the same folder.
  std::string folder;
  std::string file_name;
  if (!split(path, folder, file_name)) return EINVAL;
  // Only nothing or a regular file may stand at the name: anything else is
  // refused before a byte is written, and left as it is.
  if (const int refused = replaceable(path); refused != 0 && refused != ENOENT) return refused;
  // Create it under a fresh random name, never over an existing file; a name
  // someone planted is passed over for another.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    temporary =
        (std::filesystem::path(folder) / temporary_name(file_name, static_cast<u64>(::getpid()), temporary_nonce()))
            .string();
    const int e = disk.create_new(temporary, fd);
    if (e == 0) break;
    if (e != EEXIST || attempt + 1 >= kTemporaryTries) return e;
  }
  // Write, flush, close, rename; a failure removes the temporary file
  // and leaves the final name as it was.
  const auto abandon = [&](int error) {
    (void)disk.remove(temporary);
    return error;
  };
  const Sink sink = [&disk, fd](ByteView bytes) { return disk.write_all(fd, bytes); };
  if (const int e = fill(sink); e != 0) {
    (void)disk.close(fd);
    return abandon(e);
  }
  if (const int e = disk.sync(fd); e != 0) {
    (void)disk.close(fd);
    return abandon(e);
  }
  if (const int e = disk.close(fd); e != 0) return abandon(e);
  if (const int e = disk.rename(temporary, path); e != 0) return abandon(e);
  // Flush the folder so the rename itself is on disk. The complete file is
  // already in place under its final name: a failure here cannot be undone
  // and loses nothing, so the write stands as done.
  int folder_fd = -1;
  if (disk.open_folder(folder, folder_fd) == 0) {
    (void)disk.sync(folder_fd);
    (void)disk.close(folder_fd);
  }
  // What killed writers of the same file left behind.
  if (disk.remove_stale) disk.remove_stale(folder, file_name);
  return 0;
}

int write(const std::string& path, ByteView bytes, const DiskCalls& disk) {
  return write_streamed(
      path, [bytes](const Sink& sink) { return sink(bytes); }, disk);
}

const DiskCalls& batch_disk() {
  static const DiskCalls calls{create_new,  write_all,   [](int) { return 0; },
                               close_fd,    rename_file, [](const std::string&, int&) { return ENOTSUP; },
                               remove_file, nullptr};
  return calls;
}

int sync_tree(const std::string& folder) {
  int fd = -1;
  if (const int e = open_folder(folder, fd); e != 0) return e;
  const int e = ::syncfs(fd) != 0 ? last_error() : 0;
  (void)::close(fd);
  return e;
}

std::string write_cause(int error) {
  switch (error) {
    case EISDIR:
      return "a folder stands at this name";
    case kLinkAtName:
      return "a symbolic link stands at this name";
    case kDeviceAtName:
      return "a device stands at this name";
    case kPipeAtName:
      return "a named pipe stands at this name";
    case kSocketAtName:
      return "a socket stands at this name";
    case kOtherAtName:
      return "something other than a regular file stands at this name";
    case EINVAL:
      return "no file name";
    case kProducerStopped:
      return "its contents could not be made";
    default:
      return std::strerror(error > 0 ? error : EIO);
  }
}

std::string write_error(const std::string& path, int error) {
  return path + ": " + write_cause(error) + "; nothing written";
}

// --- Holding a folder --------------------------------------------------------------------

std::optional<FolderHold> FolderHold::take(const std::string& folder, Wait wait, int* error) {
  // The folder the name leads to, links followed: the lock is on that folder,
  // whatever name another program reaches it by.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  const int operation = wait == Wait::yes ? LOCK_EX : LOCK_EX | LOCK_NB;
  int locked = 0;
  while ((locked = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    if (error != nullptr) *error = errno;
    ::close(fd);
    return std::nullopt;
  }
  return FolderHold(fd);
}

FolderHold::FolderHold(FolderHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHold& FolderHold::operator=(FolderHold&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

FolderHold::~FolderHold() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ov_common::file_io
