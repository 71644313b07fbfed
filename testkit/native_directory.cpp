/*
 * Builds a data directory by starting a stage from the CD, dumping the resulting memory image and
 * copying the files that go with it. The stage route only prepares the image and then joins the
 * route for a ready image. The first failure stops the work with its reason in the error text, and
 * files written before it stay in place.
 */
#include "testkit/native_directory.hpp"

#include <system_error>
#include <vector>

#include "common/file_io.hpp"
#include "mission/play_start.hpp"

namespace ov_test::native_directory {

namespace {

// Low byte first, whatever the host's byte order: 0x00400000 becomes 00 00 40 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads the whole file into memory before writing it. The name may hold a subfolder, which the
// caller creates first.
bool copy(const std::filesystem::path& from, const std::filesystem::path& out, std::string_view name,
          std::string& error) {
  // 128 MiB, the largest source file accepted.
  constexpr std::uint64_t kLimit = 128u << 20;
  const auto read = ov_common::file_io::read_regular(from.string(), kLimit);
  if (!read.ok()) {
    error = ov_common::file_io::read_error(from.string(), read, kLimit, "a file of the CD");
    return false;
  }
  return write_file(out, name, read.bytes, error);
}

}  // namespace

bool write_file(const std::filesystem::path& out, std::string_view name, std::span<const std::uint8_t> bytes,
                std::string& error) {
  const std::string path = (out / std::string(name)).string();
  if (const int rc = ov_common::file_io::write(path, bytes); rc != 0) {
    error = ov_common::file_io::write_error(path, rc);
    return false;
  }
  return true;
}

bool write(const std::filesystem::path& cd, std::string_view stage, const std::filesystem::path& out,
           std::string& error) {
  auto started = ov_core::play_start::stage(cd.string(), stage, {});
  if (!started) {
    error = started.error().message();
    return false;
  }
  return write_image(cd, started->image, out, error);
}

bool write_image(const std::filesystem::path& cd, const ov_core::memory::MemoriaJogo& image,
                 const std::filesystem::path& out, std::string& error) {
  std::error_code ec;
  // A directory that already exists is not an error.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    error = out.string() + ": " + ec.message();
    return false;
  }
  // The image is gathered in full before it is written. One block of 16 bytes gives 4 + 8 + 16 =
  // 28 bytes.
  std::vector<std::uint8_t> s0;
  const auto blocks = image.blocks();
  put_u32(s0, static_cast<std::uint32_t>(blocks.size()));
  for (const auto& [address, bytes] : blocks) {
    put_u32(s0, address);
    put_u32(s0, static_cast<std::uint32_t>(bytes.size()));
    s0.insert(s0.end(), bytes.begin(), bytes.end());
  }
  if (!write_file(out, "s0.bin", s0, error)) return false;
  for (int i = 0; i <= 8; ++i) {
    const std::string name = "asset" + std::to_string(i) + ".bin";
    if (!copy(cd / "ASSETS" / name, out, name, error)) return false;
  }
  // The manifests an installation carries, as the import lays them out.
  std::filesystem::create_directories(out / "manifests", ec);
  // Checked before the copies below, two of which write into this subfolder.
  if (ec) {
    error = (out / "manifests").string() + ": " + ec.message();
    return false;
  }
  // The chain stops at the first failed copy, so the error text keeps that copy's reason.
  return copy(cd / "INSTALHD" / "TEXTES.TXT", out, "TEXTES.TXT", error) &&
         copy(cd / "INSTALHD" / "EVENTS.INI", out, "EVENTS.INI", error) &&
         copy(cd / "manifests" / "render-assets.json", out, "manifests/render-assets.json", error) &&
         copy(cd / "manifests" / "sound-library.json", out, "manifests/sound-library.json", error);
}

}  // namespace ov_test::native_directory
