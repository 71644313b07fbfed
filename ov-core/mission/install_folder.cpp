// Reading the installation's legacy files, its stage files and a recorded
// presentation from folders.
#include "mission/install_folder.hpp"

#include "mission/mission_entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace ov_core::mission_files {

namespace {

// The length check against this value comes before the u32 is read, which keeps that read inside
// the file.
constexpr std::size_t kCursorFileSize = 4;
constexpr u64 kCursorLimit = 65536;

using Path = std::filesystem::path;

// Appending an absolute path with /= would replace the folder, so both parts must be relative. The
// callers here pass fixed names, numbered asset names or a stage name that parse_stage has
// accepted.
std::string join(const std::string& folder, std::string_view a, std::string_view b = {}) {
  Path p(folder);
  p /= Path(std::string(a));
  if (!b.empty()) p /= Path(std::string(b));
  return p.string();
}

// The whole file; the system's error when it cannot be opened or read.
FilesResult<Bytes> read_whole(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing to a program started with exec while the file is
  // open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unexpected(Error::file_system(path, std::error_code(errno, std::generic_category())));
  Bytes bytes;
  u8 buffer[1 << 16];
  for (;;) {
    // A read may return fewer bytes than asked for, so the loop goes on until it returns 0. A file
    // of 70,000 bytes needs at least two reads that bring data and one that returns 0.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal that interrupts the read is no failure; the same read is tried again.
      if (errno == EINTR) continue;
      // close may change errno, so the cause is saved first.
      const int error = errno;
      ::close(fd);
      return Unexpected(Error::file_system(path, std::error_code(error, std::generic_category())));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

// --- Errors ------------------------------------------------------------------------

Error Error::file_system(const std::string& path, std::error_code code) {
  Error e(Kind::FileSystem, path + ": " + code.message());
  // The code is kept beside the text, so a caller can test for the cause without parsing the
  // message.
  e.code_ = code;
  return e;
}

Error Error::engine(const EngineError& error) {
  Error e(Kind::Engine, error.display());
  // The whole engine error is kept; explain needs its kind, name and number, which the text alone
  // would not give reliably.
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
  // The index ties each file to its place in kInstallFiles. stage relies on it when it passes the
  // files on by number, so the array's order must not change alone.
  for (std::size_t i = 0; i < kInstallFiles.size(); ++i) {
    OV_ASSIGN(out.files[i], read_whole(join(folder, kInstallFolder, kInstallFiles[i])));
  }
  return out;
}

namespace {

// The stage of a campaign name with the name upper-cased; the name error of
// mission entry for any other name.
FilesResult<std::pair<mission_entry::Stage, std::string>> parse_stage(std::string_view name) {
  // The name is checked before a path is built from it, so a refused name gives an engine error
  // and not a file system error.
  const auto stage = mission_entry::Stage::parse(ByteView(reinterpret_cast<const u8*>(name.data()), name.size()));
  if (!stage) return Unexpected(Error::engine(stage.error()));
  std::string upper(name);
  // Only a to z change, whatever the locale: "monde01.eta" becomes "MONDE01.ETA". This matters
  // where file names are case-sensitive.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::pair{*stage, upper};
}

}  // namespace

FilesResult<Bytes> Files::stage_file(const std::string& folder, std::string_view name) {
  // Only a stage file name of the campaign; nothing else reaches the disk.
  OV_ASSIGN(const auto parsed, parse_stage(name));
  // WORLD/<NAME>.
  return read_whole(join(folder, kStageFolder, parsed.second));
}

FilesResult<memory::MemoriaJogo> Files::stage(const std::string& folder, std::string_view name,
                                              const mission_boot::BootSettings& settings) const {
  // The stage and its file.
  OV_ASSIGN(const auto parsed, parse_stage(name));
  // The stage file is read before the start is run, so a missing one is reported as a file system
  // error.
  OV_ASSIGN(const Bytes stage_bytes, read_whole(join(folder, kStageFolder, parsed.second)));
  // The mission start, without EVENTS input.
  const mission_boot::LegacyFiles legacy{files[0], files[1], files[2], files[3], files[4], files[5], files[6]};
  // Files 0 to 6 go in as the legacy set; MONSTRE.INI and TEXTES.TXT, 7 and 8, are passed
  // separately.
  auto image =
      mission_entry::load_stage_inner(legacy, settings, parsed.first, stage_bytes, files[7], files[8], nullptr);
  if (!image) return Unexpected(Error::engine(image.error()));
  // *image is an lvalue, so without the move the memory would be copied into the result.
  return std::move(*image);
}

FilesResult<frame::FrameInput> frame_input(const std::string& path) {
  OV_ASSIGN(const Bytes bytes, read_whole(path));
  // The length must match exactly before the bytes are decoded; a longer file is refused as well.
  if (bytes.size() != frame::FrameInput::kBytes) return Unexpected(Error::text("expected 72-byte host FrameInput"));
  return frame::FrameInput::from_bytes(bytes);
}

// --- Presentation folder -----------------------------------------------------------------

FilesResult<Presentation> Presentation::read(const std::string& folder) {
  Presentation p;
  // The nine asset files.
  auto assets = std::make_shared<std::array<Bytes, 9>>();
  for (std::size_t i = 0; i < assets->size(); ++i) {
    OV_ASSIGN((*assets)[i], read_whole(join(folder, "asset" + std::to_string(i) + ".bin")));
  }
  // The two frame inputs.
  OV_ASSIGN(p.input1, frame_input(join(folder, "input1.bin")));
  OV_ASSIGN(p.input2, frame_input(join(folder, "input2.bin")));
  // The array is filled while it can still be written, then handed over as a pointer to const, so
  // renderers that share it cannot change it through p.
  p.assets = std::move(assets);
  // Surface, keys, cache and cursor, in this order.
  OV_ASSIGN(p.surface, read_whole(join(folder, "surface.bin")));
  OV_ASSIGN(p.keys, read_whole(join(folder, "keys.bin")));
  OV_ASSIGN(p.cache, read_whole(join(folder, "cache.bin")));
  const std::string cursor_path = join(folder, "cursor.bin");
  OV_ASSIGN(const Bytes cursor, read_whole(cursor_path));
  // The cursor: a little-endian u32 below 65,536.
  if (cursor.size() != kCursorFileSize)
    return Unexpected(Error::slice_size(cursor_path, kCursorFileSize, cursor.size()));
  const u32 value = le::u32_at(cursor.data());
  // 65,535 passes and 65,536 is refused, so the cast to u16 below loses nothing.
  if (value >= kCursorLimit) return Unexpected(Error::integer_range(cursor_path, value));
  p.cursor = static_cast<u16>(value);
  return p;
}

}  // namespace ov_core::mission_files
