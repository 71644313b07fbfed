// The names of the ten save slots ("GameSaveScanNames"): each slot's file
// header is read through the host's file source and its name becomes the
// slot's 32-byte menu item.
#pragma once

#include "frontend/host_files.hpp"
#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::save_names {

using memory::MemoriaJogo;

inline constexpr u32 kSlots = 10;
inline constexpr u32 kItemBytes = 32;
inline constexpr u32 kNameBytes = 32;
// A saved game's header: "SAV", a version byte, then its name.
inline constexpr u8 kOldestNamedVersion = 51;
inline constexpr u32 kMissingMessage = 114;
inline constexpr u32 kShortHeaderSite = 0x46BBF6;
inline constexpr u32 kOversizedNameSite = 0x46BB6D;

// Fills the ten items: a saved game's own name, "Sauvegarde N" for a file
// without one, message 114 for a slot without a file. A text that would not
// fit its item with its NUL (31 bytes) is refused.
Status scan(MemoriaJogo& image, host_files::Files& files);

// The item text of slot k (0 to 9): the bytes before its NUL, at most 32.
Result<Bytes> item(const MemoriaJogo& image, u32 slot);

}  // namespace ov_core::save_names
