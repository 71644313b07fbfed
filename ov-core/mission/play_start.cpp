/*
 * Builds a game image ready for play and turns it into a world. The folder forms check the name,
 * read the files and end in the overloads that take bytes; on the way back they turn an engine
 * error into a files error that tells which file is at fault. Projectiles, effects and the EVENTS
 * host are then written into the loaded image, before world takes it over. Both kinds of
 * description are parsed to the end before the first write, so a malformed line leaves the image
 * untouched.
 */
#include "mission/play_start.hpp"

#include <charconv>
#include <utility>
#include <vector>

#include "frame/tick_routines.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_difficulty.hpp"
#include "mission/mission_entry.hpp"
#include "services/events_host.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::play_start {

namespace {

// The projectile kinds that fly: 1 to this one.
constexpr u32 kLastProjectileKind = 34;

// Runs last in startup and stage, once everything before it has succeeded; load_stage leaves it
// out and returns an image not yet in play.
Status into_play(memory::MemoriaJogo& image) { return image.set_u8(memory_map::kGameMode, game_mode::kPlay); }

// Lets OV_ASSIGN use engine calls inside functions that answer a FilesResult. The result is taken
// by value so that its content can be moved out.
template <class T>
game_files::FilesResult<T> engine_result(Result<T> r) {
  if (!r) return Unexpected(game_files::Error::engine(r.error()));
  return std::move(*r);
}

// The stage of a campaign name and its file under the folder.
game_files::FilesResult<std::pair<stage_name::Stage, Bytes>> stage_of(const std::string& folder,
                                                                      std::string_view name) {
  // The checked name serves both as the text to parse and as the file name. The disk is read last,
  // after both checks have passed.
  OV_ASSIGN(const std::string upper, game_files::stage_file_name(name));
  OV_ASSIGN(const stage_name::Stage parsed,
            engine_result(stage_name::Stage::parse(ByteView(reinterpret_cast<const u8*>(upper.data()), upper.size()))));
  OV_ASSIGN(Bytes bytes, game_files::Files::stage_file(folder, upper));
  return std::pair{parsed, std::move(bytes)};
}

// A start's engine error told with the file at fault.
game_files::Error explained(const game_files::Files& files, const std::string& folder, std::string_view name,
                            ByteView stage_bytes, const EngineError& error) {
  // Callers get here after stage_of has accepted the name, so it is not checked again. The loop
  // changes a to z alone and does not depend on the locale.
  std::string upper(name);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return from_folder::explain(files, folder, error, upper, stage_bytes);
}

// One line's ten decimal fields.
template <std::size_t N>
bool fields_of(std::string_view line, u32 (&out)[N]) {
  // N comes from the caller's array: 10 for a projectile, 3 for an effect. On false, out may
  // already be partly filled.
  std::size_t n = 0;
  const char* p = line.data();
  const char* end = line.data() + line.size();
  while (true) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p == end) break;
    // More text after N fields makes the line too long; leaving here also keeps out[n] inside the
    // array.
    if (n == N) return false;
    // For an unsigned target from_chars accepts no sign and reports overflow, so both -1 and
    // 4294967296 fail.
    const auto [next, ec] = std::from_chars(p, end, out[n]);
    // The number has to end at a blank or at the end of the line: 12x stops at the x and is
    // refused instead of being read as 12.
    if (ec != std::errc() || (next != end && *next != ' ' && *next != '\t' && *next != '\r')) return false;
    p = next;
    ++n;
  }
  return n == N;
}

}  // namespace

frame::FrameInput host_input() {
  frame::FrameInput f;
  f.words[10] = kLoopStack;
  f.words[13] = 0;
  return f;
}

Result<memory::MemoriaJogo> startup(const mission_boot::LegacyFiles& files,
                                    const mission_boot::BootSettings& settings) {
  OV_ASSIGN(memory::MemoriaJogo image, mission_boot::startup(files, settings));
  // A stage gets its host binding inside enter_stage; without a stage it has to be done here.
  OV_TRY(mission_entry::bind_host(image, settings.fill_byte));
  OV_TRY(into_play(image));
  return image;
}

Result<Started> load_stage(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                           const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre) {
  OV_ASSIGN(memory::MemoriaJogo image, mission_boot::startup(files, settings));
  OV_ASSIGN(const mission_load::Loaded loaded,
            mission_entry::enter_stage(image, settings, stage, stage_bytes, monstre));
  return Started{std::move(image), loaded};
}

Result<Started> stage(const mission_boot::LegacyFiles& files, const mission_boot::BootSettings& settings,
                      const stage_name::Stage& stage, ByteView stage_bytes, ByteView monstre) {
  OV_ASSIGN(Started started, load_stage(files, settings, stage, stage_bytes, monstre));
  OV_TRY(into_play(started.image));
  return started;
}

