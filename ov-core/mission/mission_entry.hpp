// Entry points that start a game: at a campaign mission from its stage file,
// at the legacy main menu, in the mission the front end prepared after its
// briefing, or in the next mission after a victory. Also the stage file name
// check, the host binding (screen sizes, order-slot host blocks) and the host's
// frame context.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "data/stage_name.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "frame/frame.hpp"
#include "state/memory.hpp"
#include "world/world.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::events_host {
struct Input;
}

namespace ov_core::mission_entry {

inline constexpr std::uint32_t kScreenWidth = 0x49A018;   // u16
inline constexpr std::uint32_t kScreenHeight = 0x49A01A;  // u16
inline constexpr std::uint32_t kViewWidth = 0x508724;     // u16, in cells
inline constexpr std::uint32_t kViewHeight = 0x508726;    // u16, in cells
inline constexpr std::uint32_t kPitch = 0x4E17A0;         // u32
inline constexpr std::uint32_t kWord4E179C = 0x4E179C;    // u32
inline constexpr std::uint32_t kHostActive = 0x49A058;    // u8
inline constexpr std::uint32_t kHostBlocks = 0x7000000;   // + 0x1000 k
inline constexpr std::uint32_t kHostBlockStride = 0x1000;
inline constexpr std::uint32_t kHostBlockCount = 5;
inline constexpr std::uint32_t kHostBlockSize = 16;
inline constexpr std::uint32_t kOrderSlots = 0x4E2458;       // u32 + 4k: host block address
inline constexpr std::uint32_t kOrderSlotSizes = 0x4E246C;   // u32 + 4k: 16
inline constexpr std::uint32_t kAllocationTotal = 0x4E2F3C;  // u32

// The host values and the five host blocks, each filled with the fill byte.
// Fails with OverlappingRegions when the blocks exist already.
Status bind_host(memory::MemoriaJogo& mem, std::uint8_t fill_byte);

// --- Legacy values the entry points read or write ------------------------------------
inline constexpr std::uint32_t kMissionNumber = 0x496FE4;    // u8
inline constexpr std::uint32_t kGameMode = 0x4E2F78;         // u8
inline constexpr std::uint32_t kMissionResult = 0x4E05A0;    // u8: non-zero once decided
inline constexpr std::uint32_t kWinFlag = 0x4E1D84;          // u8: 1 won
inline constexpr std::uint32_t kMission9Variant = 0x4E1D85;  // u8
inline constexpr std::uint32_t kPathPrefix = 0x509594;       // NUL-terminated string
inline constexpr std::uint32_t kLocalPlayer = 0x508041;      // u8
inline constexpr std::uint32_t kPlayerRecords = 0x5080A8;    // u32: address of the current records
inline constexpr std::uint32_t kVariantField = 12;           // i16 in a player record (20 bytes)
inline constexpr std::uint32_t kResearch = 0x5080F4;         // 64 bytes
inline constexpr std::uint32_t kStoredResearch = 0x508134;   // 64 bytes
inline constexpr std::uint32_t kMouseX = 0x5099A8;           // u16
inline constexpr std::uint32_t kMouseY = 0x5099AA;           // u16
inline constexpr std::uint32_t kFrameCounters = 0x508F7C;    // 3 x u32
inline constexpr std::uint16_t kDisfavoured = 0xFFEC;        // -20
inline constexpr std::uint16_t kFavoured = 50;

// --- Where a refusal is reported (a bad stage name: kStageNameAddress) -------------------
inline constexpr std::uint32_t kMainMenuAddress = 0x42C931;
inline constexpr std::uint32_t kBriefingAddress = 0x42CAA9;
inline constexpr std::uint32_t kVictoryAddress = 0x42CA6E;
inline constexpr std::uint32_t kNextNameAddress = 0x46C08C;

struct Mouse {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
using Counters = std::array<std::uint32_t, 3>;
using Continued = std::pair<state::World, frame::FrameInput>;

// A stage entered on a start-up image: the research of the missions before
// it, the host binding, its mission number and variant, then MissionLoad of
// its bytes with the monsters of MONSTRE.INI. What the stage held.
Result<mission_load::Loaded> enter_stage(memory::MemoriaJogo& image, const mission_boot::BootSettings& settings,
                                         const Stage& stage, ByteView stage_bytes, ByteView monstre);

// A mission of the campaign from the legacy files and its stage file.
Result<memory::MemoriaJogo> load_stage(const mission_boot::LegacyFiles& files,
                                       const mission_boot::BootSettings& settings, const Stage& stage,
                                       ByteView stage_bytes, ByteView monstre, ByteView textes);
Result<memory::MemoriaJogo> load_stage_with_events(const mission_boot::LegacyFiles& files,
                                                   const mission_boot::BootSettings& settings, const Stage& stage,
                                                   ByteView stage_bytes, ByteView monstre, ByteView textes,
                                                   const events_host::Input& events);
Result<memory::MemoriaJogo> load_stage_inner(const mission_boot::LegacyFiles& files,
                                             const mission_boot::BootSettings& settings, const Stage& stage,
                                             ByteView stage_bytes, ByteView monstre, ByteView textes,
                                             const events_host::Input* events);

// The image at the legacy main menu.
Result<memory::MemoriaJogo> boot_main_menu(const mission_boot::LegacyFiles& files,
                                           const mission_boot::BootSettings& settings, ByteView textes,
                                           const events_host::Input* events);

// The mission the front end prepared after its briefing, as a new world; the
// given world is never changed.
Result<Continued> load_prepared(const state::World& world, ByteView expected_path, ByteView stage_bytes,
                                ByteView monstre, const frame::FrameInput& input);

// The next mission after a victory, as a new world; the given world is never
// changed, also when the continuation is refused.
Result<Continued> continue_victory(const state::World& world, ByteView next_path, ByteView stage_bytes,
                                   ByteView monstre, const frame::FrameInput& input);

// The full path of the next campaign mission's stage file.
Result<std::string> next_name(const state::World& world);

// The host's mouse position and frame counters.
Status bind_frame_context(memory::MemoriaJogo& mem, Mouse mouse, const Counters& counters);

// The research of the missions before `mission`.
Status stage_research(memory::MemoriaJogo& mem, std::uint8_t mission);

// The variant of a stage: the mission-9 variant byte, or for missions 10, 12
// and 17 the field of players 1 to 3 that the stage name is chosen by (the load
// tail restores those fields from the stored player records afterwards).
Status stage_variant(memory::MemoriaJogo& mem, const Stage& stage);

// A world of the image and its first phase.
Result<Continued> enter(memory::MemoriaJogo image, state::Clock clock, const frame::FrameInput& input,
                        const std::array<std::uint32_t, 8>& words, std::uint32_t mode);

}  // namespace ov_core::mission_entry
