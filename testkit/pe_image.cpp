/*
 * Keeps a flat, zero-filled copy of the loaded image and turns it into an executable on request.
 * Every planting method ends in the one that takes bytes, which checks the address against the
 * sections before it copies. Building leaves the image unchanged: it first works out each
 * section's raw size and file offset, then writes headers, section table and raw data in that same
 * section order.
 */
#include "testkit/pe_image.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ov_test {

namespace le = ov_core::le;

// The .bss section ends at 0x10A000 + 0xF6000 = 0x200000, the end of the image. It has no raw
// data, so planting there aborts.
PeImage::PeImage()
    : PeImage(
          {{".text", 0x1000, 0x8F000, true}, {".data", 0x94000, 0x76000, true}, {".bss", 0x10A000, 0xF6000, false}}) {}

PeImage::PeImage(std::vector<Section> sections) : memory_(kImageSize, 0), sections_(std::move(sections)) {}

// The whole range must lie inside a single section with raw data, and inside the image. Sums are
// taken in 64 bits so that a high address cannot wrap round. In the default layout a u32 at
// 0x48FFFD would end at 0x490001, past the code section, and aborts.
void PeImage::check(std::uint32_t address, std::size_t size) const {
  for (const Section& s : sections_) {
    const std::uint64_t start = std::uint64_t{kImageBase} + s.va;
    if (s.raw && address >= start && address + std::uint64_t{size} <= start + s.virtual_size &&
        address + std::uint64_t{size} <= std::uint64_t{kImageBase} + kImageSize) {
      return;
    }
  }
  std::fprintf(stderr, "pe_image: 0x%X (%zu bytes) lies in no section with raw data\n", address, size);
  std::abort();
}

PeImage& PeImage::bytes(std::uint32_t address, ByteView value) {
  check(address, value.size());
  std::copy(value.begin(), value.end(), memory_.begin() + (address - kImageBase));
  return *this;
}

PeImage& PeImage::u8(std::uint32_t address, std::uint8_t value) { return bytes(address, ByteView(&value, 1)); }

PeImage& PeImage::u16(std::uint32_t address, std::uint16_t value) {
  std::uint8_t b[2];
  le::put_u16(b, value);
  return bytes(address, b);
}

PeImage& PeImage::u32(std::uint32_t address, std::uint32_t value) {
  std::uint8_t b[4];
  le::put_u32(b, value);
  return bytes(address, b);
}

PeImage& PeImage::f64(std::uint32_t address, double value) {
  std::uint64_t bits = 0;
  // Copies the bit pattern, not a converted number: 1.0 is planted as six zero bytes, then F0 3F.
  std::memcpy(&bits, &value, sizeof bits);
  std::uint8_t b[8];
  le::put_u64(b, bits);
  return bytes(address, b);
}

PeImage& PeImage::string(std::uint32_t address, std::string_view text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return bytes(address, b);
}

// Sections are not consulted, so .bss can be read too. An address outside the image throws, also
// one below the base, since the subtraction wraps to a huge index.
std::uint8_t PeImage::at(std::uint32_t address) const { return memory_.at(address - kImageBase); }

