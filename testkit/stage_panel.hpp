// MONDE15.ETA of the synthetic CD: the panel's orders given by hand. Player 0
// has a builder beside a patch of buildable ground, a structure of type 15
// that may be upgraded, a trapper carrying traps, a spy within reach of
// player 2's cave and a cave of its own; every unit stands idle, and a host
// input script gives every order through the panel: a structure picked and
// placed (after a click where it may not stand), the upgrade, a trap laid, a
// theft, a selection group stored and recalled, and a click on the minimap.
// The trapper starts inside player 0's repair workshop, which refills its
// traps (a unit loads carrying none) and lets it out; player 2's carrier
// brings resource 1 into the cave the spy steals from. The carrier, at its
// delivery from the start, is frozen for the first frame (EFFECTS/MONDE15.ETA),
// which some execution modes run without a player at the machine.
// The research of the missions up to this one offers structure types 1 to 5
// to every builder and type 20, the upgrade, to every type-15 structure.
#pragma once

#include <vector>

#include "mission/play_start.hpp"
#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

inline constexpr const char* kPanelStageName = "MONDE15.ETA";

// Unit slots of the stage.
inline constexpr u16 kPanelBuilder = 0;
inline constexpr u16 kPanelTrapper = 1;
inline constexpr u16 kPanelSpy = 2;
inline constexpr u16 kPanelGuard = 3;          // player 2's soldier beside its cave
inline constexpr u16 kPanelColonist = 4;       // lodged in the type-15 structure
inline constexpr u16 kPanelMechanic = 5;       // staffs the repair workshop
inline constexpr u16 kPanelTheirColonist = 6;  // lives in player 2's cave
inline constexpr u16 kPanelCarrier = 7;        // player 2's, delivering into its cave

// Structure slots of the stage.
inline constexpr u16 kPanelUpgradable = 0;  // player 0's type-15 structure
inline constexpr u16 kPanelStore = 1;       // player 0's cave, where stolen goods go
inline constexpr u16 kPanelTheirCave = 2;   // player 2's cave, the spy's target
inline constexpr u16 kPanelWorkshop = 3;    // player 0's repair workshop, the trapper inside

// The patch of buildable ground: columns and rows [first, last].
inline constexpr u32 kPanelGroundFirstX = 8, kPanelGroundLastX = 15;
inline constexpr u32 kPanelGroundFirstY = 2, kPanelGroundLastY = 9;

StageFile synthetic_stage_panel();

// The freeze of one frame on player 2's carrier, at its delivery from the
// start (EFFECTS/MONDE15.ETA).
std::vector<ov_core::play_start::LastingEffect> panel_effects();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE15.ETA --effects` loads it, put into play, the carrier frozen
// for the first frame.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_panel_image();

}  // namespace ov_test
