#include "testkit/synthetic_cd.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/file_io.hpp"
#include "mission/play_start.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/monstre_ini.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_ai.hpp"
#include "testkit/stage_battle.hpp"
#include "testkit/stage_build.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/stage_dwell.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/stage_move.hpp"
#include "testkit/stage_orders.hpp"
#include "testkit/stage_panel.hpp"
#include "testkit/stage_spells.hpp"
#include "testkit/stage_structures.hpp"
#include "testkit/stage_tick.hpp"
#include "util/sha256.hpp"

namespace ov_test {

namespace {

// --- Start-up (ProgInit) ----------------------------------------------------------
constexpr u32 kMinimapWidth = ov_core::memory_map::kMinimapWidth;
constexpr u32 kMinimapHeight = ov_core::memory_map::kMinimapHeight;
constexpr u16 kMinimapSide = 128;  // pixels, the minimap square's width and height
constexpr u32 kEventsSuffix = ov_core::memory_map::kEventsSuffix;
constexpr u32 kPlayerColourSources = ov_core::memory_map::kColourSources;  // 3 tables x 8 colours
constexpr u32 kSpellTypes = ov_core::memory_map::kSpellTypes;              // 46 bytes per spell
constexpr u32 kSpellTypeSize = 46;
constexpr u32 kTextCapacity = ov_core::memory_map::kMessageCount;

// --- Mission loading ---------------------------------------------------------------
constexpr u32 kMissionPrefix = ov_core::memory_map::kNamePrefix;  // exactly 14 characters
constexpr u32 kMissionSuffix = ov_core::memory_map::kNameSuffix;
constexpr u32 kVariantPointers = ov_core::memory_map::kVariantStrings;  // 4 x u32
constexpr u32 kVariantStrings = 0x48F800;                               // synthetic home of "A" to "D"
constexpr u32 kMission9Variant = ov_core::memory_map::kMission9Variant;
constexpr u32 kPathPrefix = ov_core::memory_map::kPathPrefix;
constexpr u32 kBriefingTemplate = ov_core::memory_map::kBriefingTemplate;
constexpr u32 kStructureTypes = ov_core::memory_map::kStructureTypes;  // 52 bytes per type
constexpr u32 kStructureTypeSize = 52;
constexpr u32 kUnitFootprints = ov_core::memory_map::kUnitFootprint;
constexpr u32 kMonsterKinds = ov_core::memory_map::kMonsterKinds;
// Footprint masks of structure types 0 to 21.
constexpr u32 kFootprintMasks[22] = {0x495C04, 0x495C10, 0x495C30, 0x495C50, 0x495CEC, 0x495C80, 0x495D6C, 0x495D30,
                                     0x495CF8, 0x495D8A, 0x495D64, 0x495D5C, 0x495D8B, 0x495C6C, 0x495CA4, 0x495D1C,
                                     0x495CD4, 0x495CE8, 0x495D48, 0x495CBC, 0x495D1C, 0x495CC8};
constexpr u32 kWorkshopType = ov_core::to_u8(ov_core::StructureType::Workshop);
constexpr u8 kWorkshopMask[9] = {1, 1, 1, 1, 0, 0, 1, 0, 0};
constexpr u8 kUnitFootprintSizes[26] = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3};

// --- Ticks ----------------------------------------------------------------------------
constexpr u32 kThreadDataGetter = ov_core::memory_map::kThreadGetter;
constexpr u32 kUnitStateTable = ov_core::memory_map::kUnitStateTable;          // 25 entries
constexpr u32 kStructureStepTable = ov_core::memory_map::kStructureStepTable;  // types 1 to 21
constexpr u32 kFatigueTable = ov_core::memory_map::kFatigueTable;              // 26 entries
constexpr u32 kProgressionLanes = ov_core::memory_map::kProgressionLanes;      // types 11 to 15
constexpr u32 kOrderJumpTable = ov_core::memory_map::kOrderHandlers;           // 40 entries
constexpr u32 kStructureLoopDivisor = ov_core::memory_map::kStructureDivisor;
constexpr u32 kGroupBehaviours = ov_core::memory_map::kDefaultBehaviours;  // 20 kinds, stride 4
constexpr u32 kMinimapPosition = ov_core::memory_map::kMinimapX;
constexpr u32 kDisplayCache = ov_core::memory_map::kCacheRows;
constexpr u32 kWind = ov_core::memory_map::kWind;
constexpr u32 kDisplayDivisor = ov_core::memory_map::kDivisor;
constexpr u32 kMarkerPoint = ov_core::memory_map::kMarker;
constexpr u32 kResearchRate = ov_core::memory_map::kResearchRate;
constexpr u32 kProductionFactors[2] = {0x494432, 0x49443A};
constexpr u32 kResearchCaps = ov_core::memory_map::kResearchCaps;
constexpr u32 kWarUnitTables[3] = {0x498CD8, 0x498CE0, 0x498CEC};

// Unit state table targets, state 0 to 24: the stated ones, and for the rest a
// target that steps without a player runtime.
constexpr u32 kUnitStates[25] = {0x454CCD, 0x456886, 0x4563DA, 0x455A61, 0x456AE5, 0x456600, 0x4568AD,
                                 0x456966, 0x456966, 0x456966, 0x456966, 0x4564EF, 0x456966, 0x4558E4,
                                 0x456966, 0x45652F, 0x455E32, 0x455E32, 0x455D26, 0x4554DB, 0x455B28,
                                 0x4558B4, 0x456520, 0x455FE2, 0x456886};

// Structure step table targets, types 1 to 21: each type's own body where
// one exists; walls, markets, crystals, type 13, type 15, type 16 and type 21 do nothing.
u32 structure_step(u32 type) {
  using ov_core::StructureType;
  switch (ov_core::as_structure_type(static_cast<u8>(type))) {
    case StructureType::Type1:
    case StructureType::Sanctuary:
      return 0x426918;  // fighters and workers recruited through the production step
    case StructureType::Cave:
      return 0x426AFF;  // cave entrance
    case StructureType::Depot:
      return 0x426C10;  // dwelling: a new colonist after five deliveries
    case StructureType::Workshop:
      return 0x42698D;  // workshop: orders and launches
    case StructureType::School:
      return 0x428095;  // learning
    case StructureType::Laboratory:
      return 0x426D61;  // research
    case StructureType::Hangar:
      return 0x426A08;  // hangar
    case StructureType::Turret10:
      return 0x426E43;  // turrets
    case StructureType::Turret11:
      return 0x427549;
    case StructureType::Gate:
      return 0x427BB7;  // gate
    case StructureType::Garage:
      return 0x427ED9;  // repair workshop
    case StructureType::AirshipPort:
      return 0x427EEC;
    case StructureType::Hospital:
      return 0x42803C;  // hospital
    case StructureType::Temple:
      return 0x427DA4;
    default:
      return 0x4281C0;
  }
}

// Full hit points of unit types 0 to 25 (a loaded unit has 100): people and
// monsters 100, soldiers of types 1 and 2 120, machines (3, 11 to 17, 25) 150.
u16 full_hit_points(u32 type) {
  if (type == 1 || type == 2) return 120;
  if (type == 3 || (type >= 11 && type <= 17) || type == 25) return 150;
  return 100;
}

}  // namespace

