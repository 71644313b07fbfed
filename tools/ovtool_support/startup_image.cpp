/*
 * Turns an installation folder, command-line words and a memory image into values for start-up
 * commands. Reading a folder also changes shared state: a manifest found there is handed to the
 * sound library. Failures return an empty result or false, with `error` passed along for the
 * message, and nothing is printed here.
 */
#include "startup_image.hpp"
#include "asset_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "services/sound_library.hpp"
#include "util/sha256.hpp"

namespace ovtool {

std::optional<ov_core::game_files::Files> read_install(const std::string& dir, std::string& error) {
  auto files = ov_core::game_files::Files::read_checked(dir);
  if (!files) {
    error = files.error().message();
    return std::nullopt;
  }
  // A bad manifest fails the whole read, even though the game files were already read; a folder
  // without one passes.
  if (!install_sound_manifest(dir, error)) return std::nullopt;
  return std::move(*files);
}

bool install_sound_manifest(const std::string& dir, std::string& error) {
  namespace audio = ov_core::sound_library;
  const std::string path = ov_core::game_files::join(dir, audio::kManifestPath);
  // Only a name that is not there at all means no manifest: a dangling link, a
  // folder that cannot be searched or anything else in the way is an error
  // naming the file.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  const auto bytes = ov_core::game_files::read_file(path, kManifestLimit, "sound-library manifest");
  if (!bytes) {
    error = bytes.error().message();
    return false;
  }
  const auto digests =
      audio::parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // Parsing finishes before install is called, so a malformed manifest never replaces digests
  // installed earlier.
  if (!digests) {
    error = path + ": " + digests.error().detail;
    return false;
  }
  audio::install(*digests);
  return true;
}

std::optional<ov_core::mission_boot::BootSettings> parse_boot_options(const Args& args, Args& rest,
                                                                      std::string& error) {
  ov_core::mission_boot::BootSettings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a != "--fill-byte" && a != "--thread-word" && a != "--ai-seed") {
      // Unknown words keep their order and are appended; `rest` is not cleared first, and after a
      // failure it holds only part of them.
      rest.push_back(a);
      continue;
    }
    // The upper limit keeps the later cast to u8 lossless: 0xFF fits, while 256 is out of range. A
    // repeated option overwrites its earlier value.
    const auto value = take_number(args, i, 0, a == "--fill-byte" ? 0xFF : 0xFFFFFFFF, error, Digits::decimal_or_hex);
    if (!value) return std::nullopt;
    if (a == "--fill-byte") settings.fill_byte = static_cast<ov_core::u8>(*value);
    if (a == "--thread-word") settings.thread_word = *value;
    if (a == "--ai-seed") settings.ai_seed = *value;
  }
  return settings;
}

std::string image_digest(const ov_core::memory::MemoriaJogo& mem) {
  ov_core::sha256::Hasher hasher;
  for (const auto& [base, bytes] : mem.blocks()) {
    // A fresh head for each block puts the layout into the digest: base 0x1000 with 16 bytes gives
    // 00 10 00 00 10 00 00 00, so the same bytes split into different blocks hash differently.
    ov_core::Bytes head;
    ov_core::le::append_u32(head, base);
    ov_core::le::append_u32(head, static_cast<ov_core::u32>(bytes.size()));
    hasher.update(head);
    hasher.update(bytes);
  }
  return ov_core::sha256::hex(hasher.finish());
}

}  // namespace ovtool
