// Shared by the start-up commands: reading a CD folder's legacy files, the
// boot options of the command line, and the digest of a memory image.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "command.hpp"
#include "mission/mission_boot.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ovtool {

// The seven files ProgInit reads, as found in a CD folder.
struct CdFolder {
  ov_core::Bytes exe, ini, rul, sbl, tableau_col, couleur_map, platgame_pie;
  ov_core::mission_boot::LegacyFiles files() const {
    return {exe, ini, rul, sbl, tableau_col, couleur_map, platgame_pie};
  }
};

// Reads a whole file; false with a message on failure.
bool read_file(const std::filesystem::path& path, ov_core::Bytes& out, std::string& error);

// Reads the files; on failure returns nothing and sets `error`.
std::optional<CdFolder> read_cd_folder(const std::filesystem::path& dir, std::string& error);

// Parses --fill-byte N, --thread-word N and --ai-seed N (decimal or 0x hex)
// from `args`; the other arguments are left in `rest`.
std::optional<ov_core::mission_boot::BootSettings> parse_boot_options(const Args& args, Args& rest, std::string& error);

// A number in decimal or with a 0x prefix that fits in 32 bits.
std::optional<ov_core::u32> parse_u32(std::string_view text);

// SHA-256 of the regions in ascending base order, each as u32 base, u32
// length (little-endian) and its bytes.
std::string image_digest(const ov_core::memory::MemoriaJogo& mem);

}  // namespace ovtool
