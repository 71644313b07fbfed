// The voices of units and structures and the volume of a sound by its
// distance to the view: the acknowledgement a unit gives when it is selected
// or ordered, heard only where the local player has discovered the map.
#pragma once

#include <array>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unit_voices {

using memory::MemoriaJogo;

// The four argument registers of a sound request: eax, edx, ebx, ecx.
using Arguments = std::array<u32, 4>;

// The sound handle of a unit or structure that plays nothing.
inline constexpr u32 kSilent = 0xFFFFFFFF;

// Where the legacy routines ask for a voice.
namespace site {
inline constexpr u32 kSelectVoice = 0x474582;     // a builder's sound stops when it is selected
inline constexpr u32 kStructureVoice = 0x41B785;  // a selected structure answers
inline constexpr u32 kUnitVoice = 0x440DE7;       // a unit answers an order
}  // namespace site

// "EnginAsk": the unit's acknowledgement voice of `kind`, heard when its cell
// is discovered by the local player.
Status ask(MemoriaJogo& memory, u16 unit, u32 kind, u32 value);
// The volume of a sound at `cell`: 256 near the middle of the view, 180, 100,
// and 0 far from it.
Result<u32> volume(MemoriaJogo& memory, u16 cell);
// The volume of the unit's cell, halved unless it is a selected unit of the
// local player.
Result<u32> unit_volume(MemoriaJogo& memory, u16 unit);

// A sound request at the legacy `site`: request flag, the registers eax, edx,
// ebx, ecx and, when `with_volume`, the volume.
Status sound(MemoriaJogo& memory, u32 site, u32 flag, const Arguments& registers, bool with_volume, u32 volume);

}  // namespace ov_core::unit_voices
