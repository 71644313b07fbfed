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
#include "frame/main_loop.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "state/front_end_sites.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/world.hpp"

namespace ov_core::events_host {
struct Input;
}

namespace ov_core::mission_entry {

inline constexpr std::uint32_t kHostBlockStride = 0x1000;
inline constexpr std::uint32_t kHostBlockCount = 5;
inline constexpr std::uint32_t kHostBlockSize = 16;

// The host values and the five host blocks, each filled with the fill byte.
// Fails with OverlappingRegions when the blocks exist already.
Status bind_host(memory::MemoriaJogo& mem, std::uint8_t fill_byte);

// --- Legacy values the entry points read or write ------------------------------------
inline constexpr std::uint32_t kVariantField = 12;     // i16 in a player record (20 bytes)
inline constexpr std::uint16_t kDisfavoured = 0xFFEC;  // -20
inline constexpr std::uint16_t kFavoured = 50;

// --- Where a refusal is reported (a bad stage name: memory_map::kMissionNameAddress) -------------------
inline constexpr std::uint32_t kMainMenuAddress = 0x42C931;
inline constexpr std::uint32_t kBriefingAddress = front_end_sites::kBriefingInput;
inline constexpr std::uint32_t kVictoryAddress = 0x42CA6E;
inline constexpr std::uint32_t kNextNameAddress = 0x46C08C;

struct Mouse {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
using Counters = std::array<std::uint32_t, 3>;
using Continued = std::pair<world::World, frame::FrameInput>;

// A stage entered on a start-up image: the research of the missions before
// it, the host binding, its mission number and variant, then MissionLoad of
// its bytes with the monsters of MONSTRE.INI. What the stage held.
Result<mission_load::Loaded> enter_stage(memory::MemoriaJogo& image, const mission_boot::BootSettings& settings,
                                         const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre);

// A mission of the campaign from the legacy files and its stage file.
Result<memory::MemoriaJogo> load_stage(const mission_boot::LegacyFiles& files,
                                       const mission_boot::BootSettings& settings, const stage_name::Stage& stage,
                                       ByteView stage_bytes, ByteView monstre, ByteView textes);
Result<memory::MemoriaJogo> load_stage_with_events(const mission_boot::LegacyFiles& files,
                                                   const mission_boot::BootSettings& settings,
                                                   const stage_name::Stage& stage, ByteView stage_bytes,
                                                   ByteView monstre, ByteView textes, const events_host::Input& events);
Result<memory::MemoriaJogo> load_stage_inner(const mission_boot::LegacyFiles& files,
                                             const mission_boot::BootSettings& settings, const stage_name::Stage& stage,
                                             ByteView stage_bytes, ByteView monstre, ByteView textes,
                                             const events_host::Input* events);

// The image at the legacy main menu.
Result<memory::MemoriaJogo> boot_main_menu(const mission_boot::LegacyFiles& files,
                                           const mission_boot::BootSettings& settings, ByteView textes,
                                           const events_host::Input* events);

// The mission the front end prepared after its briefing, as a new world; the
// given world is never changed. `expected_path` is the path the game's state
// names: the path prefix and the mission's stage file name, with the variant
// the state chooses; any other path is a filename mismatch. The new world
// starts with the mouse let go of: the briefing took the press.
Result<Continued> load_prepared(const world::World& world, ByteView expected_path, ByteView stage_bytes,
                                ByteView monstre, const frame::FrameInput& input);

// The next mission after a victory, as a new world with the mouse let go of;
// the given world is never changed, also when the continuation is refused.
Result<Continued> continue_victory(const world::World& world, ByteView next_path, ByteView stage_bytes,
                                   ByteView monstre, const frame::FrameInput& input);

// The full path of the next campaign mission's stage file.
Result<std::string> next_name(const world::World& world);

// The full path of the stage file the world's state names for its own
// mission (with the variant the state chooses): the one path a start of that
// mission from its briefing takes.
Result<std::string> stage_path(const world::World& world);

// The host's mouse position and frame counters.
Status bind_frame_context(memory::MemoriaJogo& mem, Mouse mouse, const Counters& counters);

// The research of the missions before `mission`.
Status stage_research(memory::MemoriaJogo& mem, std::uint8_t mission);

// The variant of a stage: the mission-9 variant byte, or for missions 10, 12
// and 17 the field of players 1 to 3 that the stage name is chosen by (the load
// tail restores those fields from the stored player records afterwards).
Status stage_variant(memory::MemoriaJogo& mem, const stage_name::Stage& stage);

// A world of the image and its first phase.
Result<Continued> enter(memory::MemoriaJogo image, world::Clock clock, const frame::FrameInput& input,
                        const std::array<std::uint32_t, 8>& words, std::uint32_t mode);

}  // namespace ov_core::mission_entry
