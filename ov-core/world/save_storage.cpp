// Reading and durable writing of saved-game files, the stage-start autosave
// and the replay of pending inputs.
#include "world/save_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ov_core::save {

namespace {

Unexpected<SaveError> io(int error) {
  return Unexpected(SaveError::io(std::error_code(error, std::generic_category())));
}

int last_error() { return errno != 0 ? errno : EIO; }

int create_new(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  return fd < 0 ? last_error() : 0;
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
  return std::rename(from.c_str(), to.c_str()) != 0 ? last_error() : 0;
}
int open_folder(const std::string& folder, int& fd) {
  fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? last_error() : 0;
}
int remove_file(const std::string& path) { return ::unlink(path.c_str()) != 0 ? last_error() : 0; }

}  // namespace

std::atomic<u64>& temporary_counter() {
  static std::atomic<u64> next{0};
  return next;
}

std::string temporary_name(std::string_view file_name, u64 pid, u64 counter) {
  std::string name(file_name);
  name += ".tmp-";
  name += std::to_string(pid);
  name += "-";
  name += std::to_string(counter);
  return name;
}

const DiskCalls& system_disk() {
  static const DiskCalls calls{create_new, write_all, sync, close_fd, rename_file, open_folder, remove_file};
  return calls;
}

// --- Reading -------------------------------------------------------------------------

SaveResult<Loaded> load_file(const std::string& path) {
  // Open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io(last_error());
  // At most one byte more than the largest valid file.
  constexpr std::size_t kReadLimit = kMaxFile + 1;
  Bytes bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    bytes.reserve(std::min(kReadLimit, static_cast<std::size_t>(st.st_size)));
  }
  constexpr std::size_t kChunk = 1 << 20;
  while (bytes.size() < kReadLimit) {
    const std::size_t want = std::min(kChunk, kReadLimit - bytes.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + want);
    const ssize_t n = ::read(fd, bytes.data() + at, want);
    if (n < 0) {
      if (errno == EINTR) {
        bytes.resize(at);
        continue;
      }
      const int error = last_error();
      ::close(fd);
      return io(error);
    }
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  ::close(fd);
  // Decode (which refuses a file above the limit).
  return decode(bytes);
}

// --- Durable write -----------------------------------------------------------------------

SaveStatus write_file_with(const std::string& path, ByteView bytes, const DiskCalls& disk) {
  // Nothing is touched for bytes no file may hold.
  if (bytes.size() > kMaxFile) return Unexpected(SaveError::limit());
  // Folder and file name; the temporary file stays in the same folder.
  const std::filesystem::path full(path);
  const std::string file_name = full.filename().string();
  if (file_name.empty() || file_name == "." || file_name == "..") return Unexpected(SaveError::invalid("file name"));
  std::filesystem::path folder = full.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary name.
  const u64 counter = temporary_counter().fetch_add(1, std::memory_order_relaxed);
  const std::string temporary = (folder / temporary_name(file_name, static_cast<u64>(::getpid()), counter)).string();
  // Create it, never over an existing file.
  int fd = -1;
  if (const int e = disk.create_new(temporary, fd); e != 0) return io(e);
  // Write, flush, close, rename; a failure removes the temporary file
  // and leaves the final name as it was.
  const auto abandon = [&](int error) -> SaveStatus {
    (void)disk.remove(temporary);
    return io(error);
  };
  if (const int e = disk.write_all(fd, bytes); e != 0) {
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
  // and loses nothing, so the save stands as done.
  int folder_fd = -1;
  if (disk.open_folder(folder.string(), folder_fd) == 0) {
    (void)disk.sync(folder_fd);
    (void)disk.close(folder_fd);
  }
  return {};
}

SaveStatus write_file(const std::string& path, ByteView bytes) { return write_file_with(path, bytes, system_disk()); }

SaveStatus save_file(const std::string& path, const state::World& world, const ResumeState& resume) {
  OV_ASSIGN(const Bytes bytes, encode(world, resume));
  return write_file(path, bytes);
}

// --- Autosave and replay ---------------------------------------------------------------------

SaveStatus StageAutosave::capture(const state::World& world, const ResumeState& resume) {
  OV_ASSIGN(Bytes bytes, encode(world, resume));
  bytes_ = std::move(bytes);
  return {};
}

Result<bool> ResumeState::step_pending(state::World& world, const frame::PhaseRunner& runner) {
  if (pending.empty()) return false;
  // A copy: the input stays queued until its step has succeeded.
  const PendingInput& first = pending.front();
  // A failure leaves the queue and the frame input as they were.
  OV_ASSIGN(const frame::FrameInput next, world.input_step(first.phase, input, first.input, runner));
  // Only then does the input leave the queue.
  input = next;
  pending.pop_front();
  return true;
}

}  // namespace ov_core::save
