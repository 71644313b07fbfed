#include "png_file.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ovtool {
namespace {

struct PngFailure {
  std::string text;
};

void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  failure->text = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// `colors` set: rows of palette indices; else rows of R, G, B, A whose A
// byte is dropped.
// libpng reports errors by longjmp: nothing with a destructor may live in this frame.
bool encode(FILE* out, int width, int height, const std::uint8_t* pixels, const png_color* colors,
            PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  if (png == nullptr) {
    failure.text = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (failure.text.empty()) failure.text = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colors != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colors != nullptr) png_set_PLTE(png, info, colors, 256);
  png_write_info(png, info);
  if (colors == nullptr) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * (colors != nullptr ? 1 : 4);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * row_bytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Encodes into a temporary file, then renames it to `path`.
std::string write_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
                      const png_color* colors) {
  const std::string temporary = path + ".part";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return temporary + ": " + std::strerror(errno);
  PngFailure failure;
  const bool encoded = encode(out, width, height, pixels, colors, failure);
  const bool flushed = std::fflush(out) == 0;
  const bool closed = std::fclose(out) == 0;
  std::error_code ec;
  if (!encoded || !flushed || !closed) {
    std::filesystem::remove(temporary, ec);
    return path + ": " + (encoded ? std::string("cannot write") : failure.text);
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) return path + ": " + ec.message();
  return "";
}

}  // namespace

std::string write_indexed_png(const std::string& path, int width, int height, std::span<const std::uint8_t> pixels,
                              std::span<const std::uint8_t> palette) {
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
