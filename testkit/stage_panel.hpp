// MONDE15.ETA of the synthetic CD: the panel's orders given by hand. Player 0
// has a builder beside a patch of buildable ground, a structure of type 15
// that may be upgraded, a trapper carrying traps, a spy within reach of
// player 2's cave and a cave of its own; every unit stands idle, and a host
// input script gives every order through the panel: a structure picked and
// placed (after a click where it may not stand), the upgrade, a trap laid, a
// theft, a selection group stored and recalled, and a click on the minimap.
// The research of the missions up to this one offers structure types 1 to 5
// to every builder and type 20, the upgrade, to every type-15 structure.
#pragma once

#include "state/memory.hpp"
#include "testkit/stage_file.hpp"
#include "util/result.hpp"

namespace ov_test {

inline constexpr const char* kPanelStageName = "MONDE15.ETA";

// Unit slots of the stage.
inline constexpr u16 kPanelBuilder = 0;
inline constexpr u16 kPanelTrapper = 1;
inline constexpr u16 kPanelSpy = 2;
inline constexpr u16 kPanelGuard = 3;  // player 2's soldier beside its cave
inline constexpr u16 kPanelColonist = 4;  // lodged in the type-15 structure

// Structure slots of the stage.
inline constexpr u16 kPanelUpgradable = 0;  // player 0's type-15 structure
inline constexpr u16 kPanelStore = 1;       // player 0's cave, where stolen goods go
inline constexpr u16 kPanelTheirCave = 2;   // player 2's cave, the spy's target

// The patch of buildable ground: columns and rows [first, last].
inline constexpr u32 kPanelGroundFirstX = 8, kPanelGroundLastX = 15;
inline constexpr u32 kPanelGroundFirstY = 2, kPanelGroundLastY = 9;

StageFile synthetic_stage_panel();

// The stage loaded on the synthetic CD's start-up image the way `ovtool step
// --stage MONDE15.ETA` loads it, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_panel_image();

}  // namespace ov_test
