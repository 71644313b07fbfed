// The legacy drawing routines by their code addresses, one name for each
// address: where a drawer records a call of a legacy primitive (the address
// of the call's record) and where it stops on a state it does not reproduce.
// The places the display step shares with the renderer are named where the
// display step is (input/screen_steps.hpp, input/display_configuration.hpp).
#pragma once

#include "util/bytes.hpp"

namespace ov_core::render {

// --- Primitives of the surface -------------------------------------------------------------------
inline constexpr u32 kPasteBob = 0x45ADF3;
inline constexpr u32 kGetBob = 0x45AEC2;
inline constexpr u32 kPasteBobCmp = 0x45B247;
inline constexpr u32 kPasteOmbreCmp = 0x45B796;  // the shadow paste
inline constexpr u32 kPasteEclairCmp = 0x45BA23;
inline constexpr u32 kPasteGrisCmp = 0x45BCB0;  // the grey remap
inline constexpr u32 kPasteNoirBlancCmp = 0x45BF3D;
inline constexpr u32 kPastePlayerCmp = 0x45C455;
inline constexpr u32 kOwnerPalette = 0x45C705;  // the player paste takes its owner's palette table
inline constexpr u32 kAffBloc = 0x45C72A;
inline constexpr u32 kBox = 0x45C912;
inline constexpr u32 kFilledBox = 0x45CACD;
inline constexpr u32 kFilledBoxOmbre = 0x45CC35;
inline constexpr u32 kFilledBoxGris = 0x45CD91;
inline constexpr u32 kRestoreBackground = 0x4179E1;  // the saved background put back

// --- Text ("AffText") ------------------------------------------------------------------------------
inline constexpr u32 kAffText = 0x459454;
inline constexpr u32 kAffTextFontRange = 0x459540;
inline constexpr u32 kAffTextControl = 0x459618;  // a control byte, or the cursor's overflow
inline constexpr u32 kAffTextFontMode = 0x459635;
inline constexpr u32 kAffTextColours = 0x459764;  // colour substitution
inline constexpr u32 kAffTextClip = 0x459788;

// --- The map ---------------------------------------------------------------------------------------
inline constexpr u32 kAffVegetTerrain = 0x410085;
inline constexpr u32 kAffVeget = 0x415ACF;

// --- Units ("AffEngin") ----------------------------------------------------------------------------
inline constexpr u32 kAffEngin = 0x41591F;
inline constexpr u32 kAffCorpsEngin = 0x411147;  // the body drawer takes the owner's player palette
inline constexpr u32 kArmourSize = 0x44106C;
inline constexpr u32 kManaAura = 0x411FC8;
inline constexpr u32 kAffDeplaceEngin = 0x412328;
inline constexpr u32 kAffBallon = 0x41209D;
inline constexpr u32 kLateBodyCount = 0x412390;
inline constexpr u32 kAttackBody = 0x41374C;
inline constexpr u32 kCasterBody = 0x413C14;
inline constexpr u32 kWorkerBody = 0x414A8A;
// The builder's construction body and the placement ghost of a structure.
inline constexpr u32 kConstruction = 0x414495;
inline constexpr u32 kDyingType = 0x41559A;  // "AffDyingEngin"
inline constexpr u32 kDyingDirection = 0x415647;
inline constexpr u32 kInhabitedCave = 0x40958E;
inline constexpr u32 kHealthBar = 0x410BE4;
inline constexpr u32 kAffContenanceEngin = 0x410AB8;  // the dots of a unit's bag
inline constexpr u32 kDepotMarker = 0x412637;
inline constexpr u32 kFoodIcon = 0x413650;

// --- Structures ------------------------------------------------------------------------------------
inline constexpr u32 kStructureBagSlots = 0x401A70;
inline constexpr u32 kOverlayHovered = 0x4020EC;
inline constexpr u32 kOverlaySelected = 0x4022C8;
inline constexpr u32 kBobGetTaille = 0x4023AD;
inline constexpr u32 kAffVehiculeAtelier = 0x4025B2;
inline constexpr u32 kAffVehiculeReparer = 0x402A65;
inline constexpr u32 kAffUpgradeMonastere = 0x402F51;
inline constexpr u32 kOverlayFacadeWord = 0x40F36A;
inline constexpr u32 kOverlayOwner = 0x40F3C2;
inline constexpr u32 kDamageLevel = 0x41A93B;  // a construction or damage level divides by the maximum health
inline constexpr u32 kStructureBagEntry = 0x4472DE;

// --- The panel -------------------------------------------------------------------------------------
inline constexpr u32 kChronoIndex = 0x401D18;  // "AffChrono"
inline constexpr u32 kChronoDivisor = 0x423EA8;
inline constexpr u32 kAffZoneInfo = 0x40F77B;
inline constexpr u32 kTooltip = 0x40F8C0;
inline constexpr u32 kTooltipBuffer = 0x40F8F6;
inline constexpr u32 kTooltipMetricsControl = 0x458FE9;
inline constexpr u32 kTooltipMetricsFont = 0x458FFD;
inline constexpr u32 kAffZoneIconeAction = 0x417086;
inline constexpr u32 kAffDebug = 0x417C7F;
inline constexpr u32 kSecondCursor = 0x417CFC;
inline constexpr u32 kAffMarche = 0x4667A7;
inline constexpr u32 kMessageBoxQueue = 0x469C44;  // "MessageBoxAffiche"
inline constexpr u32 kMessageBoxUnterminated = 0x469D61;
inline constexpr u32 kMessageBoxSplit = 0x469D7F;
inline constexpr u32 kAffMiniMap = 0x46A70C;

}  // namespace ov_core::render
