#include "mission/mission_entry.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "data/mission_ini.hpp"
#include "data/stage_name.hpp"
#include "data/text.hpp"
#include "input/player_input.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_campaign.hpp"
#include "mission/mission_load.hpp"
#include "mission/type_tables.hpp"
#include "research/research_items.hpp"
#include "services/events_host.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::mission_entry {

Status bind_host(memory::MemoriaJogo& mem, std::uint8_t fill_byte) {
  // Screen, view and host flags.
  OV_TRY(mem.set_u16(memory_map::kScreenWidth, 800));
  OV_TRY(mem.set_u16(memory_map::kScreenHeight, 600));
  OV_TRY(mem.set_u16(memory_map::kViewHeight, 17));
  OV_TRY(mem.set_u16(memory_map::kViewWidth, 25));
  OV_TRY(mem.set_u32(memory_map::kSurfaceWidth, 800));
  OV_TRY(mem.set_u32(memory_map::kPaletteWord, 1));
  OV_TRY(mem.set_u8(memory_map::kHostActive, 1));
  // The host blocks of the order slots.
  for (std::uint32_t k = 0; k < kHostBlockCount; ++k) {
    const std::uint32_t block = memory_map::kHostBlocks + kHostBlockStride * k;
    OV_TRY(mem.declare(block, Bytes(kHostBlockSize, fill_byte)));
    OV_TRY(mem.set_u32(memory_map::kOrderSlotSizes + 4 * k, kHostBlockSize));
    OV_TRY(mem.set_u32(memory_map::kOrderSlots + 4 * k, block));
    OV_ASSIGN(const std::uint32_t total, mem.u32(memory_map::kAllocationTotal));
    OV_TRY(mem.set_u32(memory_map::kAllocationTotal, total + kHostBlockSize));
  }
  return {};
}

}  // namespace ov_core::mission_entry

// ---------------------------------------------------------------------------------------

