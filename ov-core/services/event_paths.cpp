/*
 * Writes two NUL-terminated strings into the memory image. events_filename reads back the
 * directory that bind_directory stores, so the directory has to be bound first.
 */
#include "services/event_paths.hpp"
#include "state/memory_map.hpp"

#include <algorithm>
#include <cstring>

namespace ov_core::event_paths {

namespace {
constexpr char kSuffix[] = "\\EVENTS.INI";  // with its NUL: 12 bytes
static_assert(sizeof(kSuffix) == kEventsSuffixSize);
}  // namespace

Status events_filename(memory::MemoriaJogo& mem) {
  // The install directory, at most 255 bytes up to a NUL.
  Bytes directory;
  for (std::size_t i = 0; i < kDirectoryRead; ++i) {
    OV_ASSIGN(const std::uint8_t b, mem.u8(memory_map::kInstallDirectory + static_cast<std::uint32_t>(i)));
    if (b == 0) break;
    directory.push_back(b);
  }
  // The suffix in the legacy image.
  OV_ASSIGN(const Bytes suffix, mem.read_copy(memory_map::kEventsSuffix, kEventsSuffixSize));
  // The suffix comes from the image, so it is compared before use. A directory without a NUL in
  // its 255 bytes fails the length test too. The longest result is 244 + 12 = 256 bytes.
  if (std::memcmp(suffix.data(), kSuffix, kEventsSuffixSize) != 0 || directory.size() >= kDirectoryMax + 1) {
    return unported("ProgInit EVENTS filename input domain", kProgInitEventsFilename);
  }
  // The directory, then the suffix.
  Bytes name = directory;
  name.insert(name.end(), suffix.begin(), suffix.end());
  return mem.write(memory_map::kEventsFileName, name);
}

Status bind_directory(memory::MemoriaJogo& mem, ByteView directory) {
  // A NUL inside the directory would cut it short when events_filename reads it back.
  if (directory.empty() || directory.size() > kDirectoryMax ||
      std::find(directory.begin(), directory.end(), std::uint8_t{0}) != directory.end()) {
    return unported("EVENTS host install-directory input", memory_map::kInstallDirectoryInput);
  }
  Bytes bytes(directory.begin(), directory.end());
  bytes.push_back(0);
  return mem.write(memory_map::kInstallDirectory, bytes);
}

}  // namespace ov_core::event_paths
