// Starting a game straight into play, as a host without menus does (the
// command-line tool, the checks, the benchmarks): the start-up image or a
// stage of the campaign loaded on it, bound to the host and put into play
// (game mode 18); the world of that image at the chosen difficulty, rules and
// execution mode; and the host's frame record at rest. Unlike a mission start
// of the front end, the text table is not loaded: nothing of a tick in play
// reads it.
//
// A run that needs projectiles in flight from its first frame (the benchmark
// stage in battle) plants them from a description: one launch per line,
// "slot kind source target mode amount variant offset_x offset_y arc" in
// decimal, blank lines and lines starting with '#' skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "combat/projectiles.hpp"
#include "data/game_files.hpp"
#include "data/stage_name.hpp"
#include "frame/main_loop.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/world.hpp"

namespace ov_core::play_start {

// The legacy main loop's stack position, handed over in the frame record.
inline constexpr u32 kLoopStack = 0x0019FE80;

// The host's frame record at rest: the mouse at (0, 0), no button or key,
// word 10 the main loop's stack position and word 13 the quit byte 0 (the host
// has not asked to quit).
frame::FrameInput host_input();

// A stage loaded, with what its file held.
struct Started {
  memory::MemoriaJogo image;
  mission_load::Loaded loaded;
};

// The start-up image bound to the host, put into play: ticks without a stage.
Result<memory::MemoriaJogo> startup(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings);

// A stage loaded on the start-up image the way a mission starts (research of
// the earlier missions, host binding, mission number and variant, MONSTRE.INI,
// MissionLoad), without the text table; not yet in play.
Result<Started> load_stage(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                           const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre);

// load_stage put into play.
Result<Started> stage(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                      const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre);

// The same from an installation folder read by game_files: the stage file
// WORLD/<name> on its INSTALHD files. The name is checked before the disk is
// touched.
game_files::FilesResult<Started> load_stage(const game_files::Files& files, const std::string& folder,
                                            std::string_view name, const mission_boot::BootSettings& settings);
game_files::FilesResult<Started> stage(const game_files::Files& files, const std::string& folder, std::string_view name,
                                       const mission_boot::BootSettings& settings);

// The same from the folder alone: the name is checked first, then the
// INSTALHD files and the stage file are read.
game_files::FilesResult<Started> load_stage(const std::string& folder, std::string_view name,
                                            const mission_boot::BootSettings& settings);
game_files::FilesResult<Started> stage(const std::string& folder, std::string_view name,
                                       const mission_boot::BootSettings& settings);

// How a world in play runs.
struct Play {
  u32 rules = 0;                        // bit 0 the modern path finder, bit 1 the order queue
  u32 mode = 0;                         // execution mode 0, 1 or 2
  u32 difficulty = 1;                   // easy 0, normal 1 (the legacy game's own), hard 2
  static constexpr u32 kTickRate = 30;  // ticks per second
};

// The world of an image in play at tick 0: the difficulty applied to the
// fresh stage (normal leaves the image as it is), then the execution mode.
Result<world::World> world(memory::MemoriaJogo image, const Play& play);

// --- Projectiles planted after the load --------------------------------------------

// The folder of an installation that holds projectile descriptions, one file
// per stage under the stage's name.
inline constexpr std::string_view kProjectileFolder = "PROJECTILES";

struct Planted {
  u32 slot = 0;  // 0 to 99
  projectiles::Launch launch;
};

// The description of the launches, one line each.
std::string describe(std::span<const Planted> planted);

// Launches every projectile of a description into its slot; how many. A
// malformed line is refused before anything is written.
game_files::FilesResult<u32> plant(memory::MemoriaJogo& image, std::string_view description);

// The description file PROJECTILES/<name upper-cased> of a stage of the
// campaign under the folder; the name is checked before the disk is touched.
game_files::FilesResult<Bytes> projectile_file(const std::string& folder, std::string_view name);

// --- Lasting spell effects planted after the load -------------------------------------
// A stage file cannot hold them (the load clears every unit's effects): a unit
// held still by a freeze for the first frames, for instance.

// The folder of an installation that holds effect descriptions, one file per
// stage under the stage's name.
inline constexpr std::string_view kEffectFolder = "EFFECTS";

struct LastingEffect {
  u16 unit = 0;    // a living unit's slot, 0 to 799
  u8 effect = 0;   // 0 to 4: flag bit k of the unit's effects byte, timer k
  u32 frames = 0;  // what the effect's timer starts at
};

// The description of the effects, one line each.
std::string describe_effects(std::span<const LastingEffect> effects);

// Puts every effect of a description on its unit; how many. A malformed line,
// or one naming an empty or dying unit slot, is refused before anything is
// written.
game_files::FilesResult<u32> plant_effects(memory::MemoriaJogo& image, std::string_view description);

// The description file EFFECTS/<name upper-cased> of a stage of the campaign
// under the folder; the name is checked before the disk is touched.
game_files::FilesResult<Bytes> effect_file(const std::string& folder, std::string_view name);

// --- The EVENTS host bound after the load ------------------------------------------------
// The in-game messages (a spy caught, a theft done, ...) take their texts from
// EVENTS.INI, which the host hands over instead of letting the game open it.

// The installation's EVENTS.INI (INSTALHD/EVENTS.INI under the folder).
inline constexpr std::string_view kEventsFile = "EVENTS.INI";
// The install directory a host without menus tells the game it runs from.
inline constexpr std::string_view kHostDirectory = "C:\\OSTVAR";

game_files::FilesResult<Bytes> events_file(const std::string& folder);

// Binds the EVENTS host (kHostDirectory and the file's bytes) into an image
// that has none bound yet.
Status bind_events(memory::MemoriaJogo& image, ByteView file);

}  // namespace ov_core::play_start
