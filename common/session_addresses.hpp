// The legacy addresses that both the engine and the host bridge name: what
// the bridge reads of a session's projected image (how the stage stands, the
// front-end screens' zones, cursor, counters and texts) and the boundary of
// the tick at which it captures the sound requests. The engine's memory map
// and its tick take them from here.
#pragma once

#include <cstdint>

namespace ov_common::session_addresses {

// --- How the stage stands ---------------------------------------------------------------
inline constexpr std::uint32_t kStageNumber = 0x496FE4;    // u8: the stage the world has loaded
inline constexpr std::uint32_t kStageResult = 0x4E05A0;    // u8: result of the last stage-end test
inline constexpr std::uint32_t kStageWon = 0x4E1D84;       // u8: 1 won
inline constexpr std::uint32_t kPlayerRecords = 0x5080A8;  // u32: address of the five current alliance records

// --- The front-end screens --------------------------------------------------------------
inline constexpr std::uint32_t kCursorX = 0x5099A8;           // u16: cursor x, pixels
inline constexpr std::uint32_t kCursorY = 0x5099AA;           // u16: cursor y, pixels
inline constexpr std::uint32_t kZones = 0x5099B4;             // zone z: four u32 x1, y1, x2, y2 at +16z
inline constexpr std::uint32_t kFrameCounter = 0x508F7C;      // u32
inline constexpr std::uint32_t kFrameCounter3 = 0x508F84;     // u32: every third frame
inline constexpr std::uint32_t kGameFolder = 0x509594;        // NUL-terminated, 256 bytes
inline constexpr std::uint32_t kSlotPaths = 0x497128;         // 10 × u32: address of slot k + 1's file name
inline constexpr std::uint32_t kBriefingTemplate = 0x498430;  // "\World\monde00.TXT": digits at 12, 13
inline constexpr std::uint32_t kStageName = 0x494B27;         // 14 characters, digits at 12 and 13
inline constexpr std::uint32_t kStageSuffix = 0x494B36;       // the stage file name's suffix
inline constexpr std::uint32_t kVariantTexts = 0x497154;      // 4 × u32 text addresses

// --- The tick ---------------------------------------------------------------------------
inline constexpr std::uint32_t kBeforeMessages = 0x460220;  // boundary 'g': before the window messages

}  // namespace ov_common::session_addresses
