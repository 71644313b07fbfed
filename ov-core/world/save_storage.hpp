// Saved games on disk and around the codec: reading a saved-game file, writing
// one durably (a temporary file beside it, flushed, renamed over the old one,
// the folder flushed), the snapshot kept at the start of a stage as its
// autosave, and the replay of the inputs a loaded game still had queued.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_io.hpp"
#include "util/bytes.hpp"
#include "world/save.hpp"
#include "world/world.hpp"

namespace ov_core::save {

// Reads and decodes a saved-game file. Io for a file that cannot be opened
// or read, or that is no regular file (a named pipe is not waited on); a file
// above the largest valid size is Limit, unread. The world answers with
// `screens` (decode).
SaveResult<Loaded> load_file(const std::string& path, std::shared_ptr<const state::Screens> screens = nullptr);

// What is wrong in plain words, for an error line about a saved-game file:
// "not a saved game, or a damaged one (truncated)", "No such file or directory",
// "a device stands at this name; nothing written".
std::string message(const SaveError& error);

// Stores the bytes durably under path (ov_common::file_io::write). The final name only
// ever changes by the rename of a complete, flushed temporary file, so a
// failure leaves the previous file as it was; a success removes the temporary
// files of the same name that killed writers left in the folder.
SaveStatus write_file(const std::string& path, ByteView bytes);

// encode, then write_file.
SaveStatus save_file(const std::string& path, const world::World& world, const ResumeState& resume);

// The temporary file name beside `file_name` (ov_common::file_io::temporary_name):
// "<file_name>.tmp-<pid>-<nonce>", the stem shortened for a very long name.
using ov_common::file_io::temporary_name;

// The saved-game bytes captured at the start of the current stage.
class StageAutosave {
 public:
  // Encodes the world; on success the new bytes replace the held ones, on
  // failure the held ones stay and the error is returned.
  SaveStatus capture(const world::World& world, const ResumeState& resume);

  const std::optional<Bytes>& bytes() const noexcept { return bytes_; }
  void clear() noexcept { bytes_.reset(); }

 private:
  std::optional<Bytes> bytes_;
};

// The file-system calls of a durable write (ov_common::file_io::DiskCalls), one per
// step, so that a test can make any step fail.
using ov_common::file_io::DiskCalls;
using ov_common::file_io::system_disk;

// write_file through the given calls.
SaveStatus write_file_with(const std::string& path, ByteView bytes, const DiskCalls& disk);

}  // namespace ov_core::save
