/*
 * Opens what the player pointed at and reads files from it, turning failures into an Error that
 * names the CD path or the source. A cue sheet only supplies the name of the image to open. Image
 * reads go through iso::Image, whose errors failure() translates; folder reads first pass
 * resolve(), which turns a CD path into the spelling on disk, then file_io, whose outcomes
 * folder_read_error() translates. Reads of both kinds are held to kCdFileLimit, while size()
 * answers none on failure instead of giving an error.
 */
#include "Ostvar/import/cd_source.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/file_io.hpp"
#include "media/cue_sheet.hpp"

namespace ostvar::import {
namespace {

namespace fs = std::filesystem;
namespace iso = ov_media::iso9660;
namespace file_io = ov_common::file_io;

// A cue sheet is a few lines of text.
constexpr std::uint64_t kCueLimit = 1 << 20;

std::string too_large_cause() {
  return "passa do limite de " + std::to_string(kCdFileLimit) + " bytes de um arquivo do CD";
}

// A trailing slash leaves the normalized path without a file name, so "/mnt/cd/" steps up to
// "/mnt/cd" and gives "cd". The root has no such parent to use and gives an empty label.
std::string last_component(const std::string& path) {
  fs::path p = fs::path(path).lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p.filename().string();
}

// The "/"-separated parts of a path, empty ones dropped.
std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // The last part has no slash after it, so min() ends it at the path's size, and the next start,
  // one past the size, stops the loop. "/A//B" gives "A" and "B".
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

// A name a cue sheet gives stays beside the sheet: never absolute, never through "..".
bool stays_in_folder(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  // Any ".." part is refused, even in a name such as "a/../b" that would end up inside the folder.
  for (const auto& part : parts_of(name)) {
    if (part == "..") return false;
  }
  return true;
}

Result<std::unique_ptr<ImageSource>, Error> make_image(Result<iso::Image, iso::Error> opened, std::string path,
                                                       std::string label) {
  // The particular ISO error is dropped here: whatever kept the image from opening, the player is
  // told only that the source was not recognised.
  if (!opened) return fail(Error::unrecognized(label));
  return std::make_unique<ImageSource>(std::move(*opened), std::move(path), std::move(label));
}

}  // namespace

Result<std::unique_ptr<ImageSource>, Error> ImageSource::open(const std::string& path) {
  std::string label = last_component(path);
  return make_image(iso::Image::open(iso::open_file(path)), path, std::move(label));
}

Result<std::unique_ptr<ImageSource>, Error> ImageSource::over(std::span<const std::uint8_t> bytes, std::string label) {
  return make_image(iso::Image::open(iso::over(bytes)), "", std::move(label));
}

std::optional<std::string> ImageSource::raw_image() const {
  // An in-memory image has no file to cut tracks from, whatever its sector size, so the path is
  // tested as well as the layout.
  if (path_.empty() || image_.layout().sector_bytes != iso::kRawSectorBytes) return std::nullopt;
  return path_;
}

std::optional<std::uint64_t> Source::size(const std::string&) { return std::nullopt; }

// This default calls the virtual file(), so a source that overrides only file() can still be
// streamed. The piece function runs once, after the whole read has succeeded, and also for an
// empty file, with an empty span.
Result<void, Error> Source::stream(const std::string& cd_path, const Piece& piece) {
  auto bytes = file(cd_path);
  if (!bytes) return fail(std::move(bytes).error());
  piece(*bytes);
  return {};
}

Error ImageSource::failure(const std::string& cd_path, iso::Error error) {
  // These two errors speak for themselves. For the others a second look-up decides: if the
  // directories still lead to the entry, the fault lies in its data; if not, in the volume itself.
  if (error == iso::Error::missing) return Error::missing(cd_path);
  if (error == iso::Error::too_large) return Error::unreadable(cd_path, too_large_cause());
  // The directories name the file but its sectors are not all there: the
  // image was cut short.
  if (image_.find(cd_path)) return Error::truncated(label_, cd_path);
  return Error::unrecognized(label_);
}

Result<Bytes, Error> ImageSource::file(const std::string& cd_path) {
  auto bytes = image_.file(cd_path, kCdFileLimit);
  if (bytes) return std::move(*bytes);
  return fail(failure(cd_path, bytes.error()));
}

std::optional<std::uint64_t> ImageSource::size(const std::string& cd_path) {
  const auto entry = image_.find(cd_path);
  // A directory has an extent with a length too, but file sizes are all this may report.
  if (!entry || entry->directory) return std::nullopt;
  return entry->extent.length;
}

Result<void, Error> ImageSource::stream(const std::string& cd_path, const Piece& piece) {
  auto entry = image_.find(cd_path);
  if (!entry) return fail(failure(cd_path, entry.error()));
  // The kind and the size are checked before any piece is handed over, so a caller gets no data
  // from an entry refused here. A file of exactly kCdFileLimit bytes is accepted.
  if (entry->directory) return fail(failure(cd_path, iso::Error::missing));
  if (entry->extent.length > kCdFileLimit) return fail(failure(cd_path, iso::Error::too_large));
  auto streamed = image_.stream(entry->extent, piece);
  if (!streamed) return fail(failure(cd_path, streamed.error()));
  return {};
}

// Walks down from base one part at a time, listing each folder and appending the name as the disk
// spells it, so the returned path can be opened on a file system that tells letter cases apart. A
// path with no parts, such as "" or "/", is missing rather than the base itself.
Result<std::string, Error> resolve(const std::string& base, const std::string& cd_path) {
  fs::path current(base);
  const auto parts = parts_of(cd_path);
  if (parts.empty()) return fail(Error::missing(cd_path));
  for (const auto& part : parts) {
    const std::string wanted = iso::normalized(part);
    if (wanted.empty()) return fail(Error::missing(cd_path));
    // Of the names that match in any letter case, the first in byte order,
    // whatever order the folder lists them in ("INSTALHD" before "instalhd").
    std::error_code ec;
    std::string chosen;
    // The listing leaves out "." and "..", so the chosen name is an entry directly below the
    // current folder.
    for (fs::directory_iterator it(current, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (iso::normalized(name) == wanted && (chosen.empty() || name < chosen)) chosen = name;
    }
    // A folder that cannot be listed counts as empty.
    if (chosen.empty()) return fail(Error::missing(cd_path));
    current /= chosen;
    // The CD's files hold no links out of their folder: a link is named, never followed.
    struct stat st {};
    // lstat looks at the link itself, where stat would look at its target. The test runs at each
    // level, before the next round lists the folder, because that listing would follow a link.
    if (::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const std::string at = current.lexically_relative(base).string();
      return fail(Error::unreadable(cd_path, at + " é um link simbólico, que a importação não segue"));
    }
  }
  return current.string();
}

Result<std::unique_ptr<FolderSource>, Error> FolderSource::open(const std::string& path) {
  std::string label = last_component(path);
  // Only the presence of the entry counts here; its resolved path is discarded, and later reads
  // resolve their own paths from the root.
  if (!resolve(path, "INSTALHD")) return fail(Error::not_cd_folder(label));
  return std::unique_ptr<FolderSource>(new FolderSource(path, std::move(label)));
}

namespace {

// The error of a file of a folder that could not be read.
Error folder_read_error(const std::string& cd_path, const std::string& found, const file_io::ReadOutcome& read) {
  using Status = file_io::ReadOutcome::Status;
  switch (read.status) {
    case Status::Read:
      break;
    case Status::NotRegular: {
      struct stat st {};
      // The read outcome does not say what kind of thing was found, so it is looked up again for
      // the message; if that fails too, general wording is used.
      const bool known = ::stat(found.c_str(), &st) == 0;
      return Error::unreadable(
          cd_path,
          "é " + (known ? kind_in_words(st.st_mode) : std::string("um arquivo especial")) + ", não um arquivo comum");
    }
    case Status::TooLarge:
      return Error::unreadable(cd_path, "tem " + std::to_string(read.size) + " bytes; " + too_large_cause());
    case Status::System:
      // The name was there when resolve() listed the folder, so ENOENT here means that it went
      // away before the read. It is reported like a file that was never there.
      if (read.error == ENOENT) return Error::missing(cd_path);
      return Error::unreadable(cd_path, system_description(read.error));
  }
  return Error::missing(cd_path);
}

}  // namespace

Result<Bytes, Error> FolderSource::file(const std::string& cd_path) {
  auto found = resolve(root_, cd_path);
  if (!found) return fail(found.error());
  auto read = file_io::read_regular(*found, kCdFileLimit);
  if (read.ok()) return std::move(read.bytes);
  return fail(folder_read_error(cd_path, *found, read));
}

std::optional<std::uint64_t> FolderSource::size(const std::string& cd_path) {
  const auto found = resolve(root_, cd_path);
  struct stat st {};
  // Each failure, from an unresolved name to something that is not a regular file, gives none; the
  // caller learns the reason from file() or stream().
  if (!found || ::stat(found->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

Result<void, Error> FolderSource::stream(const std::string& cd_path, const Piece& piece) {
  auto found = resolve(root_, cd_path);
  if (!found) return fail(found.error());
  const auto read = file_io::read_in_pieces(*found, kCdFileLimit, piece);
  if (read.ok()) return {};
  return fail(folder_read_error(cd_path, *found, read));
}

Result<std::unique_ptr<Source>, Error> open_source(const std::string& path) {
  const std::string label = last_component(path);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  // A path that cannot be examined is reported in the same way as one that does not exist.
  if (ec || !fs::exists(status)) return fail(Error::not_found(path));
  if (fs::is_directory(status)) {
    auto folder = FolderSource::open(path);
    if (!folder) return fail(folder.error());
    return std::unique_ptr<Source>(std::move(*folder));
  }
  std::string extension = fs::path(path).extension().string();
  // Folds ASCII letters only, without regard to the locale, so ".CUE" and ".Cue" both match below.
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::string image_path = path;
  if (extension == ".cue") {
    const auto read = file_io::read_regular(path, kCueLimit);
    if (!read.ok()) return fail(Error::unrecognized(label));
    // The view borrows the bytes held by read, which must stay alive while the text is in use.
    const std::string_view text(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
    const auto name = ov_media::cue_sheet::image_name(text);
    if (!name || !stays_in_folder(*name)) return fail(Error::unrecognized(label));
    // The image name is taken relative to the sheet, not to the current folder: "/cd/jogo.cue"
    // naming "JOGO.BIN" gives "/cd/JOGO.BIN".
    image_path = (fs::path(path).parent_path() / *name).string();
    if (!fs::exists(image_path, ec)) return fail(Error::not_found(image_path));
  }
  auto image = ImageSource::open(image_path);
  if (!image) return fail(image.error());
  return std::unique_ptr<Source>(std::move(*image));
}

}  // namespace ostvar::import
