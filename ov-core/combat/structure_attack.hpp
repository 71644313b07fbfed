// The attack of a unit on a structure, first layer: the attack phases, the
// approach until the structure is in range with a clear line of fire, and the
// cell the unit aims at. Where the next layer must take over (aiming, firing)
// this layer ends with a hand-over signal: an UnportedCallee of a fixed text
// and address, recognised only by those.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_attack {

using memory::MemoriaJogo;

// The hand-over signals of this layer.
inline constexpr std::string_view kModeSignal = "CalculAttaqueEngin building mode";
inline constexpr u32 kModeSite = 0x451914;
inline constexpr std::string_view kAimSignal = "CalculAttaqueEngin building aim";
inline constexpr u32 kAimSite = 0x4519BD;
inline constexpr std::string_view kFiringSignal = "CalculAttaqueEngin building firing";
inline constexpr u32 kFiringSite = 0x4523DC;

// Whether a result is the signal of that text at that address.
bool is_signal(const Status& result, std::string_view text, u32 address);

// One attack step of a unit whose target is a structure: success, a signal or an error.
Status approach(MemoriaJogo& memory, u16 unit);
// The register form of `approach` (eax the unit; esp + 4 on success).
Result<state::Registers> entry(MemoriaJogo& memory, const state::Registers& registers);
// The attack state: the target check, then `approach` while the unit attacks.
Status state1(MemoriaJogo& memory, u16 unit, u32 record);

// "EnginAPortee" for the unit's structure target.
Result<bool> in_range(MemoriaJogo& memory, u16 unit);
// Whether no mountain stands between the unit's home cell and the structure.
Result<bool> clear_line(MemoriaJogo& memory, u32 record);
// The cell the unit attacks.
Result<u16> target(MemoriaJogo& memory, u32 record);
// The first cell of structure `s`'s solid footprint on or around `cell`, in
// reading order; 0xFFFF when none.
Result<u16> adjacent_cell(MemoriaJogo& memory, u16 s, u16 cell);
// Sends the unit to `cell` unless it is going there already.
Status destination(MemoriaJogo& memory, u16 unit, u32 record, u16 cell);
// Whether the unit faces the cell it attacks.
Result<bool> faces_target(MemoriaJogo& memory, u32 record);

}  // namespace ov_core::structure_attack
