/*
 * Resolves the names the game asks for to files in two folders and serves their contents from
 * memory. Opening picks the data folder when the name starts with the prefix, else the save
 * folder, and loads the whole file; reads then advance a position through that copy until it is
 * closed or another open replaces it.
 */
#include "shell_files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/file_io.hpp"

namespace ovtool::shell_walk {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileLimit = 64u << 20;

// The size test must come first, since std::equal reads as many characters of `b` as `a` has.
bool same_letters(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Refusing separators, colons and dot names keeps a part to one directory entry, so no name can
// climb with "..".
bool plain(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && part.find_first_of("/\\:") == std::string::npos &&
         part.find('\0') == std::string::npos;
}

// The entry of `folder` named `part` whatever its letter case.
std::optional<fs::path> entry(const fs::path& folder, const std::string& part) {
  std::error_code ec;
  // A folder that cannot be listed counts as having no match, because errors go to `ec` instead of
  // being thrown.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (same_letters(it->path().filename().string(), part)) return it->path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FolderFiles::data_file(const std::string& legacy) const {
  std::vector<std::string> parts;
  std::string part;
  std::size_t from = legacy.empty() || legacy[0] != '\\' ? 0 : 1;
  // Running one past the end closes the last part: "\World\monde01.ETA" gives "World" and
  // "monde01.ETA". An empty name gives one empty part, which plain() refuses.
  for (std::size_t i = from; i <= legacy.size(); ++i) {
    if (i == legacy.size() || legacy[i] == '\\') {
      parts.push_back(legacy.substr(from, i - from));
      from = i + 1;
    }
  }
  fs::path at = data_;
  for (const std::string& p : parts) {
    if (!plain(p)) return std::nullopt;
    const auto found = entry(at, p);
    if (!found) return std::nullopt;
    at = *found;
  }
  return at.string();
}

std::optional<std::string> FolderFiles::save_file(const std::string& name) const {
  if (!plain(name)) return std::nullopt;
  const auto found = entry(saves_, name);
  if (!found) return std::nullopt;
  return found->string();
}

ov_core::Result<bool> FolderFiles::open(ov_core::ByteView name, ov_core::ByteView mode) {
  // Dropped before any check, so after a failed open reads return nothing rather than the previous
  // file's bytes.
  open_.reset();
  if (std::string(mode.begin(), mode.end()) != "rb")
    return ov_core::unported("shell host file mode", ov_core::host_files::kOpenSite);
  const std::string legacy(name.begin(), name.end());
  std::optional<std::string> path;
  if (legacy.compare(0, prefix_.size(), prefix_) == 0) {
    path = data_file(legacy.substr(prefix_.size()));
  } else {
    path = save_file(legacy);
  }
  if (!path) return false;
  auto read = ov_common::file_io::read_regular(*path, kFileLimit);
  // A file that vanished since the lookup is reported as absent, like an unknown name; other read
  // failures are errors.
  if (read.status == ov_common::file_io::ReadOutcome::Status::System && read.error == ENOENT) return false;
  if (!read.ok()) return ov_core::fail(ov_core::EngineError::invalid_input("host file not a readable regular file", 0));
  open_ = std::move(read.bytes);
  at_ = 0;
  return true;
}

ov_core::Result<ov_core::Bytes> FolderFiles::read(ov_core::u32 n) {
  if (!open_) return ov_core::Bytes{};
  // With 10 bytes and the position at 8, asking for 4 gives 2, and the next read gives none.
  const std::size_t take = std::min<std::size_t>(n, open_->size() - at_);
  ov_core::Bytes out(open_->begin() + static_cast<std::ptrdiff_t>(at_),
                     open_->begin() + static_cast<std::ptrdiff_t>(at_ + take));
  at_ += take;
  return out;
}

}  // namespace ovtool::shell_walk
