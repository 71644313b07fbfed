// Whole files of a session's data directory, and the memory blocks of a
// native start image (s0.bin).
#pragma once

#include "bridge/live_session.hpp"

#include <string>
#include <vector>

namespace ov_bridge::native_files {

// The largest file a session reads whole (128 MiB).
inline constexpr u64 kFileLimit = 134217728;
// The longest path a session opens.
inline constexpr std::size_t kPathLimit = 4096;

struct WholeFile {
  bool ok = false;
  bool missing = false;  // nothing stands at the path
  std::vector<u8> bytes;
  std::string problem;  // "<name>: <what is wrong>" when not ok
};

// Reads "<folder>/<name>" whole: a regular file of 1 to 128 MiB.
WholeFile read_whole(const std::string& folder, const char* name);

// One block of a start image, pointing into the file's bytes.
struct Block {
  u32 address;
  u32 length;
  const u8* bytes;
};

// Splits s0.bin: a u32 block count (1 to 65,536), then per block a u32 legacy
// address, a u32 length and the bytes; bytes after the last block are
// ignored. Empty `problem` on success.
std::vector<Block> start_image_blocks(const std::vector<u8>& file, std::string& problem);

// Where a session's files lie. A native data directory holds them all; a
// mission or menu session reads an installation as the CD and the import lay
// it out: the game's files in INSTALHD/, the stages in WORLD/, the
// renderer's assets in ASSETS/.
std::string install_folder(const LiveSession& session);
std::string stage_folder(const LiveSession& session);
std::string asset_folder(const LiveSession& session);

}  // namespace ov_bridge::native_files
