// The ISO 9660 file system of a CD image: which sector layout the image uses
// (raw 2,352-byte sectors of mode 2 form 1 or mode 1, or 2,048-byte user
// data only), the root directory of its primary volume descriptor, its
// directory records and the bytes of a file found by its path. Names are
// compared as the CD's own tools write them: upper case, without the ";1"
// version and without trailing dots. Malformed directories never crash the
// walk, and no extent is read, nor any buffer allocated for it, unless the
// image holds every byte of it and it stays within its limit (a directory's
// or the caller's for a file). Each directory is read once and kept, up to
// a bounded total.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.hpp"

namespace ov_media::iso9660 {

using ov_common::Expected;
using ov_common::fail;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kUserBytes = 2'048;
inline constexpr std::uint32_t kRawSectorBytes = 2'352;
// The primary volume descriptor lies in logical sector 16.
inline constexpr std::uint64_t kDescriptorSector = 16;
// The largest directory the walk reads: 512 sectors, some 20,000 entries.
inline constexpr std::uint32_t kDirectoryLimit = 1 << 20;
// The most directory bytes an image keeps read at once.
inline constexpr std::uint64_t kDirectoryCacheLimit = 16 << 20;

// Where the 2,048 bytes of user data lie in each sector of an image.
struct Layout {
  std::uint32_t sector_bytes;
  std::uint32_t data_offset;
  friend bool operator==(const Layout&, const Layout&) = default;
};
// Tried in this order: raw mode 2 form 1 (sync, header, subheader), raw
// mode 1 (sync, header), user data only.
inline constexpr Layout kLayouts[] = {{kRawSectorBytes, 24}, {kRawSectorBytes, 16}, {kUserBytes, 0}};

struct Extent {
  std::uint32_t lba = 0;
  std::uint32_t length = 0;  // bytes
  friend bool operator==(const Extent&, const Extent&) = default;
};

struct Entry {
  Extent extent;
  bool directory = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A name as the walk compares it: upper case, cut before its first ";",
// then without trailing dots.
std::string normalized(std::string_view name);

// The records of one directory's bytes by normalised name (a later record
// of the same name wins). A record of length 0 ends its 2,048-byte sector; a
// record running past the bytes or shorter than 34 ends the directory;
// records naming the directory itself or its parent, nameless records and
// names that are not ASCII are skipped.
std::map<std::string, Entry> entries(std::span<const std::uint8_t> directory);

// Why an image could not be read: not an ISO 9660 image at all (or its
// sectors cannot be read, or it declares a directory no CD holds), no file
// at that path, or a file above the caller's limit.
enum class Error { unrecognized, missing, too_large };

// Positioned reads of the image's bytes; false when any byte of the range
// cannot be read.
struct Storage {
  virtual ~Storage() = default;
  virtual std::uint64_t size() const = 0;
  virtual bool read(std::uint64_t offset, std::uint8_t* into, std::size_t n) = 0;
};

// An image file, held open while the object lives.
std::unique_ptr<Storage> open_file(const std::string& path);
// Bytes in memory (the span must outlive the storage).
std::unique_ptr<Storage> over(std::span<const std::uint8_t> bytes);

class Image {
 public:
  // Recognises the layout by the primary volume descriptor of logical sector 16.
  static Expected<Image, Error> open(std::unique_ptr<Storage> storage);

  Layout layout() const { return layout_; }
  Extent root() const { return root_; }

  // The extent's bytes; refused (unrecognized) before any allocation when
  // the image does not hold all of its sectors.
  Expected<Bytes, Error> extent(Extent e);
  // The entries of a directory extent, read once and kept (valid while the
  // image lives): unrecognized for an extent above kDirectoryLimit or past
  // the image's end, refused before any read, or once the directories read
  // pass kDirectoryCacheLimit.
  Expected<const std::map<std::string, Entry>*, Error> directory(Extent e);
  // The entry a "/"-separated path names (empty parts dropped; letter case,
  // versions and trailing dots ignored): missing when a part is absent, when
  // a part before the last is no directory, or when nothing is left.
  Expected<Entry, Error> find(std::string_view path);
  // The whole file at the path; missing for a directory, too_large for a
  // file above `limit` bytes (refused before any read).
  Expected<Bytes, Error> file(std::string_view path, std::uint64_t limit = UINT32_MAX);
  // How many directory extents have been read from the image.
  std::size_t directories_read() const { return directories_read_; }
  // Walks the file's sectors in order, handing each piece of user data to
  // `piece` (for hashing a large file without holding it whole).
  Expected<void, Error> stream(Extent e, const std::function<void(std::span<const std::uint8_t>)>& piece);

 private:
  Image(std::unique_ptr<Storage> storage, Layout layout, Extent root)
      : storage_(std::move(storage)), layout_(layout), root_(root) {}

  std::unique_ptr<Storage> storage_;
  Layout layout_;
  Extent root_;
  // The directories read, by their first sector and length.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::map<std::string, Entry>> directories_;
  std::uint64_t directory_bytes_ = 0;
  std::size_t directories_read_ = 0;
};

}  // namespace ov_media::iso9660
