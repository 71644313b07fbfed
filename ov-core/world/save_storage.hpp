// Saved games on disk and around the codec: reading a saved-game file, writing
// one durably (a temporary file beside it, flushed, renamed over the old one,
// the folder flushed), the snapshot kept at the start of a stage as its
// autosave, and the replay of the inputs a loaded game still had queued.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "world/save.hpp"
#include "world/world.hpp"
#include "util/bytes.hpp"

namespace ov_core::save {

// Reads and decodes a saved-game file. Io for a file that cannot be opened
// or read; a file above the largest valid size is Limit, unread beyond it.
SaveResult<Loaded> load_file(const std::string& path);

// Stores the bytes durably under path. The final name only ever changes by
// the rename of a complete, flushed temporary file, so a failure leaves the
// previous file as it was.
SaveStatus write_file(const std::string& path, ByteView bytes);

// encode, then write_file.
SaveStatus save_file(const std::string& path, const state::World& world, const ResumeState& resume);

// The temporary file name beside `file_name`: "<file_name>.tmp-<pid>-<counter>".
std::string temporary_name(std::string_view file_name, u64 pid, u64 counter);

// The process-wide counter that numbers temporary files.
std::atomic<u64>& temporary_counter();

// The saved-game bytes captured at the start of the current stage.
class StageAutosave {
 public:
  // Encodes the world; on success the new bytes replace the held ones, on
  // failure the held ones stay and the error is returned.
  SaveStatus capture(const state::World& world, const ResumeState& resume);

  const std::optional<Bytes>& bytes() const noexcept { return bytes_; }
  void clear() noexcept { bytes_.reset(); }

 private:
  std::optional<Bytes> bytes_;
};

// The file-system calls of a durable write, one per step, so that a test can
// make any step fail. Each returns 0 or an errno value, as the system does.
struct DiskCalls {
  std::function<int(const std::string& path, int& fd)> create_new;  // create, failing if it exists
  std::function<int(int fd, ByteView bytes)> write_all;
  std::function<int(int fd)> sync;
  std::function<int(int fd)> close;
  std::function<int(const std::string& from, const std::string& to)> rename;
  std::function<int(const std::string& folder, int& fd)> open_folder;
  std::function<int(const std::string& path)> remove;
};

// The system's own calls.
const DiskCalls& system_disk();

// write_file through the given calls.
SaveStatus write_file_with(const std::string& path, ByteView bytes, const DiskCalls& disk);

}  // namespace ov_core::save