Bytes PeImage::build() const {
  // Rounds up: 0x201 becomes 0x400, while 0x200 stays.
  const auto align = [](std::uint64_t v) { return (v + kFileAlignment - 1) / kFileAlignment * kFileAlignment; };
  const auto count = static_cast<std::uint32_t>(sections_.size());
  // Three sections need 0x178 + 3 * 40 = 0x1F0 bytes, rounded to 0x200.
  const std::uint32_t headers = static_cast<std::uint32_t>(align(kSectionTable + kSectionHeaderSize * count));

  // Raw sizes: up to the last non-zero byte of each section.
  std::vector<std::uint32_t> raw_sizes;
  std::uint64_t offset = headers;
  std::vector<std::uint32_t> raw_offsets;
  for (const Section& s : sections_) {
    std::uint32_t used = 0;
    if (s.raw) {
      const std::uint32_t begin = std::min(s.va, kImageSize);
      const std::uint32_t end = std::min<std::uint32_t>(s.va + s.virtual_size, kImageSize);
      // Scanning from the end drops trailing zeros only; zeros between planted values are kept. A
      // last non-zero byte at offset 0x210 gives 0x211 used bytes, rounded to 0x400 unless the
      // virtual size is smaller.
      for (std::uint32_t a = end; a > begin; --a) {
        if (memory_[a - 1] != 0) {
          used = static_cast<std::uint32_t>(std::min<std::uint64_t>(align(a - begin), s.virtual_size));
          break;
        }
      }
    }
    raw_sizes.push_back(used);
    // A section without raw data gets offset 0 and does not move the offset of the next one.
    raw_offsets.push_back(used == 0 ? 0 : static_cast<std::uint32_t>(offset));
    offset += used;
  }

  Bytes out(headers, 0);
  // MZ header and the offset of the PE header.
  out[0] = 'M';
  out[1] = 'Z';
  le::put_u32(out.data() + 0x3C, kPeOffset);
  static constexpr char kStub[] = "This program cannot be run in DOS mode.\r\n$";
  // The text's closing NUL is left out. Its 42 bytes end at 0x6A, before the PE header at 0x80.
  std::memcpy(out.data() + 0x40, kStub, sizeof kStub - 1);
  // PE signature and file header.
  std::uint8_t* pe = out.data() + kPeOffset;
  std::memcpy(pe, "PE\0\0", 4);
  le::put_u16(pe + 4, machine);
  le::put_u16(pe + 6, static_cast<std::uint16_t>(count));
  le::put_u32(pe + 8, 0x35000000);  // time stamp
  le::put_u16(pe + 20, static_cast<std::uint16_t>(kOptionalHeaderSize));
  le::put_u16(pe + 22, 0x010F);  // executable, 32-bit, stripped
  // PE32 optional header.
  std::uint8_t* opt = pe + 24;
  le::put_u16(opt + 0, 0x10B);
  opt[2] = 5;                             // linker version
  le::put_u32(opt + 16, 0x1000);          // entry point
  le::put_u32(opt + 20, 0x1000);          // base of code
  le::put_u32(opt + 24, 0x94000);         // base of data
  le::put_u32(opt + 28, image_base);      // image base
  le::put_u32(opt + 32, 0x1000);          // section alignment
  le::put_u32(opt + 36, kFileAlignment);  // file alignment
  le::put_u16(opt + 40, 4);               // operating system version
  le::put_u16(opt + 48, 4);               // subsystem version
  le::put_u32(opt + 56, kImageSize);      // size of image
  le::put_u32(opt + 60, headers);         // size of headers
  le::put_u16(opt + 68, 2);               // Windows GUI
  le::put_u32(opt + 72, 0x100000);        // stack reserve
  le::put_u32(opt + 76, 0x1000);          // stack commit
  le::put_u32(opt + 80, 0x100000);        // heap reserve
  le::put_u32(opt + 84, 0x1000);          // heap commit
  le::put_u32(opt + 92, 16);              // data directories
  // Section table.
  for (std::uint32_t k = 0; k < count; ++k) {
    const Section& s = sections_[k];
    std::uint8_t* h = out.data() + section_header(k);
    // Names are cut to eight bytes; shorter ones are padded by the zeros already there.
    std::memcpy(h, s.name.data(), std::min<std::size_t>(s.name.size(), 8));
    le::put_u32(h + 8, s.virtual_size);
    le::put_u32(h + 12, s.va);
    le::put_u32(h + 16, raw_sizes[k]);
    le::put_u32(h + 20, raw_offsets[k]);
    // Both values mean readable and writable; 0x40 marks initialised data and 0x80 uninitialised
    // data.
    le::put_u32(h + 36, s.raw ? 0xC0000040 : 0xC0000080);
  }
  // Raw data.
  for (std::uint32_t k = 0; k < count; ++k) {
    // Must follow the order and the skipping used for the offsets above, or the table would point
    // at the wrong bytes.
    if (raw_sizes[k] == 0) continue;
    const auto begin = memory_.begin() + sections_[k].va;
    out.insert(out.end(), begin, begin + raw_sizes[k]);
  }
  return out;
}

}  // namespace ov_test
