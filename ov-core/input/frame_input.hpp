// The game screen's per-frame input and display steps as the frame loop runs
// them when no host input is attached: an idle InputGame (cursor, mouse zone,
// hover text, rain) and the action icons, AffGame with the display effects of
// the game view and the switch to and from an event movie, and the in-game
// MenuInit that leaves the front end for play. States that would need host
// input or a drawing the engine does not reproduce stop the step with the
// legacy branch and its address.
#pragma once

#include <array>
#include <string_view>

#include "frame/frame.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::frame_input {

// --- Cursor and InputGame work words ---------------------------------------------
constexpr u32 kCursorShape = 0x49A010;  // u16
constexpr u32 kCursorFrame = 0x49A014;  // u32
constexpr u16 kCursorArrow = 7640;      // scroll arrows: 7639 + zone
constexpr u32 kWork0 = 0x4E0612;        // u16 work words cleared every frame
constexpr u32 kWork1 = 0x4E0614;
constexpr u32 kWork2 = 0x4E0616;
constexpr u32 kWork3 = 0x4E0618;
constexpr u32 kSpaceFlag = 0x508F8F;           // u8
constexpr u32 kFrameByte = 0x4E17AC;           // u8 cleared every frame
constexpr u32 kPressedSlot = 0x496D4A;         // u16, 0xFFFF none
constexpr u32 kUnitHovered = 0x496AC2;         // u16, 0xFFFF none
constexpr u32 kStructureHovered = 0x496AC4;    // u16, 0xFFFF none
constexpr u32 kPendingRight = 0x4E05A8;        // u8
constexpr u32 kInputMode = 0x4E05AE;           // u16
constexpr u32 kBoxSelection = 0x4E19B0;        // u8
constexpr u32 kDigitFlag = 0x49A05A;           // u8
constexpr u32 kLocalPlayer = 0x508041;         // u8
constexpr u32 kSelectedStructures = 0x495BE0;  // u16 per player, 0xFFFF none

// --- Mouse -------------------------------------------------------------------------
constexpr u32 kMouseX = 0x5099A8;     // u16
constexpr u32 kMouseY = 0x5099AA;     // u16
constexpr u32 kLeftDown = 0x5099AE;   // u8
constexpr u32 kRightDown = 0x5099B1;  // u8
constexpr u32 kMouseZone = 0x5099AC;  // u16: zone of the frame
constexpr u32 kZones = 0x5099B4;      // i32 x0, y0, x1, y1 per zone, 16 bytes
constexpr u32 kZoneFirst = 0x50A9B4;  // u16
constexpr u32 kZoneLast = 0x50A9B6;   // u16

// --- View and map ------------------------------------------------------------------
constexpr u32 kOriginX = 0x508720;     // u16, cells
constexpr u32 kOriginY = 0x508722;     // u16, cells
constexpr u32 kViewWidth = 0x508724;   // u16, cells
constexpr u32 kViewHeight = 0x508726;  // u16, cells
constexpr u32 kViewMargin = 0x508F90;  // i8, cells
constexpr u32 kObjectMap = 0x507D74;   // u32: object code per cell
constexpr u32 kUnitMap = 0x4E0F38;     // u32: u16 occupant per cell
constexpr u32 kTerrainMap = 0x507D70;  // u32: u16 tile per cell
constexpr u32 kMapWidth = 0x497168;    // u16
constexpr u32 kMapHeight = 0x49716A;   // u16

// --- Rain ---------------------------------------------------------------------------
constexpr u32 kRainMode = 0x496D2C;   // u8
constexpr u32 kWind = 0x496D2E;       // i16
constexpr u32 kRaindrops = 0x4E1DA0;  // 120 drops: u16 horizontal, u16 vertical, u8 phase
constexpr u32 kRaindropCount = 120;
constexpr u32 kRaindropSize = 6;

