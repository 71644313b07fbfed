// The text and sound requests of the legacy input and behaviour routines, as
// the human player's side answers them: a text comes from the loaded text
// table (or, while a host captures texts, is logged and answered with none);
// a sound request is logged for the host to play and, unless the host
// captures sounds, passed to the sound library's bookkeeping. A structure's
// voice-over is such a request.
#pragma once

#include <array>
#include <span>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "state/registers.hpp"
#include "util/result.hpp"

namespace ov_core::player {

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

// "VoixOffAsk" (eax = structure, ecx = variant, edx = player in its low
// byte): the structure's running voice released, then a voice-over of the
// variant asked for; eax the request's answer, edx the structure's sound
// handle, ecx the variant's sound word. A structure past the table is refused.
inline constexpr u32 kVoiceOverAddress = 0x41A1B5;
inline constexpr u32 kVoiceOverStop = 0x41A1D3;  // the running voice released
inline constexpr u32 kVoiceOverPlay = 0x41A221;  // the voice-over asked for
Result<state::Registers> voice_over(memory::MemoriaJogo& image, const state::Registers& registers);

// The voice-over answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::player
