// The text and sound requests of the legacy input and behaviour routines, as
// the human player's side answers them: a text comes from the loaded text
// table (or, while a host captures texts, is logged and answered with none);
// a sound request is logged for the host to play and, unless the host
// captures sounds, passed to the sound library's bookkeeping.
#pragma once

#include <array>

#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/result.hpp"

namespace ov_core::player {

// Where the text lookup reports a text table that is not loaded.
inline constexpr u32 kTextLookupSite = 0x478A47;

// The legacy text lookup: the address of text `number` (its low 16 bits);
// 0 when the table is not loaded and the runtime captures texts (logged,
// kind 9); otherwise UnportedCallee.
Result<u32> text(memory::MemoriaJogo& image, u32 number, u32 site);

// A sound request (registers eax, edx, ebx, ecx): logged (kind 10) with the
// flag, the registers, the volume flag and the volume (0 unless bit 0 of the
// volume flag is set); a captured request answers eax, any other the sound
// library's request routine.
Result<u32> sound(memory::MemoriaJogo& image, u32 site, u32 flag, const std::array<u32, 4>& registers, u32 volume_flag,
                  u32 volume);

}  // namespace ov_core::player
