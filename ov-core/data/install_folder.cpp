// Reading the installation's legacy files and its stage files from a folder.
#include "data/install_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "data/stage_name.hpp"

namespace ov_core::mission_files {

// An empty b is skipped, since appending an empty path would leave a trailing separator. An
// absolute a or b would replace what stands before it, so the callers here pass relative names
// that are fixed or already checked.
std::string join(const std::string& folder, std::string_view a, std::string_view b) {
  std::filesystem::path p(folder);
  p /= std::filesystem::path(std::string(a));
  if (!b.empty()) p /= std::filesystem::path(std::string(b));
  return p.string();
}

// Gathers the file in pieces of at most 64 KiB until read reports the end, so no size is needed
// beforehand; an empty file gives empty Bytes, not an error.
FilesResult<Bytes> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unexpected(Error::file_system(path, std::error_code(errno, std::generic_category())));
  Bytes bytes;
  u8 buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal arrived before any data; no bytes were taken, so the read is repeated.
      if (errno == EINTR) continue;
      // Saved before close, which may change errno.
      const int error = errno;
      ::close(fd);
      return Unexpected(Error::file_system(path, std::error_code(error, std::generic_category())));
    }
    if (n == 0) break;
    // A read may return fewer bytes than asked, so only the first n of the buffer count.
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

// --- Errors ------------------------------------------------------------------------

Error Error::file_system(const std::string& path, std::error_code code) {
  Error e(Kind::FileSystem, path + ": " + code.message());
  e.code_ = code;
  return e;
}

Error Error::engine(const EngineError& error) {
  Error e(Kind::Engine, error.display());
  e.engine_ = error;
  return e;
}

Error Error::slice_size(const std::string& path, std::size_t expected, std::size_t actual) {
  return Error(Kind::SliceSize,
               path + ": expected " + std::to_string(expected) + " bytes, found " + std::to_string(actual));
}

Error Error::integer_range(const std::string& path, u64 value) {
  return Error(Kind::IntegerRange, path + ": value " + std::to_string(value) + " out of range");
}

Error Error::text(std::string text) { return Error(Kind::Text, std::move(text)); }

// --- Install folder ------------------------------------------------------------------

FilesResult<Files> Files::read(const std::string& folder) {
  Files out;
  for (std::size_t i = 0; i < kInstallFiles.size(); ++i) {
    // Slot i holds kInstallFiles[i], which kMonstreIni and kTextesTxt rely on; a failure returns
    // the error and drops the files read so far.
    OV_ASSIGN(out.files[i], read_file(join(folder, kInstallFolder, kInstallFiles[i])));
  }
  return out;
}

FilesResult<std::string> stage_file_name(std::string_view name) {
  // The parsed stage serves only as the check; the name returned is built from the original text.
  const auto stage = mission_entry::Stage::parse(ByteView(reinterpret_cast<const u8*>(name.data()), name.size()));
  if (!stage) return Unexpected(Error::engine(stage.error()));
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

FilesResult<Bytes> Files::stage_file(const std::string& folder, std::string_view name) {
  // Only a stage file name of the campaign; nothing else reaches the disk.
  OV_ASSIGN(const std::string upper, stage_file_name(name));
  return read_file(join(folder, kStageFolder, upper));
}

}  // namespace ov_core::mission_files
