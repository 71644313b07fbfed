// Little-endian numbers in byte buffers: the one set of readers and writers
// the engine, the media and audio libraries, the bridge, the application and
// the test kit share.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ov_common::le {

// The caller ensures two readable bytes; p needs no alignment. Bytes 34 12 give 0x1234.
inline std::uint16_t u16_at(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t u32_at(const std::uint8_t* p) noexcept {
  // Each byte is widened to unsigned first: as an int, 0x80 or more shifted by 24 would reach the
  // sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t u64_at(const std::uint8_t* p) noexcept {
  // The low half comes first, so bytes 4 to 7 become the upper 32 bits.
  return static_cast<std::uint64_t>(u32_at(p)) | (static_cast<std::uint64_t>(u32_at(p + 4)) << 32);
}
// The same bits read as two's complement: FE FF is 0xFFFE, thus -2.
inline std::int16_t i16_at(const std::uint8_t* p) noexcept { return static_cast<std::int16_t>(u16_at(p)); }
// Stores exactly two bytes with no bounds check; the caller ensures the room.
inline void put_u16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void put_u64(std::uint8_t* p, std::uint64_t v) noexcept {
  // The cast keeps the low 32 bits; the shift below brings down the rest.
  put_u32(p, static_cast<std::uint32_t>(v));
  put_u32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Appending writers for building byte strings.
inline void append_u8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first: 0x11223344 appends 44 33 22 11.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void append_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// `bytes` must not view `out` itself, since insert may move the storage it reads from.
inline void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace ov_common::le
