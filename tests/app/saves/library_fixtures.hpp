// Small fixtures of the library's tests: a fresh folder, files written in
// it, and view companions that carry a stage the way the bridge writes them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Ostvar/saves/save_library.hpp"
#include "bridge/saved_games.hpp"

namespace library_test {

// A fresh folder under the system's temporary folder, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostvar-library-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names of the entries of a folder under this one ("" for itself).
  std::set<std::string> names(const std::string& relative = "") const {
    std::set<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(relative.empty() ? path_ : path_ + "/" + relative, ec))
      found.insert(e.path().filename().string());
    return found;
  }

 private:
  std::string path_;
};

inline void put(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A digest whose bytes are all `fill`.
inline std::array<std::uint8_t, 32> digest(std::uint8_t fill) {
  std::array<std::uint8_t, 32> d{};
  d.fill(fill);
  return d;
}

// A companion file at `path`: the magic, then (when `mission` is not empty)
// the mission name and the difficulty where the bridge puts them; `size`
// cuts the file (0: whole, up to the trailer's end and 8 bytes more).
inline void put_companion(const std::string& path, const std::string& magic, const std::string& mission,
                          std::uint32_t difficulty, std::uint64_t size = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  (void)!::pwrite(fd, magic.data(), magic.size(), 0);
  std::uint8_t trailer[28] = {};
  for (std::size_t i = 0; i < mission.size() && i < 16; ++i) trailer[i] = static_cast<std::uint8_t>(mission[i]);
  for (int i = 0; i < 4; ++i) trailer[16 + i] = static_cast<std::uint8_t>(difficulty >> (8 * i));
  const auto at = static_cast<off_t>(ostvar::saves::kCompanionStageOffset);
  (void)!::pwrite(fd, trailer, sizeof trailer, at);
  if (size != 0) (void)!::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
}

// The name the bridge gives the companion of `file_name` for a digest.
inline std::string companion_name(const std::string& file_name, std::uint8_t fill) {
  return ov_bridge::companion_path(file_name, digest(fill));
}

}  // namespace library_test
