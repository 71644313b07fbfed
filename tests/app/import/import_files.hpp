// Files of the CD import's tests: text as bytes, and whole files written
// (with their folders) and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_io.hpp"

namespace import_files {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void write(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void write(const std::filesystem::path& path, const std::string& text) { write(path, text_bytes(text)); }

inline Bytes read(const std::filesystem::path& path) {
  return ov_common::file_io::read_regular(path.string(), std::uint64_t{1} << 30).bytes;
}

}  // namespace import_files
