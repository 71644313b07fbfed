/*
 * Finds and reads files in a CD image through a Storage, which is either an open file or a span of
 * memory. Image::open must come first: it settles the sector layout and the root extent that later
 * reads rely on. A path lookup starts at the root and goes down one directory per part, parsing
 * each directory's bytes into a map that the image keeps for later lookups. File and directory
 * contents both come from extent(), which falls back on stream() when user data is wrapped in raw
 * sectors.
 */
#include "media/iso9660.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/bytes.hpp"

namespace ov_media::iso9660 {

namespace le = ov_common::le;
namespace {

// Directory record fields.
constexpr std::size_t kRecordMinimum = 34;
constexpr std::size_t kRecordLba = 2;
constexpr std::size_t kRecordLength = 10;
constexpr std::size_t kRecordFlags = 25;
constexpr std::size_t kRecordNameLength = 32;
constexpr std::size_t kRecordName = 33;
constexpr std::uint8_t kFlagDirectory = 2;
// Primary volume descriptor fields.
constexpr std::size_t kRootLba = 158;
// Both root offsets point into a directory record embedded at byte 156 of the descriptor: 156 +
// kRecordLba = 158 and 156 + kRecordLength = 166.
constexpr std::size_t kRootLength = 166;
// Sectors read at once by a stream.
constexpr std::uint64_t kStreamSectors = 256;

// Owns the descriptor and closes it once; a copy would close it a second time, so copying is
// deleted. The size is the one measured at opening.
class FileStorage final : public Storage {
 public:
  explicit FileStorage(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileStorage() override { ::close(fd_); }  // a failure to close changes nothing read
  FileStorage(const FileStorage&) = delete;
  FileStorage& operator=(const FileStorage&) = delete;

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::uint8_t* into, std::size_t n) override {
    // Subtracting after the first test cannot wrap, whereas offset + n could.
    if (offset > size_ || n > size_ - offset) return false;
    while (n > 0) {
      // pread may deliver fewer bytes than asked, so the loop continues from where it stopped. A
      // result of 0 means the file ended early, for instance because it shrank after opening, and
      // fails the read.
      const auto got = ::pread(fd_, into, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      into += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemoryStorage final : public Storage {
 public:
  explicit MemoryStorage(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::uint8_t* into, std::size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(into, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::unique_ptr<Storage> open_file(const std::string& path) {
  // Never blocks on a named pipe; only a regular file is an image.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checks the descriptor rather than the path, so the file tested is the one that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileStorage>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<Storage> over(std::span<const std::uint8_t> bytes) { return std::make_unique<MemoryStorage>(bytes); }

// The version goes before the dots, so "readme.;1" becomes "README." and then "README". The other
// order would leave the dot in place.
std::string normalized(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (c == ';') break;  // the file version
    out.push_back(upper(c));
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::map<std::string, Entry> entries(std::span<const std::uint8_t> directory) {
  std::map<std::string, Entry> out;
  std::size_t at = 0;
  while (at < directory.size()) {
    const std::size_t length = directory[at];
    // Records do not cross sectors and the rest of a sector is zero-filled. From offset 2100 the
    // next record is sought at (2100 / 2048 + 1) * 2048 = 4096.
    if (length == 0) {
      // No further record in this sector.
      at = (at / kUserBytes + 1) * kUserBytes;
      continue;
    }
    // The minimum of 34 puts every fixed field and the first name byte within the record.
    if (length < kRecordMinimum || length > directory.size() - at) break;
    const auto record = directory.subspan(at, length);
    const std::size_t name_length = record[kRecordNameLength];
    // Advances before the checks below, so that a skipped record cannot be visited again.
    at += length;
    if (name_length == 0 || kRecordName + name_length > length) continue;
    const auto name = record.subspan(kRecordName, name_length);
    if (name_length == 1 && name[0] <= 1) continue;  // the directory itself, its parent
    if (std::any_of(name.begin(), name.end(), [](std::uint8_t b) { return b >= 0x80; })) continue;
    const std::string text(name.begin(), name.end());
    out[normalized(text)] = Entry{{le::u32_at(record.data() + kRecordLba), le::u32_at(record.data() + kRecordLength)},
                                  (record[kRecordFlags] & kFlagDirectory) != 0};
  }
  return out;
}

Expected<Image, Error> Image::open(std::unique_ptr<Storage> storage) {
  if (!storage) return fail(Error::unrecognized);
  for (const Layout layout : kLayouts) {
    // The three layouts put the descriptor at 16 * 2352 + 24 = 37656, 16 * 2352 + 16 = 37648 and
    // 16 * 2048 = 32768. A failed read only rules out one layout, as a later one may still fit a
    // smaller image.
    const std::uint64_t at = kDescriptorSector * layout.sector_bytes + layout.data_offset;
    std::uint8_t signature[6] = {};
    if (!storage->read(at, signature, sizeof signature)) continue;
    if (signature[0] != 1 || std::memcmp(signature + 1, "CD001", 5) != 0) continue;
    // The first layout whose signature matches decides.
    Bytes block(kUserBytes);
    if (!storage->read(at, block.data(), block.size())) return fail(Error::unrecognized);
    const Extent root{le::u32_at(block.data() + kRootLba), le::u32_at(block.data() + kRootLength)};
    return Image(std::move(storage), layout, root);
  }
  return fail(Error::unrecognized);
}

Expected<void, Error> Image::stream(Extent e, const std::function<void(std::span<const std::uint8_t>)>& piece) {
  // Rounds up to whole sectors: 5000 bytes need (5000 + 2047) / 2048 = 3. The 64-bit sum cannot
  // wrap for lengths near the 32-bit limit.
  const std::uint64_t sectors = (std::uint64_t{e.length} + kUserBytes - 1) / kUserBytes;
  const std::uint64_t start = std::uint64_t{e.lba} * layout_.sector_bytes;
  // Every sector of the extent must lie in the image before anything is read.
  if (start > storage_->size() || sectors * layout_.sector_bytes > storage_->size() - start) {
    return fail(Error::unrecognized);
  }
  std::uint64_t left = e.length;
  std::uint64_t sector = 0;
  // One buffer serves all reads, so a span handed to piece is overwritten by the next batch and
  // must not be kept.
  Bytes raw(static_cast<std::size_t>(std::min(sectors, kStreamSectors) * layout_.sector_bytes));
  while (sector < sectors) {
    const std::uint64_t count = std::min(kStreamSectors, sectors - sector);
    const auto n = static_cast<std::size_t>(count * layout_.sector_bytes);
    // A failure here can follow pieces already delivered; the caller must discard what it
    // gathered.
    if (!storage_->read(start + sector * layout_.sector_bytes, raw.data(), n)) return fail(Error::unrecognized);
    for (std::uint64_t k = 0; k < count; ++k) {
      // Full sectors give 2048 bytes and the last one what is left: 5000 bytes arrive as 2048,
      // 2048 and 904.
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(kUserBytes, left));
      piece(std::span<const std::uint8_t>(raw.data() + k * layout_.sector_bytes + layout_.data_offset, take));
      left -= take;
    }
    sector += count;
  }
  return {};
}

Expected<Bytes, Error> Image::extent(Extent e) {
  // The same bounds check as in stream(), made here because the buffer is allocated before
  // stream() would run.
  const std::uint64_t sectors = (std::uint64_t{e.length} + kUserBytes - 1) / kUserBytes;
  const std::uint64_t start = std::uint64_t{e.lba} * layout_.sector_bytes;
  if (start > storage_->size() || sectors * layout_.sector_bytes > storage_->size() - start) {
    return fail(Error::unrecognized);
  }
  Bytes out;
  // Without raw sector framing the extent is contiguous, so a single read fills the result.
  if (layout_.sector_bytes == kUserBytes) {
    out.resize(e.length);
    if (!storage_->read(start, out.data(), out.size())) return fail(Error::unrecognized);
    return out;
  }
  out.reserve(e.length);
  auto walked = stream(e, [&out](std::span<const std::uint8_t> p) { out.insert(out.end(), p.begin(), p.end()); });
  if (!walked) return fail(walked.error());
  return out;
}

Expected<const std::map<std::string, Entry>*, Error> Image::directory(Extent e) {
  const auto key = std::make_pair(e.lba, e.length);
  // Looked up before the limits are tested, so directories already kept stay available once the
  // cache is full.
  if (const auto kept = directories_.find(key); kept != directories_.end()) return &kept->second;
  // No CD holds a directory this large, and no image this many of them.
  if (e.length > kDirectoryLimit || directory_bytes_ + e.length > kDirectoryCacheLimit)
    return fail(Error::unrecognized);
  auto bytes = extent(e);
  if (!bytes) return fail(bytes.error());
  // Counted only after a successful read; a failed directory is not kept and is read again on the
  // next request.
  ++directories_read_;
  directory_bytes_ += e.length;
  // Map nodes do not move when others are added, so pointers returned earlier stay valid.
  return &directories_.emplace(key, entries(*bytes)).first->second;
}

Expected<Entry, Error> Image::find(std::string_view path) {
  Entry current{root_, true};
  bool any = false;
  std::size_t at = 0;
  while (at <= path.size()) {
    // Without a further slash this gives the path's end, and at then passes it and ends the loop.
    // "A//B/" yields the parts A and B.
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    any = true;
    // Tested only when another part follows, so the last part may name a file.
    if (!current.directory) return fail(Error::missing);
    auto listed = directory(current.extent);
    if (!listed) return fail(listed.error());
    const auto it = (*listed)->find(normalized(part));
    if (it == (*listed)->end()) return fail(Error::missing);
    current = it->second;
  }
  if (!any) return fail(Error::missing);
  return current;
}

Expected<Bytes, Error> Image::file(std::string_view path, std::uint64_t limit) {
  auto entry = find(path);
  if (!entry) return fail(entry.error());
  if (entry->directory) return fail(Error::missing);
  // The limit is inclusive: a file of exactly limit bytes is read.
  if (entry->extent.length > limit) return fail(Error::too_large);
  return extent(entry->extent);
}

}  // namespace ov_media::iso9660
