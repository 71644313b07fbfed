// Reading and durable writing of saved-game files, the stage-start autosave
// and the replay of pending inputs.
#include "world/save_storage.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace ov_core::save {

namespace {

// A failed write of the file, its cause in words.
Unexpected<SaveError> write_failure(const std::string& path, int error) {
  return Unexpected(SaveError::io(std::error_code(error, std::generic_category()),
                                  ov_common::file_io::write_cause(error) + "; nothing written", path));
}

// A failed read of the file, its cause in words.
Unexpected<SaveError> read_failure(const std::string& path, int error, std::string cause) {
  return Unexpected(SaveError::io(std::error_code(error, std::generic_category()), std::move(cause), path));
}

}  // namespace

std::string message(const SaveError& error) {
  switch (error.kind()) {
    case SaveError::Kind::Invalid:
      return "not a saved game, or a damaged one (" + std::string(error.text()) + ")";
    case SaveError::Kind::Version:
      return "saved by another version (format " + std::to_string(error.format()) + ", schema " +
             std::to_string(error.schema()) + ")";
    case SaveError::Kind::Checksum:
      return "damaged: its checksum does not match its contents";
    case SaveError::Kind::Limit:
      return "larger than any saved game";
    case SaveError::Kind::Busy:
      return "busy: another save or load is under way";
    case SaveError::Kind::Engine:
      return "the engine refused its contents: " + error.engine_error().display();
    case SaveError::Kind::Io:
      return error.io_cause();
  }
  return error.diagnostic();
}

// --- Reading -------------------------------------------------------------------------

SaveResult<Loaded> load_file(const std::string& path, std::shared_ptr<const state::Screens> screens) {
  // A regular file of at most the largest valid size, its size checked
  // before anything is read.
  ov_common::file_io::ReadOutcome read = ov_common::file_io::read_regular(path, kMaxFile);
  switch (read.status) {
    case ov_common::file_io::ReadOutcome::Status::Read:
      break;
    case ov_common::file_io::ReadOutcome::Status::System:
      return read_failure(path, read.error, std::strerror(read.error));
    case ov_common::file_io::ReadOutcome::Status::NotRegular:
      return read_failure(path, read.what == "a folder" ? EISDIR : EINVAL,
                          std::string(read.what) + ", not a regular file; not opened");
    case ov_common::file_io::ReadOutcome::Status::TooLarge:
      return Unexpected(SaveError::limit());
  }
  return decode(read.bytes, std::move(screens));
}

// --- Durable write -----------------------------------------------------------------------

SaveStatus write_file_with(const std::string& path, ByteView bytes, const DiskCalls& disk) {
  // Nothing is touched for bytes no file may hold.
  if (bytes.size() > kMaxFile) return Unexpected(SaveError::limit());
  std::string folder;
  std::string file_name;
  if (!ov_common::file_io::split(path, folder, file_name)) return Unexpected(SaveError::invalid("file name"));
  if (const int e = ov_common::file_io::write(path, bytes, disk); e != 0) return write_failure(path, e);
  return {};
}

SaveStatus write_file(const std::string& path, ByteView bytes) { return write_file_with(path, bytes, system_disk()); }

SaveStatus save_file(const std::string& path, const world::World& world, const ResumeState& resume) {
  OV_ASSIGN(const Bytes bytes, encode(world, resume));
  return write_file(path, bytes);
}

// --- Autosave and replay ---------------------------------------------------------------------

SaveStatus StageAutosave::capture(const world::World& world, const ResumeState& resume) {
  OV_ASSIGN(Bytes bytes, encode(world, resume));
  bytes_ = std::move(bytes);
  return {};
}

Result<bool> ResumeState::step_pending(world::World& world, const frame::PhaseRunner& runner) {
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
