// PNG files of 8-bit palette pictures and of RGB pictures, for looking at what the media decoders
// make. Written through a temporary file and a rename.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ovtool {

// Writes a width x height picture of palette indices (row by row) with its
// 256-colour palette (768 bytes of RGB) as an indexed PNG. Returns "" or the
// reason it failed.
std::string write_indexed_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                              std::span<const std::uint8_t> palette);

// Writes a width x height picture of R, G, B, A bytes (row by row) as an RGB
// PNG; the A bytes are left out. Returns "" or the reason it failed.
std::string write_rgba_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels);

}  // namespace ovtool