game_files::FilesResult<Started> load_stage(const game_files::Files& files, const std::string& folder,
                                            std::string_view name, const mission_boot::BootSettings& settings) {
  OV_ASSIGN(const auto found, stage_of(folder, name));
  // found owns the stage bytes and must outlive this call: the load reads them through a view, and
  // explained needs them again on failure.
  auto started = load_stage(from_folder::legacy_files(files), settings, found.first, found.second,
                            files.files[game_files::kMonstreIni]);
  if (!started) return Unexpected(explained(files, folder, name, found.second, started.error()));
  return std::move(*started);
}

game_files::FilesResult<Started> stage(const game_files::Files& files, const std::string& folder, std::string_view name,
                                       const mission_boot::BootSettings& settings) {
  OV_ASSIGN(const auto found, stage_of(folder, name));
  auto started = stage(from_folder::legacy_files(files), settings, found.first, found.second,
                       files.files[game_files::kMonstreIni]);
  if (!started) return Unexpected(explained(files, folder, name, found.second, started.error()));
  return std::move(*started);
}

game_files::FilesResult<Started> load_stage(const std::string& folder, std::string_view name,
                                            const mission_boot::BootSettings& settings) {
  // Called for its check alone; the upper-cased name is dropped and stage_of works it out again.
  // Without this line a bad name would be noticed after the INSTALHD files had been read.
  OV_TRY(game_files::stage_file_name(name));
  OV_ASSIGN(const game_files::Files files, game_files::Files::read_checked(folder));
  return load_stage(files, folder, name, settings);
}

game_files::FilesResult<Started> stage(const std::string& folder, std::string_view name,
                                       const mission_boot::BootSettings& settings) {
  OV_TRY(game_files::stage_file_name(name));
  OV_ASSIGN(const game_files::Files files, game_files::Files::read_checked(folder));
  return play_start::stage(files, folder, name, settings);
}

Result<world::World> world(memory::MemoriaJogo image, const Play& play) {
  // The world takes this image over. If a later step fails, the world is dropped with the image
  // and the caller receives just the error.
  OV_ASSIGN(world::World w,
            world::World::load_with_rules(std::move(image), world::Clock{0, 0, Play::kTickRate}, play.rules));
  // A fresh stage at tick 0 takes its difficulty before the first frame.
  w.set_stage_start(w.ticks());
  OV_TRY(difficulty::apply(w, play.difficulty));
  OV_TRY(w.set_execution_mode(play.mode));
  return w;
}

std::string describe(std::span<const Planted> planted) {
  // The heading starts with '#', so plant skips it and the text can be fed back unchanged. The
  // order of the fields below must match the order in which plant reads them.
  std::string out = "# slot kind source target mode amount variant offset_x offset_y arc\n";
  for (const Planted& p : planted) {
    const projectiles::Launch& l = p.launch;
    const u32 fields[10] = {p.slot,   l.kind,    l.source,   l.target,   l.mode,
                            l.amount, l.variant, l.offset_x, l.offset_y, l.arc};
    for (std::size_t i = 0; i < 10; ++i) {
      out += std::to_string(fields[i]);
      out += i + 1 < 10 ? ' ' : '\n';
    }
  }
  return out;
}

game_files::FilesResult<u32> plant(memory::MemoriaJogo& image, std::string_view description) {
  // Every line read and checked first, so a malformed one plants nothing.
  std::vector<Planted> planted;
  std::size_t line_number = 0;
  while (!description.empty()) {
    const std::size_t end = description.find('\n');
    const std::string_view line = description.substr(0, end);
    // A last line without a newline still counts: with npos, substr has taken the rest, and
    // removing the whole text ends the loop.
    description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
    // Blank and comment lines are counted too, so the number in an error is the line's position in
    // the text.
    ++line_number;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    u32 f[10] = {};
    // The limits are the widths of the Launch members, so the casts below lose nothing: a variant
    // of 256 is refused here rather than stored as 0. fields_of comes first because f is complete
    // only when it answers true.
    const bool ok = fields_of(line, f) && f[0] < projectile::kSlots && f[1] <= 0xFF && f[2] <= 0xFFFF &&
                    f[3] <= 0xFFFF && f[4] <= 0xFF && f[5] <= 0xFFFF && f[6] <= 0xFF && f[7] <= 0xFFFF &&
                    f[8] <= 0xFFFF && f[9] <= 0xFF;
    if (!ok) {
      return Unexpected(game_files::Error::text("projectile description line " + std::to_string(line_number) +
                                                ": expected ten numbers: slot (0 to 99) kind source target mode "
                                                "amount variant offset_x offset_y arc"));
    }
    // Kinds 1 to 34 exist; another would fly as nothing and stop the run.
    if (f[1] == 0 || f[1] > kLastProjectileKind) {
      return Unexpected(game_files::Error::text(
          "projectile description line " + std::to_string(line_number) + ": projectile kind " + std::to_string(f[1]) +
          " does not exist (kinds 1 to " + std::to_string(kLastProjectileKind) + ")"));
    }
    Planted p;
    p.slot = f[0];
    p.launch.kind = static_cast<u8>(f[1]);
    p.launch.source = static_cast<u16>(f[2]);
    p.launch.target = static_cast<u16>(f[3]);
    p.launch.mode = static_cast<u8>(f[4]);
    p.launch.amount = static_cast<u16>(f[5]);
    p.launch.variant = static_cast<u8>(f[6]);
    p.launch.offset_x = static_cast<u16>(f[7]);
    p.launch.offset_y = static_cast<u16>(f[8]);
    p.launch.arc = static_cast<u8>(f[9]);
    planted.push_back(p);
  }
  // Launches go in the order of the text. Two lines with the same slot are both passed to set and
  // both counted. An engine error stops the loop with the earlier launches already in the image.
  for (const Planted& p : planted) {
    const auto set = projectiles::set(image, p.slot, p.launch);
    if (!set) return Unexpected(game_files::Error::engine(set.error()));
  }
  return static_cast<u32>(planted.size());
}

