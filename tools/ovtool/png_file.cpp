/*
 * Turns pixel buffers into PNG files in two stages: libpng encodes into a byte vector, and only a
 * finished encoding goes to the file writer. Both public functions check buffer sizes, then share
 * one path in which a null colour table selects RGB output. A libpng error jumps back into the
 * encoder, which frees its structures; callers get the outcome as a string, empty on success.
 */
#include "png_file.hpp"

#include <png.h>

#include <vector>

#include "common/file_io.hpp"

namespace ovtool {
namespace {

struct PngFailure {
  std::string text;
};

// The encoded bytes, gathered in memory and stored by the durable writer.
struct PngBytes {
  std::vector<std::uint8_t> bytes;
};

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngBytes*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + length);
}

void on_flush(png_structp) {}

// libpng requires that an error handler not return, so the message is stored first and the jump
// lands at the setjmp in encode.
void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  failure->text = message;
  png_longjmp(png, 1);
}

// Given no handler, libpng prints warnings to stderr; this one drops them.
void on_warning(png_structp, png_const_charp) {}

// `colors` set: rows of palette indices; else rows of R, G, B, A whose A
// byte is dropped.
// libpng reports errors by longjmp: nothing with a destructor may live in this frame.
bool encode(PngBytes* out, int width, int height, const std::uint8_t* pixels, const png_color* colors,
            PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  if (png == nullptr) {
    failure.text = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A failed allocation and a later libpng error share this exit; the former has left no message,
  // hence the default text.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (failure.text.empty()) failure.text = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, on_write, on_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colors != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colors != nullptr) png_set_PLTE(png, info, colors, 256);
  png_write_info(png, info);
  // Set after png_write_info, so the header still describes three-channel RGB while the rows come
  // in with four bytes per pixel.
  if (colors == nullptr) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // At width 800 a row is 800 bytes of indices or 3200 bytes of RGBA.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * (colors != nullptr ? 1 : 4);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * row_bytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Encodes in memory, then stores the file durably.
std::string write_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
                      const png_color* colors) {
  PngFailure failure;
  PngBytes out;
  if (!encode(&out, width, height, pixels, colors, failure)) return path + ": " + failure.text;
  if (const int e = ov_common::file_io::write(path, out.bytes); e != 0) return ov_common::file_io::write_error(path, e);
  return "";
}

}  // namespace

std::string write_indexed_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                              std::span<const std::uint8_t> palette) {
  // The sign test comes first: -1 by -1, cast to size_t, would multiply to 1 and match a one-byte
  // buffer.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) || palette.size() != 768) {
    return "picture and palette sizes disagree";
  }
  std::vector<png_color> colors(256);
  for (std::size_t i = 0; i < 256; ++i) colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  return write_png(path, width, height, pixels.data(), colors.data());
}

std::string write_rgba_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return "picture size disagrees with its pixels";
  }
  return write_png(path, width, height, pixels.data(), nullptr);
}

}  // namespace ovtool
