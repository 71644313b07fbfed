// Shared by the start-up commands: reading an installation folder's legacy
// files, the boot options of the command line, and the digest of a memory
// image.
#pragma once

#include <optional>
#include <string>

#include "arguments.hpp"
#include "data/game_files.hpp"
#include "mission/mission_boot.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ovtool {

// The installation folder's legacy files (INSTALHD/), read by the engine's
// install-folder reader; on failure returns nothing and sets `error`.
// The sound-library manifest (manifests/sound-library.json) is installed as
// the digests of the unopened sound library when the folder has one.
std::optional<ov_core::game_files::Files> read_install(const std::string& dir, std::string& error);

// Installs the folder's sound-library manifest, if it has one; false with a
// message when it cannot be read or is not one.
bool install_sound_manifest(const std::string& dir, std::string& error);

// Parses --fill-byte N (0 to 255), --thread-word N and --ai-seed N, words of
// the game's memory (decimal or 0x hex), from `args`; the other arguments
// are left in `rest`.
std::optional<ov_core::mission_boot::BootSettings> parse_boot_options(const Args& args, Args& rest, std::string& error);

// SHA-256 of the regions in ascending base order, each as u32 base, u32
// length (little-endian) and its bytes.
std::string image_digest(const ov_core::memory::MemoriaJogo& mem);

}  // namespace ovtool