game_files::FilesResult<Bytes> projectile_file(const std::string& folder, std::string_view name) {
  // The description goes under the stage's own upper-cased name, so a lower-case argument finds
  // the same file. A refused name never reaches join.
  OV_ASSIGN(const std::string upper, game_files::stage_file_name(name));
  return game_files::read_file(game_files::join(folder, kProjectileFolder, upper));
}

namespace {

// Taken from the timer field, so an accepted effect number has a timer. The usage text in
// plant_effects spells the range out and must follow if this count changes.
constexpr u32 kEffects = unit::kEffectTimers.kCount;

// The flag is added with OR so that the unit's other effects stay on: effect 2 turns flags 0x01
// into 0x05, and then timer 2 receives the frames.
Status put_effect(memory::MemoriaJogo& image, const LastingEffect& e) {
  OV_ASSIGN(const u32 record, memory_map::unit_record(image, e.unit));
  OV_ASSIGN(const u8 flags, image.get(record, unit::kEffects));
  OV_TRY(image.put(record, unit::kEffects, static_cast<u8>(flags | (1u << e.effect))));
  return image.put(record, unit::kEffectTimers, e.effect, e.frames);
}

}  // namespace

std::string describe_effects(std::span<const LastingEffect> effects) {
  std::string out = "# unit effect frames\n";
  for (const LastingEffect& e : effects) {
    out += std::to_string(e.unit) + ' ' + std::to_string(e.effect) + ' ' + std::to_string(e.frames) + '\n';
  }
  return out;
}

game_files::FilesResult<u32> plant_effects(memory::MemoriaJogo& image, std::string_view description) {
  // Every line read and checked first, so a bad one plants nothing.
  std::vector<LastingEffect> effects;
  std::size_t line_number = 0;
  while (!description.empty()) {
    const std::size_t end = description.find('\n');
    const std::string_view line = description.substr(0, end);
    description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
    ++line_number;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const std::string where = "effect description line " + std::to_string(line_number);
    u32 f[3] = {};
    // The slot is checked before unit_record uses it, and both limits make the casts below
    // lossless. The frames may be any 32-bit number.
    if (!fields_of(line, f) || f[0] >= memory_map::kUnitSlots || f[1] >= kEffects) {
      return Unexpected(game_files::Error::text(where + ": expected three numbers: unit (0 to 799) effect (0 to 4) "
                                                        "frames"));
    }
    OV_ASSIGN(const u32 record, engine_result(memory_map::unit_record(image, f[0])));
    OV_ASSIGN(const u8 state, engine_result(image.get(record, unit::kState)));
    // States 0 and 4 are the empty and dying slots. The test belongs to the reading pass, so one
    // such unit refuses the whole description.
    if (state == 0 || state == 4) {
      return Unexpected(game_files::Error::text(where + ": unit " + std::to_string(f[0]) + " is not a living unit"));
    }
    effects.push_back({static_cast<u16>(f[0]), static_cast<u8>(f[1]), f[2]});
  }
  // When a unit and effect appear twice, the flag stays set, the later line's frames replace the
  // earlier ones, and both lines are counted.
  for (const LastingEffect& e : effects) {
    const Status put = put_effect(image, e);
    if (!put) return Unexpected(game_files::Error::engine(put.error()));
  }
  return static_cast<u32>(effects.size());
}

game_files::FilesResult<Bytes> effect_file(const std::string& folder, std::string_view name) {
  OV_ASSIGN(const std::string upper, game_files::stage_file_name(name));
  return game_files::read_file(game_files::join(folder, kEffectFolder, upper));
}

game_files::FilesResult<Bytes> events_file(const std::string& folder) {
  return game_files::read_file(game_files::join(folder, game_files::kInstallFolder, kEventsFile));
}

Status bind_events(memory::MemoriaJogo& image, ByteView file) {
  // Both texts are copied into the input, so the file's bytes need not outlive the call. validate
  // runs before initialize receives the image, so refused input changes nothing in it.
  const events_host::Input input{Bytes(kHostDirectory.begin(), kHostDirectory.end()), Bytes(file.begin(), file.end())};
  OV_TRY(input.validate());
  return input.initialize(image);
}

}  // namespace ov_core::play_start