ov_core::mission_boot::LegacyFiles SyntheticCd::files() const {
  return {exe, ini, rul, sbl, tableau_col, couleur_map, platgame_pie};
}

PeImage synthetic_executable(const TypeTableTexts& texts) {
  PeImage pe;
  // Section, key and type name texts of the type tables.
  plant_type_texts(pe.legacy_image(), texts);

  // Start-up.
  pe.u16(kMinimapWidth, kMinimapSide).u16(kMinimapHeight, kMinimapSide);
  pe.string(kEventsSuffix, "\\EVENTS.INI");
  for (u32 k = 0; k < 24; ++k) pe.u8(kPlayerColourSources + k, static_cast<u8>(192 + k));
  constexpr u16 kSpellDefaults[8] = {100, 25, 10, 5, 3, 2, 1, 4};  // offsets 0, 2, ..., 14
  for (u32 s = 0; s < 5; ++s) {
    for (u32 f = 0; f < 8; ++f) pe.u16(kSpellTypes + kSpellTypeSize * s + 2 * f, kSpellDefaults[f]);
  }
  pe.u16(kTextCapacity, kSyntheticTextCapacity);

  // Mission loading.
  pe.string(kMissionPrefix, "\\World\\monde00").string(kMissionSuffix, ".ETA");
  for (u32 v = 0; v < 4; ++v) {
    pe.string(kVariantStrings + 2 * v, std::string(1, static_cast<char>('A' + v)));
    pe.u32(kVariantPointers + 4 * v, kVariantStrings + 2 * v);
  }
  pe.u8(kMission9Variant, 0);
  pe.string(kPathPrefix, kSyntheticDirectory);
  pe.string(kBriefingTemplate, "\\World\\monde00.TXT");
  for (u32 t = 0; t < 22; ++t) {
    const u32 record = kStructureTypes + kStructureTypeSize * t;
    pe.u32(record + ov_core::structure_type::kMask.offset, kFootprintMasks[t]);
    pe.u8(record + ov_core::structure_type::kCapacity.offset, 10);  // bag capacity
    if (t == kWorkshopType) {
      // 3 x 3, walls to the north and west, open to the south-east, where
      // the machines it makes take off.
      pe.u16(record + ov_core::structure_type::kWidth.offset, 3)
          .u16(record + ov_core::structure_type::kHeight.offset, 3);
      pe.bytes(kFootprintMasks[t], kWorkshopMask);
    } else {
      pe.u16(record + ov_core::structure_type::kWidth.offset, 1)
          .u16(record + ov_core::structure_type::kHeight.offset, 1);  // 1 x 1 footprint
      pe.u8(kFootprintMasks[t], 1);
    }
  }
  pe.bytes(kUnitFootprints, kUnitFootprintSizes);
  for (u32 m = 0; m < 8; ++m) pe.u8(kMonsterKinds + m, static_cast<u8>(20 + m % 5));
  pe.u8(ov_core::memory_map::kWallCode, kSyntheticWallCode).u8(ov_core::memory_map::kGateCode, kSyntheticGateCode);

  // Ticks.
  pe.u32(kThreadDataGetter, ov_core::memory_map::kThreadGetterValue);
  for (u32 s = 0; s < 25; ++s) pe.u32(kUnitStateTable + 4 * s, kUnitStates[s]);
  for (u32 t = 1; t <= 21; ++t) pe.u32(kStructureStepTable + 4 * (t - 1), structure_step(t));
  for (u32 t = 0; t < 26; ++t) pe.u32(kFatigueTable + 4 * t, (t <= 10 || t == 25) ? 0x454851 : 0x454869);
  for (u32 t = 11; t <= 15; ++t) pe.u32(kProgressionLanes + 4 * (t - 11), 0x4545AB);
  pe.u32(kOrderJumpTable, ov_core::memory_map::kOrderNoHandler);
  for (u32 tag = 1; tag < 40; ++tag) pe.u32(kOrderJumpTable + 4 * tag, 0x45EE00 + 0x10 * tag);
  pe.u16(kStructureLoopDivisor, 25);
  {
    namespace mm = ov_core::memory_map;
    pe.u8(mm::kLearningDivisor, 1);
    for (u32 t = 0; t < ov_core::unit_type::kTypes; ++t)
      pe.u16(mm::unit_type_record(t) + ov_core::unit_type::kFullHitPoints.offset, full_hit_points(t));
  }
  for (u32 kind = 0; kind < 20; ++kind) pe.u8(kGroupBehaviours + 4 * kind, 0xFF);
  pe.u16(kMinimapPosition, 660).u16(kMinimapPosition + 2, 460);
  // The extent a dragged minimap is kept inside the view by: the minimap's
  // own, so that it and its frame stay on the picture wherever it is dragged.
  pe.u16(ov_core::memory_map::kMinimapExtentX, kMinimapSide).u16(ov_core::memory_map::kMinimapExtentY, kMinimapSide);
  pe.u16(kDisplayCache, 256);
  pe.u16(kWind, 0xFFFE);  // -2
  pe.u8(kDisplayDivisor, 1);
  pe.u16(kMarkerPoint, 0xFFFF);
  pe.f64(kResearchRate, 1.0).f64(kProductionFactors[0], 1.0).f64(kProductionFactors[1], 1.0);
  // The bearing of a ranged unit's aim: a full turn, half a turn, the part of
  // a sector added before rounding and what a bearing past a full turn gets.
  {
    namespace mm = ov_core::memory_map;
    pe.f64(mm::kBearingFull, 360.0).f64(mm::kBearingHalf, 180.0);
    pe.f64(mm::kBearingCentre, 0.5).f64(mm::kBearingWrap, -360.0);
  }
  // The sound library's control block as an executable holds it: the volume
  // table in hundredths of a decibel (its 17th entry 0 dB), the master volume
  // and its changed word, both buffer pools empty and no sound waiting.
  {
    namespace mm = ov_core::memory_map;
    constexpr std::int32_t kVolumes[16] = {-10000, -4000, -3500, -3000, -2500, -2000, -1750, -1500,
                                           -1250,  -1000, -750,  -500,  -250,  -180,  -125,  -62};
    for (u32 i = 0; i < 16; ++i) pe.u32(mm::kSoundControlBlock + 4 * i, static_cast<u32>(kVolumes[i]));
    constexpr u32 kMasterVolume = mm::kSoundDirty - 4;
    constexpr u32 kMastersLast = mm::kSoundDirty + 4;
    constexpr u32 kDuplicatesLast = mm::kSoundDirty + 8;
    pe.u32(kMasterVolume, 256).u32(mm::kSoundDirty, 1);
    pe.u32(kMastersLast, 0xFFFFFFFF).u32(kDuplicatesLast, 0xFFFFFFFF);
    pe.u32(mm::kSoundWaitingMax, 19);
  }
  plant_computer_player_tables(pe);
  for (u32 b = 0; b < 4; ++b) pe.u8(kResearchCaps + b, 10);
  for (const u32 table : kWarUnitTables) pe.u8(table, 255);
  // The front end's file names and modes: the pause menu's save and load
  // lists and the briefing behind it read them in any stage in play, as
  // from every executable of a real CD.
  plant_front_end_strings(pe);
  return pe;
}

