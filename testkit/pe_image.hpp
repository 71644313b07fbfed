// A builder of synthetic legacy executables: a small i386 PE file (MZ header,
// PE header, PE32 optional header with image base 0x400000, section table)
// whose sections put chosen bytes at chosen legacy addresses. Tests plant
// values by legacy address and get the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mission/mission_boot.hpp"
#include "util/bytes.hpp"

namespace ov_test {

using ov_core::Bytes;
using ov_core::ByteView;

class PeImage {
 public:
  // --- File layout ------------------------------------------------------------
  static constexpr std::uint32_t kImageBase = ov_core::mission_boot::kImageBase;
  static constexpr std::uint32_t kImageSize = 0x200000;  // what the engine loads
  static constexpr std::uint32_t kPeOffset = 0x80;       // e, the PE header's file offset
  static constexpr std::uint32_t kMachineField = kPeOffset + 4;
  static constexpr std::uint32_t kSectionCountField = kPeOffset + 6;
  static constexpr std::uint32_t kOptionalSizeField = kPeOffset + 20;
  static constexpr std::uint32_t kImageBaseField = kPeOffset + 52;
  static constexpr std::uint32_t kOptionalHeaderSize = 0xE0;
  static constexpr std::uint32_t kSectionTable = kPeOffset + 24 + kOptionalHeaderSize;
  static constexpr std::uint32_t kSectionHeaderSize = 40;
  static constexpr std::uint32_t kFileAlignment = 0x200;

  // One section: name, virtual address (relative to the image base) and
  // virtual size. A section without raw data (.bss) contributes nothing.
  struct Section {
    std::string name;
    std::uint32_t va = 0;
    std::uint32_t virtual_size = 0;
    bool raw = true;
  };

  // The usual layout: code 0x401000-0x490000, data 0x494000-0x50A000, and an
  // uninitialised tail to 0x600000.
  PeImage();
  explicit PeImage(std::vector<Section> sections);

  // --- Planting at legacy addresses (must lie inside a section with raw data) -
  PeImage& u8(std::uint32_t address, std::uint8_t value);
  PeImage& u16(std::uint32_t address, std::uint16_t value);
  PeImage& u32(std::uint32_t address, std::uint32_t value);
  PeImage& f64(std::uint32_t address, double value);
  PeImage& bytes(std::uint32_t address, ByteView value);
  // The text followed by a NUL.
  PeImage& string(std::uint32_t address, std::string_view text);

  std::uint8_t at(std::uint32_t address) const;
  // The 2 MiB legacy image as planted (index 0 is legacy address 0x400000);
  // writers of whole tables may plant through it.
  std::span<std::uint8_t> legacy_image() { return memory_; }
  std::span<const std::uint8_t> legacy_image() const { return memory_; }

  // The executable's bytes. Each section's raw data runs from its start to its
  // last non-zero byte, rounded up to the file alignment; an all-zero section
  // gets no raw data.
  Bytes build() const;

  // The file offset of section k's header (for tests that break it).
  static constexpr std::uint32_t section_header(std::uint32_t k) { return kSectionTable + kSectionHeaderSize * k; }

  // Header values written by build(), for malformed files.
  std::uint16_t machine = 0x14C;
  std::uint32_t image_base = kImageBase;

 private:
  void check(std::uint32_t address, std::size_t size) const;

  Bytes memory_;
  std::vector<Section> sections_;
};

}  // namespace ov_test
