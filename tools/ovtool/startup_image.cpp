/*
 * Gathers what a start-up needs from disk and command line, and fingerprints the resulting memory.
 * The folder reader uses the whole-file reader for each name and stops at the first failure; the
 * option parser relies on the number parser and passes unknown arguments through in order.
 * Failures come back as an empty or false result, with a message where the function takes one.
 */
#include "startup_image.hpp"

#include <charconv>
#include <fstream>
#include <system_error>

#include "util/sha256.hpp"

namespace ovtool {

bool read_file(const std::filesystem::path& path, ov_core::Bytes& out, std::string& error) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    error = "cannot open " + path.string();
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A file that shrank after its size was taken ends the read early and fails here; an empty file
  // succeeds.
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  return true;
}

std::optional<CdFolder> read_cd_folder(const std::filesystem::path& dir, std::string& error) {
  CdFolder cd;
  const std::pair<const char*, ov_core::Bytes*> files[] = {
      {"OSTVAR.EXE", &cd.exe},
      {"OSTVAR.INI", &cd.ini},
      {"OSTVAR.RUL", &cd.rul},
      {"OSTVAR.SBL", &cd.sbl},
      {"TABLEAU.COL", &cd.tableau_col},
      {"COULEUR.MAP", &cd.couleur_map},
      {"PLATGAME.PIE", &cd.platgame_pie},
  };
  for (const auto& [name, bytes] : files) {
    if (!read_file(dir / name, *bytes, error)) return std::nullopt;
  }
  return cd;
}

std::optional<ov_core::u32> parse_u32(std::string_view text) {
  int base = 10;
  // A bare "0x" is too short for this branch and is then refused as decimal, stopping at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  ov_core::u32 value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Requiring the parse to reach the end refuses "12a"; 4294967296 is refused as out of range.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<ov_core::mission_boot::BootSettings> parse_boot_options(const Args& args, Args& rest,
                                                                      std::string& error) {
  ov_core::mission_boot::BootSettings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a != "--fill-byte" && a != "--thread-word" && a != "--ai-seed") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      error = std::string(a) + " needs a value";
      return std::nullopt;
    }
    // Stepping `i` here consumes the value, so it does not land in `rest`.
    const auto value = parse_u32(args[++i]);
    // For --fill-byte, 255 or 0xFF passes and 256 is refused, so the later narrowing to a byte
    // loses nothing.
    if (!value || (a == "--fill-byte" && *value > 0xFF)) {
      error = "bad value for " + std::string(a) + ": " + std::string(args[i]);
      return std::nullopt;
    }
    if (a == "--fill-byte") settings.fill_byte = static_cast<ov_core::u8>(*value);
    if (a == "--thread-word") settings.thread_word = *value;
    if (a == "--ai-seed") settings.ai_seed = *value;
  }
  return settings;
}

std::string image_digest(const ov_core::memory::MemoriaJogo& mem) {
  ov_core::sha256::Hasher hasher;
  for (const auto& [base, bytes] : mem.blocks()) {
    ov_core::Bytes head;
    // Base 0x1000 is hashed as 00 10 00 00. Hashing base and length before the contents makes the
    // same bytes split differently into regions give another digest.
    ov_core::le::append_u32(head, base);
    ov_core::le::append_u32(head, static_cast<ov_core::u32>(bytes.size()));
    hasher.update(head);
    hasher.update(bytes);
  }
  return ov_core::sha256::hex(hasher.finish());
}

}  // namespace ovtool