Bytes synthetic_tableau_col() {
  Bytes b(702);
  for (std::size_t t = 0; t < b.size(); ++t) b[t] = (t % 7 == 3) ? 1 : 0;
  return b;
}

Bytes synthetic_couleur_map() {
  Bytes b(702);
  for (std::size_t t = 0; t < b.size(); ++t) b[t] = static_cast<u8>(48 + t % 100);
  return b;
}

Bytes synthetic_palette6() {
  Bytes p(768);
  for (std::size_t i = 0; i < 256; ++i) {
    u8 r, g, b;
    if (i >= 16 && i <= 47) {  // the grey ramp, white to black
      r = g = b = static_cast<u8>(63 - (i - 16) * 2);
    } else {
      r = static_cast<u8>((i * 7) % 64);
      g = static_cast<u8>((i * 13 + 5) % 64);
      b = static_cast<u8>((i * 29 + 11) % 64);
    }
    p[3 * i] = r;
    p[3 * i + 1] = g;
    p[3 * i + 2] = b;
  }
  return p;
}

Bytes synthetic_platgame_pie() { return pie_picture(gameplay_background_pixels(), 800, 600); }

Bytes synthetic_events_ini() {
  // A movie name (none) and a text for the messages a stage in play shows:
  // a spy's theft done (501) and a spy caught (502).
  const std::string text =
      "[EVENEMENT]\r\n501=\r\n502=\r\n"
      "[TEXTE]\r\n501=EVENTO 501*SEGUNDA LINHA\r\n502=EVENTO 502\r\n";
  return Bytes(text.begin(), text.end());
}