namespace ov_core::mission_entry {

namespace {

using memory::MemoriaJogo;

Result<mission_ini::MissionIni> monsters_of(ByteView bytes) { return mission_ini::MissionIni::parse(bytes); }

// Whether `path` is, byte for byte, the path prefix followed by the stage
// file name the game's state gives `mission` (with the variant its state
// chooses, for the missions that have variants).
Result<bool> names_stage_of(const MemoriaJogo& image, std::uint8_t mission, ByteView path) {
  OV_ASSIGN(const std::string prefix, type_tables::string(image, memory_map::kPathPrefix));
  OV_ASSIGN(const std::string named, mission_load::mission_name(image, mission));
  const std::string whole = prefix + named;
  return std::equal(whole.begin(), whole.end(), path.begin(), path.end(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The world of a stage loaded from the front end, entering play: its
// stage-start marker, rules word, screens and mouse. The front end's screens
// took the presses that led here (the briefing's start item, the result
// screen's).
Result<world::World> loaded_world(MemoriaJogo image, const world::World& old, std::pair<u32, u32> mouse) {
  OV_TRY(player_input::enter_play(image, player_input::PlayEntry::FrontEnd));
  OV_ASSIGN(world::World next, world::World::load_with_rules(std::move(image), old.clock(), old.rules()));
  next.set_screens(old.screens());
  next.set_mouse(mouse.first, mouse.second);
  next.set_stage_start(next.ticks());
  return next;
}

}  // namespace

Result<mission_load::Loaded> enter_stage(MemoriaJogo& image, const mission_boot::BootSettings& settings,
                                         const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre) {
  OV_TRY(stage_research(image, stage.mission));
  OV_TRY(bind_host(image, settings.fill_byte));
  OV_TRY(image.set_u8(memory_map::kMissionNumber, stage.mission));
  OV_TRY(stage_variant(image, stage));
  OV_ASSIGN(const mission_ini::MissionIni ini, monsters_of(monstre));
  OV_ASSIGN(const auto loaded, mission_load::load(image, stage_bytes, ini));
  return loaded.value_or(mission_load::Loaded{});
}

Result<MemoriaJogo> load_stage(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                               const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre,
                               ByteView textes) {
  return load_stage_inner(files, settings, stage, stage_bytes, monstre, textes, nullptr);
}

Result<MemoriaJogo> load_stage_with_events(const mission_boot::LegacyFiles& files,
                                           const mission_boot::BootSettings& settings, const stage_name::Stage& stage,
                                           ByteView stage_bytes, ByteView monstre, ByteView textes,
                                           const events_host::Input& events) {
  return load_stage_inner(files, settings, stage, stage_bytes, monstre, textes, &events);
}

Result<MemoriaJogo> load_stage_inner(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                                     const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre,
                                     ByteView textes, const events_host::Input* events) {
  // The EVENTS input is checked before anything starts.
  if (events != nullptr) OV_TRY(events->validate());
  OV_ASSIGN(MemoriaJogo image, mission_boot::startup_inner(files, settings, events));
  // The research of the missions before this one, the host, the mission
  // number and variant, then the stage and its monsters.
  OV_TRY(enter_stage(image, settings, stage, stage_bytes, monstre));
  // The messages.
  OV_TRY(text::init_langue(image, textes, 0));
  return image;
}

Result<MemoriaJogo> boot_main_menu(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                                   ByteView textes, const events_host::Input* events) {
  // The EVENTS input is checked before anything starts.
  if (events != nullptr) OV_TRY(events->validate());
  OV_ASSIGN(MemoriaJogo image, mission_boot::prog_init_inner(files, settings, events));
  // Host bindings and messages.
  OV_TRY(bind_host(image, settings.fill_byte));
  OV_TRY(text::init_langue(image, textes, 0));
  // Enter the main menu.
  OV_ASSIGN(const std::uint8_t local, image.u8(memory_map::kLocalPlayer));
  host_files::NoFiles none;
  OV_ASSIGN(const bool entered, campaign_flow::menu_init(image, local, game_mode::kMainMenu, none));
  if (!entered) return unported("Program start main menu entry", kMainMenuAddress);
  return image;
}

Result<Continued> load_prepared(const world::World& world, ByteView expected_path, ByteView stage_bytes,
                                ByteView monstre, const frame::FrameInput& input) {
  OV_ASSIGN(MemoriaJogo image, world.project());
  // Only after the briefing is confirmed.
  OV_ASSIGN(const std::uint8_t mode, image.u8(memory_map::kGameMode));
  if (mode != 0) return unported("Prepared mission load requires briefing confirmation", kBriefingAddress);
  // The host must ask for this mission's stage file.
  OV_ASSIGN(const std::uint8_t mission, image.u8(memory_map::kMissionNumber));
  OV_ASSIGN(const bool asked, names_stage_of(image, mission, expected_path));
  if (!asked) return unported("Prepared mission filename mismatch", memory_map::kMissionNameAddress);
  // Load the stage as a fresh frame would.
  OV_TRY(mission_boot::prepare_load_frame(image));
  OV_ASSIGN(const mission_ini::MissionIni ini, monsters_of(monstre));
  OV_ASSIGN(const auto loaded, mission_load::load(image, stage_bytes, ini));
  (void)loaded;
  OV_ASSIGN(world::World next, loaded_world(std::move(image), world, {input.words[0], input.words[1]}));
  // The new world keeps the execution mode.
  if (world.execution_mode() != 0) OV_TRY(next.set_execution_mode(world.execution_mode()));
  return Continued{std::move(next), input};
}

Result<Continued> continue_victory(const world::World& world, ByteView next_path, ByteView stage_bytes,
                                   ByteView monstre, const frame::FrameInput& input) {
  OV_ASSIGN(MemoriaJogo image, world.project());
  // Only after a victory.
  OV_ASSIGN(const std::uint8_t result, image.u8(memory_map::kMissionResult));
  OV_ASSIGN(const std::uint8_t won, image.u8(memory_map::kWinFlag));
  if (result == 0 || won == 0) return unported("Mission continuation requires victory", kVictoryAddress);
  // A refusal drops the working image, incremented mission number included.
  const std::string host(next_path.begin(), next_path.end());
  OV_ASSIGN(const bool accepted, mission_campaign::advance_after_victory(image, mission_campaign::same_path(host)));
  if (!accepted) return unported("MissionNext host filename mismatch", kNextNameAddress);
  // Load the next stage as a fresh frame would.
  OV_TRY(image.set_u8(memory_map::kWinFlag, 0));
  OV_TRY(research_items::recalculate(image));
  OV_TRY(image.set_u8(memory_map::kGameMode, 0));
  OV_TRY(mission_boot::prepare_load_frame(image));
  OV_ASSIGN(const mission_ini::MissionIni ini, monsters_of(monstre));
  OV_ASSIGN(const auto loaded, mission_load::load(image, stage_bytes, ini));
  (void)loaded;
  OV_ASSIGN(world::World next, loaded_world(std::move(image), world, world.mouse()));
  // The new world keeps the execution mode.
  OV_TRY(next.set_execution_mode(world.execution_mode()));
  return Continued{std::move(next), input};
}

Result<std::string> stage_path(const world::World& world) {
  OV_ASSIGN(MemoriaJogo copy, world.project());
  OV_ASSIGN(const std::uint8_t mission, copy.u8(memory_map::kMissionNumber));
  OV_ASSIGN(const std::string prefix, type_tables::string(copy, memory_map::kPathPrefix));
  OV_ASSIGN(const std::string named, mission_load::mission_name(copy, mission));
  return prefix + named;
}

Result<std::string> next_name(const world::World& world) {
  OV_ASSIGN(MemoriaJogo copy, world.project());
  return mission_campaign::next(copy);
}

Status bind_frame_context(MemoriaJogo& mem, Mouse mouse, const Counters& counters) {
  OV_TRY(mem.set_u16(memory_map::kMouseX, static_cast<std::uint16_t>(mouse.x)));
  OV_TRY(mem.set_u16(memory_map::kMouseY, static_cast<std::uint16_t>(mouse.y)));
  for (std::uint32_t i = 0; i < counters.size(); ++i)
    OV_TRY(mem.set_u32(memory_map::kFrameCounter + 4 * i, counters[i]));
  return {};
}

Status stage_research(MemoriaJogo& mem, std::uint8_t mission) {
  for (std::uint32_t i = 2; i <= mission; ++i) {
    OV_ASSIGN(const Bytes records, mem.read_copy(memory_map::kResearch, 64));
    OV_TRY(mem.write(memory_map::kStoredResearch, records));
    OV_TRY(mem.set_u8(memory_map::kMissionNumber, static_cast<std::uint8_t>(i)));
    OV_TRY(research_items::recalculate(mem));
  }
  return {};
}

Status stage_variant(MemoriaJogo& mem, const stage_name::Stage& stage) {
  if (!stage.has_variant) return {};
  if (stage.mission == 9) return mem.set_u8(memory_map::kMission9Variant, stage.variant);
  OV_ASSIGN(const std::uint32_t records, mem.u32(memory_map::kPlayerRecordsCurrent));
  for (std::uint32_t p = 1; p <= 3; ++p) {
    const std::uint16_t value = p == std::uint32_t{stage.variant} + 1 ? kDisfavoured : kFavoured;
    OV_TRY(mem.set_u16(records + 20 * p + kVariantField, value));
  }
  return {};
}

Result<Continued> enter(MemoriaJogo image, world::Clock clock, const frame::FrameInput& input,
                        const std::array<std::uint32_t, 8>& words, std::uint32_t mode) {
  OV_ASSIGN(world::World world, world::World::load(std::move(image), clock));
  world.set_mouse(input.words[0], input.words[1]);
  // The first frame: the load tail under mode 1, a frame step otherwise.
  frame::FrameInput out;
  if (mode == 1) {
    OV_TRY(world.set_execution_mode(1));
    OV_ASSIGN(out, world.start_phase_with_keys(input, player::DeclaredInput{}));
  } else {
    OV_ASSIGN(out, world.frame_step(1, input));
  }
  // The host words go into words 3 to 10.
  for (std::size_t i = 0; i < words.size(); ++i) out.words[3 + i] = words[i];
  // Then the requested execution mode.
  OV_TRY(world.set_execution_mode(mode));
  return Continued{std::move(world), out};
}

}  // namespace ov_core::mission_entry