// --- Display -----------------------------------------------------------------------
constexpr u32 kGameMode = 0x4E2F78;  // u8: 18 play, 22 event movie
constexpr u8 kModePlay = 18;
constexpr u8 kModeEvent = 22;
constexpr u32 kEventRunning = 0x4E1B0E;     // u8
constexpr u32 kPalette = 0x4E179C;          // u32: palette object of the display, 0 none
constexpr u32 kEveryFrame = 0x4E05A2;       // u8: draw this frame whatever the divisor
constexpr u32 kDivisor = 0x497284;          // u8: draw every n-th frame
constexpr u32 kFrameCounter = 0x508F7C;     // u32
constexpr u32 kRecentre = 0x508F92;         // u8: margin recentring flag
constexpr u32 kScreenWidth = 0x49A018;      // u16
constexpr u32 kMarker = 0x496204;           // u16: order marker point, 0xFFFF none
constexpr u32 kF5Cycle = 0x49A05B;          // u8
constexpr u32 kCursorOutside = 0x49A054;    // u8
constexpr u32 kFlipCounter = 0x4DFB44;      // u8
constexpr u32 kFlipIndex = 0x4E1D18;        // u8
constexpr u32 kPermutation = 0x4E1C18;      // 256 bytes
constexpr u32 kProjectileTable = 0x5080F0;  // u32: 100 records of 56 bytes
constexpr u32 kProjectileCount = 100;
constexpr u32 kProjectileSize = 56;
constexpr u32 kStructures = 0x49A0C8;  // 1000 records of 276 bytes
constexpr u32 kStructureCount = 1000;
constexpr u32 kStructureSize = 276;

// --- Action icons --------------------------------------------------------------------
constexpr u32 kIconSlots = 0x4E2410;  // 10 slots: u16 icon, u16 state, u16 value
constexpr u32 kIconSlotCount = 10;
constexpr u16 kIconNone = 10673;
constexpr u32 kPanelRedraw = 0x496D48;  // u8

// --- In-game MenuInit -----------------------------------------------------------------
constexpr u32 kMenuWord = 0x508F70;     // u32: frame-input word 2
constexpr u32 kBank = 0x508F64;         // u32: sprite bank held by the menu, 0 none
constexpr u32 kBank2 = 0x508F68;        // u32: must be 0
constexpr u32 kAssetMode = 0x4E2F79;    // u8: must be 0
constexpr u32 kInstallDir = 0x509494;   // NUL-terminated
constexpr u32 kMusicFile = 0x494A4D;    // NUL-terminated, appended to the install directory
constexpr u32 kSavedMargin = 0x4E2F7A;  // u16: margin saved when the menu opened
constexpr u32 kMenuTitle = 0x4E2F70;    // u32
constexpr u32 kMenuItems = 0x4E2F40;    // u16

// InputGame for the local player `player` without host input; key reads are
// recorded as bindings in `log`.
Status input(memory::MemoriaJogo& image, u32 player, frame::EventLog& log);

// MouseZone: the first zone of the search range holding the mouse, else 0.
Result<u16> zone(const memory::MemoriaJogo& image);

// The hover state that InputGame publishes.
struct Hover {
  u32 text = 0;        // legacy address of the text, 0 none
  u32 value = 0xFFFF;  // the number shown beside it
  u32 delay = 1;       // bit 0: let the text wait before it shows
  friend bool operator==(const Hover&, const Hover&) = default;
};

// The hover step of InputGame over the map (zone 0); fills `hover`.
Status hover(memory::MemoriaJogo& image, u32 player, Hover& hover);

// "NextGouttes": one step of the raindrops.
Status rain(memory::MemoriaJogo& image);

// "CalculIconeAction" without host input; returns 10.
Result<u32> icons(memory::MemoriaJogo& image);

// "AffGame": the game screen's display step; the legacy routine's result word.
Result<u32> affgame(memory::MemoriaJogo& image);

// The display effects of the game view for `count` flip steps; count 2 is the
// stage restore's terrain flip effect.
Status display_effects(memory::MemoriaJogo& image, u32 count);
Status display_effects_for(memory::MemoriaJogo& image, u32 count, bool from_affgame);

// Fails with the site and text when the byte at `address` is not 0.
Status guard(const memory::MemoriaJogo& image, u32 address, u32 site, std::string_view text);

// The NUL-terminated string at `address`, without its NUL.
Result<Bytes> cstring(const memory::MemoriaJogo& image, u32 address);

// Which MenuInit(18) runs: at the start of a game, or when the host resumes
// play from a menu (which must not hold a sprite bank).
enum class MenuForm : u8 { Start, Resume };

// The in-game MenuInit (target mode 18), start form: leaves the front end for
// play, asks for the game's CD music and restores the view margin.
Status menu(memory::MemoriaJogo& image, const frame::FrameInput& input, frame::EventLog& log,
            memory::MemoriaJogo& freed);

// MenuInit(18) in either form; the resume form frees nothing.
Status menu_init_18(memory::MemoriaJogo& image, const frame::FrameInput& input, frame::EventLog& log, MenuForm form,
                    memory::MemoriaJogo* freed);

// One menu flip-effect step (the front end's and the event movie's).
Status menu_flip_step(memory::MemoriaJogo& image);

}  // namespace ov_core::frame_input
