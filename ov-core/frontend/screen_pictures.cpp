/*
 * Turns a picture file into rows of palette indices. The opening tag picks the path: an LZSS file
 * has its envelope checked and its bytes unpacked by lzss inside a temporary memory image, while
 * other input goes to pie, which writes straight into the output buffer. One zero-filled buffer
 * serves either path and is moved, not copied, into the result. Input that ends too early is
 * reported through missing, shapes the decoders refuse through unported.
 */
#include "frontend/screen_pictures.hpp"

#include "state/front_end_sites.hpp"
#include "state/memory_map.hpp"

#include <utility>

namespace ov_core::screen_pictures {

namespace {

// --- PIE ---------------------------------------------------------------------------
constexpr std::size_t kPieWidth = 3;
constexpr std::size_t kPieHeight = 5;
constexpr std::size_t kPiePixels = 777;  // after the header and the palette
constexpr u32 kMaxPitch = 1024;
constexpr u32 kLoadPieSignature = 0x479A44;
constexpr u32 kLoadPieScanline = 0x479B7F;

// --- LZSS envelope and stream ---------------------------------------------------------
constexpr std::size_t kFormTag = 780;
constexpr std::size_t kPackedLength = 784;
constexpr std::size_t kPacked = 788;
constexpr u32 kShellEnvelope = front_end_sites::kOpenFli;
constexpr u32 kTruncatedMatch = 0x4794FF;
// Where the picture decoder's own image puts the compressed bytes and the picture.
constexpr u32 kSourceBlock = 0x1000000;
constexpr u32 kPictureBlock = 0x4000000;
using memory_map::kLzssRing;
constexpr u32 kRingSize = 4096;
// This is 4096 - 18, and 18 is the longest match: a length nibble of 15 plus kMinMatch.
constexpr u32 kRingStart = 4078;  // spaces preset before it; the next write position
constexpr u8 kSpace = 0x20;
constexpr u32 kMinMatch = 3;

bool starts_with(ByteView bytes, std::string_view tag) {
  return bytes.size() >= tag.size() &&
         std::equal(tag.begin(), tag.end(), bytes.begin(), [](char a, u8 b) { return static_cast<u8>(a) == b; });
}

Unexpected<EngineError> missing(std::size_t offset, std::size_t size) {
  return fail(EngineError::undeclared_access(static_cast<u32>(offset), size));
}

}  // namespace

Status pie(ByteView file, std::span<u8> out, u32 pitch) {
  if (!starts_with(file, "Pie")) return unported("LoadPie invalid signature", kLoadPieSignature);
  // The width occupies bytes 3 and 4, so the file needs at least 5 bytes here; the height check
  // does the same for bytes 5 and 6.
  if (file.size() <= kPieWidth + 1) return missing(kPieWidth, 2);
  if (file.size() <= kPieHeight + 1) return missing(kPieHeight, 2);
  const u32 width = le::u16_at(file.data() + kPieWidth);
  const u32 height = le::u16_at(file.data() + kPieHeight);
  // With the output size exact, the x + n checks below also keep the writes inside out.
  if (width != pitch || pitch > kMaxPitch || out.size() != static_cast<std::size_t>(pitch) * height) {
    return unported("LoadPie geometry outside complete native rows", kLoadPieGeometry);
  }
  std::size_t at = kPiePixels;
  for (u32 row = 0; row < height; ++row) {
    u8* line = out.data() + static_cast<std::size_t>(row) * pitch;
    u32 x = 0;
    while (x < width) {
      if (at >= file.size()) return missing(at, 1);
      const u8 token = file[at++];
      if (token < 0x80) {  // b + 1 literal bytes
        const u32 n = token + 1u;
        if (x + n > width) return unported("LoadPie token crosses native scanline", kLoadPieScanline);
        if (file.size() - at < n) return missing(at, n);
        std::copy_n(file.data() + at, n, line + x);
        at += n;
        x += n;
      } else {  // one byte repeated 1 - s times
        // Read as signed, 0xFF is -1 and gives 2 copies, while 0x80 is -128 and gives 129.
        const u32 n = static_cast<u32>(1 - static_cast<int>(static_cast<i8>(token)));
        if (x + n > width) return unported("LoadPie token crosses native scanline", kLoadPieScanline);
        if (at >= file.size()) return missing(at, 1);
        std::fill_n(line + x, n, file[at++]);
        x += n;
      }
    }
  }
  return {};
}

Result<u32> lzss(memory::MemoriaJogo& image, u32 source, u32 destination, u32 length) {
  // A match may point at ring bytes not yet written, so these spaces can reach the output. The
  // last 18 ring bytes keep what the image held.
  OV_TRY(image.fill(kLzssRing, kRingStart, kSpace));
  u32 ring = kRingStart;
  u32 flags = 0;
  u32 in = 0;
  u32 produced = 0;
  for (;;) {
    // The flag byte announces eight tokens, least significant bit first.
    if ((flags & 0x200) != 0) {
      flags >>= 1;
    } else {
      if (in == length) break;
      OV_ASSIGN(const u8 flag, image.u8(source + in));
      ++in;
      // The high byte counts the tokens. Bit 9 is still set after six shifts but not after seven,
      // so the loaded byte serves eight tokens before the next one is read.
      flags = flag | 0xFF00u;
    }
    if (in == length) break;
    if ((flags & 1) != 0) {  // a literal byte
      OV_ASSIGN(const u8 b, image.u8(source + in));
      ++in;
      OV_TRY(image.set_u8(kLzssRing + ring, b));
      OV_TRY(image.set_u8(destination + produced, b));
      ++produced;
      ring = (ring + 1) & (kRingSize - 1);
      continue;
    }
    // A match: ring position and length.
    if (length - in < 2) return unported("LZSS truncated native match", kTruncatedMatch);
    OV_ASSIGN(const u16 g, image.u16(source + in));
    in += 2;
    // The low byte and the top nibble form a 12-bit position, the nibble between them the length.
    // Bytes EE F2 give g = 0xF2EE, so position 0xFEE (4078) and n = 2 + 3 = 5.
    u32 position = (g & 0xFFu) | (static_cast<u32>(g >> 12) << 8);
    const u32 n = ((g >> 8) & 0x0Fu) + kMinMatch;
    // Copying byte by byte lets a match read what it has just written: a position one behind ring
    // repeats the last byte n times.
    for (u32 k = 0; k < n; ++k) {
      OV_ASSIGN(const u8 b, image.u8(kLzssRing + position));
      OV_TRY(image.set_u8(kLzssRing + ring, b));
      OV_TRY(image.set_u8(destination + produced + k, b));
      position = (position + 1) & (kRingSize - 1);
      ring = (ring + 1) & (kRingSize - 1);
    }
    produced += n;
  }
  return produced;
}

Status lzss_registers(memory::MemoriaJogo& image, state::Registers& registers, u32 source, u32 destination,
                      u32 length) {
  // A failed decode returns here with the registers unchanged, though the image may already hold
  // part of the output.
  OV_ASSIGN(const u32 produced, lzss(image, source, destination, length));
  registers.eax = produced;
  registers.esp += 4;
  return {};
}

Result<Bytes> decode_shell_file(ByteView file) {
  Bytes storage;
  return decode_shell_file(file, storage);
}

Result<Bytes> decode_shell_file(ByteView file, Bytes& storage) {
  // Index 0 fills whatever an LZSS stream shorter than the picture leaves unwritten.
  storage.assign(kPictureBytes, 0);
  if (file.size() <= 3 || !starts_with(file, "LZSS")) {
    OV_TRY(pie(file, storage, kWidth));
    return std::exchange(storage, Bytes{});
  }
  if (file.size() <= kFormTag + 3 || !starts_with(file.subspan(kFormTag), "FORM")) {
    return unported("LZSS shell envelope", kShellEnvelope);
  }
  if (file.size() < kPacked) return missing(kPackedLength, 4);
  const u32 packed = le::u32_at(file.data() + kPackedLength);
  // The size check above keeps this subtraction from wrapping. Bytes after the packed ones are
  // ignored.
  if (file.size() - kPacked < packed) return missing(kPacked, packed);
  // An empty stream holds no picture: its first byte is missing.
  if (packed == 0) return missing(kPacked, 1);

  // The decoder's own image: the compressed bytes, the ring, the picture.
  std::vector<std::pair<u32, Bytes>> blocks;
  blocks.emplace_back(kSourceBlock, Bytes(file.begin() + kPacked, file.begin() + kPacked + packed));
  blocks.emplace_back(kLzssRing, Bytes(kRingSize, 0));
  blocks.emplace_back(kPictureBlock, std::exchange(storage, Bytes{}));
  OV_ASSIGN(memory::MemoriaJogo image, memory::MemoriaJogo::from_blocks(std::move(blocks)));
  // The error is held back until the picture block has been taken out of the image.
  const auto decoded = lzss(image, kSourceBlock, kPictureBlock, packed);
  // The decoded picture moved out of the decoder's image, not copied; a
  // picture left half decoded goes back to the storage.
  auto picture = image.remove(kPictureBlock);
  if (!decoded) {
    if (picture) storage = std::move(*picture);
    return fail(decoded.error());
  }
  return picture;
}

}  // namespace ov_core::screen_pictures