SyntheticCd synthetic_cd() {
  const TypeTableTexts texts = TypeTableTexts::standard();
  SyntheticCd cd;
  cd.exe = synthetic_executable(texts).build();
  cd.ini = standard_ostvar_ini(texts).bytes();
  const AssembledRules rules = computer_player_rules();
  cd.rul = rules.rul.bytes();
  cd.sbl = rules.sbl.bytes();
  cd.tableau_col = synthetic_tableau_col();
  cd.couleur_map = synthetic_couleur_map();
  cd.platgame_pie = synthetic_platgame_pie();
  cd.textes = standard_textes_txt(kSyntheticMessages);
  cd.monstre = monstre_ini(sample_monsters());
  cd.monde01 = synthetic_stage().bytes();
  cd.monde02 = synthetic_stage_live().bytes();
  cd.monde03 = synthetic_stage_tick().bytes();
  cd.monde04 = synthetic_stage_move().bytes();
  cd.monde05 = synthetic_stage_busy().bytes();
  cd.monde06 = synthetic_stage_towns().bytes();
  cd.monde07 = synthetic_stage_dwell().bytes();
  cd.monde08 = synthetic_stage_build().bytes();
  cd.monde11 = synthetic_stage_harvest().bytes();
  cd.monde14 = synthetic_stage_battle().bytes();
  cd.monde16 = synthetic_stage_orders().bytes();
  cd.monde09 = synthetic_stage_structures().bytes();
  cd.monde13 = synthetic_stage_spells().bytes();
  cd.monde15 = synthetic_stage_panel().bytes();
  cd.events = synthetic_events_ini();
  return cd;
}

ov_core::sound_library::LibraryDigests synthetic_sound_library() {
  // The library as a stage in play holds it: the executable's bytes with
  // what start-up writes into the same words.
  namespace mm = ov_core::memory_map;
  const auto image = synthetic_stage_move_image();
  if (!image) std::abort();
  Bytes control = image->read_copy(mm::kSoundControlBlock, mm::kSoundControlBlockSize).value();
  ov_core::le::put_u32(control.data() + (mm::kSoundDirty - mm::kSoundControlBlock), 1);
  const Bytes samples = image->read_copy(mm::kSoundSamples, mm::kSoundSamplesSize).value();
  return {ov_core::sha256::digest(control), ov_core::sha256::digest(samples)};
}

