// The front end's full-screen pictures: PIE pictures (run-length rows after a
// 6-bit palette) and the LZSS-compressed end screen, decoded into 800 x 600
// palette indices. The LZSS decoder works on a memory image, with its ring
// buffer where the game keeps it.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::screen_pictures {

inline constexpr u32 kWidth = 800;
inline constexpr u32 kHeight = 600;
inline constexpr u32 kPictureBytes = kWidth * kHeight;
// Where "LoadPie" refuses a picture that is not made of whole rows of the
// destination's width, and a destination of another size.
inline constexpr u32 kLoadPieGeometry = 0x479ADB;

// A picture file of the front end: a PIE, or an LZSS envelope ("LZSS", 776
// header bytes, "FORM", u32 length n, n compressed bytes). 480,000 indices.
Result<Bytes> decode_shell_file(ByteView file);
// The same decoded in `storage`, whose capacity is used again: it becomes
// the picture, or keeps its capacity when the file is refused (a caller
// decoding many pictures hands back each one).
Result<Bytes> decode_shell_file(ByteView file, Bytes& storage);

// Decodes a PIE picture into `out`, `pitch` bytes per row: the width must be
// the pitch, at most 1,024, and `out` exactly pitch x height bytes.
Status pie(ByteView file, std::span<u8> out, u32 pitch);

// "LoadLZSS": decodes `length` compressed bytes at `source` to `destination`,
// both in the image; the number of bytes produced.
Result<u32> lzss(memory::MemoriaJogo& image, u32 source, u32 destination, u32 length);
// The same in the legacy register convention: eax := the byte count and
// esp + 4 on success.
Status lzss_registers(memory::MemoriaJogo& image, state::Registers& registers, u32 source, u32 destination, u32 length);

}  // namespace ov_core::screen_pictures