std::string synthetic_sound_manifest() { return ov_core::sound_library::manifest_json(synthetic_sound_library()); }

namespace {

// The bytes of every file of the synthetic CD, in the order of kCdFileNames:
// made once per process (they never change), as tests write the CD again
// and again.
const std::vector<Bytes>& synthetic_cd_contents() {
  static const std::vector<Bytes> files = [] {
    const SyntheticCd cd = synthetic_cd();
    const auto bytes_of = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    namespace play_start = ov_core::play_start;
    const Bytes battle = bytes_of(play_start::describe(busy_projectiles()));
    const Bytes effects = bytes_of(play_start::describe_effects(harvest_effects()));
    const Bytes build_held = bytes_of(play_start::describe_effects(build_effects()));
    const Bytes orders_held = bytes_of(play_start::describe_effects(orders_effects()));
    const Bytes town_held = bytes_of(play_start::describe_effects(structures_effects()));
    const Bytes panel_held = bytes_of(play_start::describe_effects(panel_effects()));
    const Bytes busy_held = bytes_of(play_start::describe_effects(busy_effects()));
    const Bytes sound = bytes_of(synthetic_sound_manifest());
    const RenderAssetSet assets = synthetic_render_assets(cd);
    const Bytes asset_digests = bytes_of(assets.manifest());
    const auto& a = assets.assets;
    const auto& pictures = assets.backgrounds;
    const Bytes* contents[] = {&cd.exe,
                               &cd.ini,
                               &cd.rul,
                               &cd.sbl,
                               &cd.tableau_col,
                               &cd.couleur_map,
                               &cd.platgame_pie,
                               &cd.monstre,
                               &cd.textes,
                               &cd.monde01,
                               &cd.monde02,
                               &cd.monde03,
                               &cd.monde04,
                               &cd.monde05,
                               &battle,
                               &sound,
                               &cd.monde07,
                               &a[0],
                               &a[1],
                               &a[2],
                               &a[3],
                               &a[4],
                               &a[5],
                               &a[6],
                               &a[7],
                               &a[8],
                               &assets.menu_cmp,
                               &assets.invente_cmp,
                               &pictures[0],
                               &pictures[1],
                               &pictures[2],
                               &pictures[3],
                               &pictures[4],
                               &asset_digests,
                               &cd.monde11,
                               &effects,
                               &cd.monde14,
                               &cd.monde08,
                               &build_held,
                               &cd.monde16,
                               &orders_held,
                               &cd.monde09,
                               &town_held,
                               &cd.monde06,
                               &cd.monde13,
                               &cd.monde15,
                               &cd.events,
                               &panel_held,
                               &busy_held};
    static_assert(sizeof(contents) / sizeof(contents[0]) == std::size(kCdFileNames));
    std::vector<Bytes> out;
    for (const Bytes* c : contents) out.push_back(*c);
    return out;
  }();
  return files;
}

// A stage file, or what goes with one: its projectiles or its lasting effects.
bool stage_part(std::string_view name) {
  return name.starts_with("WORLD/") || name.starts_with("PROJECTILES/") || name.starts_with("EFFECTS/");
}

}  // namespace

std::vector<std::string> cd_file_names(CdStages stages) {
  std::vector<std::string> names;
  for (const char* name : kCdFileNames) {
    if (stages == CdStages::all || !stage_part(name)) names.emplace_back(name);
  }
  return names;
}

bool write_synthetic_cd(const std::filesystem::path& dir, std::string& error, CdStages stages) {
  const std::vector<Bytes>& contents = synthetic_cd_contents();
  std::error_code ec;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (stages == CdStages::none && stage_part(kCdFileNames[i])) continue;
    const std::filesystem::path path = dir / kCdFileNames[i];
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      error = "cannot create " + path.parent_path().string() + ": " + ec.message();
      return false;
    }
    // Through the saved games' durable writer: an exclusive temporary file
    // of its own beside the target, never a link planted there, renamed over
    // it; concurrent writers of the same folder each get their own.
    if (const int e = ov_common::file_io::write(path.string(), contents[i]); e != 0) {
      error = "cannot write " + path.string() + ": " + std::generic_category().message(e);
      return false;
    }
  }
  return write_front_end_files(dir, false, error, stages);
}

}  // namespace ov_test
