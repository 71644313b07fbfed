// Mission loading: turns a stage file (MONDExx[variant].ETA) into the game
// state of the memory image. It resets every per-mission table, copies the
// terrain layers, resources, map size, structures and units of the stage into
// their legacy addresses, reads the auxiliary blocks, places terrain and
// structures, runs the load tail and resets the computer players and the
// market. Also the small memory helpers (fill, copy, bag reset) start-up uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/mission_ini.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::mission_load {

// Bag record layout (inside unit records at +10 and structure records at +12).
inline constexpr std::uint32_t kBagCount = 0;
inline constexpr std::uint32_t kBagCapacity = 2;
inline constexpr std::uint32_t kBagWord4 = 4;
inline constexpr std::uint32_t kBagValues = 6;  // thirty u16
inline constexpr std::uint32_t kBagCodes = 66;  // thirty u8
inline constexpr std::uint32_t kBagLoad = 102;
inline constexpr std::uint32_t kBagEntries = 30;
inline constexpr std::uint32_t kBagSize = 104;

// --- Where a failed check is reported ----------------------------------------------
inline constexpr std::uint32_t kTruncatedAddress = 0x458461;  // "MissionLoad truncated ETA"
inline constexpr std::uint32_t kStructureSizeAddress = 0x46C534;
inline constexpr std::uint32_t kStructureIndexAddress = 0x46C549;
inline constexpr std::uint32_t kUnitHeaderAddress = 0x46ACCA;
inline constexpr std::uint32_t kUnitIndexAddress = 0x46AD24;
inline constexpr std::uint32_t kUnitTypeAddress = 0x46ADAD;
inline constexpr std::uint32_t kMissionNameAddress = 0x46C1B8;
inline constexpr std::uint32_t kVariantTableAddress = 0x46C243;

// --- Stage file layout ----------------------------------------------------------------
inline constexpr std::uint64_t kStageMinimum = 4;
inline constexpr std::uint64_t kStageCollision = 4;
inline constexpr std::uint64_t kStageTiles = 0x10004;
inline constexpr std::uint64_t kStageClasses = 0x30004;
inline constexpr std::uint64_t kStageObjects = 0x40004;
inline constexpr std::uint64_t kStageResources = 0x50004;    // 3 kinds x 4 players, u16
inline constexpr std::uint64_t kStageMapSize = 0x5001C;      // u16 width, u16 height
inline constexpr std::uint64_t kStageViewOrigins = 0x50020;  // 4 x {u16 x, u16 y}
inline constexpr std::uint64_t kStageStructures = 0x50030;   // u16 count, u16 entry size
inline constexpr std::uint32_t kStructureEntrySize = 204;    // record bytes 0..203
inline constexpr std::uint32_t kUnitEntrySize = 784;         // 140 + 512 unused + 132
inline constexpr std::uint32_t kUnitEntryHead = 140;         // record bytes 0..139
inline constexpr std::uint32_t kUnitEntryUnused = 512;
inline constexpr std::uint32_t kUnitEntryTail = 132;  // record bytes 140..271
inline constexpr std::uint32_t kMaxStageUnits = 800;
inline constexpr std::uint32_t kMaxStageStructures = 1000;  // slot index limit

// --- Map and game globals -----------------------------------------------------------------
inline constexpr std::uint32_t kMissionNumber = 0x496FE4;  // u8
inline constexpr std::uint32_t kLocalPlayer = 0x508041;    // u8
inline constexpr std::uint32_t kMapWidth = 0x497168;       // u16
inline constexpr std::uint32_t kMapHeight = 0x49716A;      // u16
inline constexpr std::uint32_t kViewOriginX = 0x508720;    // u16
inline constexpr std::uint32_t kViewOriginY = 0x508722;    // u16
inline constexpr std::uint32_t kMapCells = 65536;
inline constexpr std::uint32_t kCollisionMapPtr = 0x507DA8;
inline constexpr std::uint32_t kTileLayerPtr = 0x507D70;
inline constexpr std::uint32_t kTerrainClassMapPtr = 0x507D74;
inline constexpr std::uint32_t kObjectMapPtr = 0x507DAC;
inline constexpr std::uint32_t kWord4E1D1C = 0x4E1D1C;  // u32 cleared at every load

// --- Mission file name ----------------------------------------------------------------------
inline constexpr std::uint32_t kNamePrefix = 0x494B27;  // 14 characters, digits at 12 and 13
inline constexpr std::uint32_t kNameSuffix = 0x494B36;
inline constexpr std::uint32_t kVariantStrings = 0x497154;   // 4 x u32 string addresses
inline constexpr std::uint32_t kMission9Variant = 0x4E1D85;  // u8
inline constexpr std::size_t kNamePrefixLength = 14;

// --- Player resources: 8 bytes at + 32 player + 8 kind ------------------------------------
inline constexpr std::uint32_t kResources = 0x4E2EA8;
inline constexpr std::uint32_t kResourcePlayerSize = 32;
inline constexpr std::uint32_t kResourceSize = 8;
inline constexpr std::uint32_t kResourceCurrent = 0;               // u16
inline constexpr std::uint32_t kResourceStart = 2;                 // u16
inline constexpr std::uint32_t kResourceWord4 = 4;                 // u16
inline constexpr std::uint32_t kResourceByte6 = 6;                 // u8
inline constexpr std::uint8_t kStageResourceKinds[3] = {1, 2, 0};  // file order

// --- Player records: five 20-byte records at [0x5080A8] (current), [0x5080AC] (stored) ---------
inline constexpr std::uint32_t kPlayerRecordsCurrent = 0x5080A8;
inline constexpr std::uint32_t kPlayerRecordsStored = 0x5080AC;
inline constexpr std::uint32_t kPlayerRecordSize = 20;
inline constexpr std::uint32_t kPlayerAlliance = 6;     // u8
inline constexpr std::uint32_t kPlayerSympathies = 12;  // four i16

// --- Unit records: 800 records of 276 bytes from [0x4E19A0] ----------------------------------------
inline constexpr std::uint32_t kUnitTablePtr = 0x4E19A0;
inline constexpr std::uint32_t kUnitSlots = 800;
inline constexpr std::uint32_t kUnitSize = 276;
inline constexpr std::uint32_t kUnitOwner = 0;           // u8
inline constexpr std::uint32_t kUnitType = 1;            // u8
inline constexpr std::uint32_t kUnitState = 2;           // u8
inline constexpr std::uint32_t kUnitCell = 8;            // u16
inline constexpr std::uint32_t kUnitBag = 10;            // bag record
inline constexpr std::uint32_t kUnitPlaced = 114;        // u8
inline constexpr std::uint32_t kUnitHitPoints = 154;     // u16
inline constexpr std::uint32_t kUnitExperience = 175;    // u8
inline constexpr std::uint32_t kUnitRange = 176;         // u8: low byte of the type's squared range
inline constexpr std::uint32_t kUnitSight = 187;         // u8: low byte of the type's sight radius
inline constexpr std::uint32_t kUnitByte188 = 188;       // u8
inline constexpr std::uint32_t kUnitByte189 = 189;       // u8
inline constexpr std::uint32_t kUnitTypeValue = 218;     // u8, per type
inline constexpr std::uint32_t kUnitEffects = 220;       // u8
inline constexpr std::uint32_t kUnitSightBonus = 245;    // u8
inline constexpr std::uint32_t kUnitByte246 = 246;       // u8
inline constexpr std::uint32_t kUnitByte247 = 247;       // u8
inline constexpr std::uint32_t kUnitFatigueExtra = 248;  // u8
inline constexpr std::uint32_t kUnitReload = 258;        // u16
inline constexpr std::uint32_t kUnitSound = 260;         // u32
inline constexpr std::uint32_t kUnitGroup = 268;         // u32
inline constexpr std::uint32_t kUnitWord272 = 272;       // u32
inline constexpr std::uint8_t kStateOffMap = 14;         // not on the map
inline constexpr std::uint32_t kUnitTypeCount = 26;

// Unit type records: 26 records of 50 bytes.
inline constexpr std::uint32_t kUnitTypes = 0x4965AE;
inline constexpr std::uint32_t kUnitTypeSize = 50;
inline constexpr std::uint32_t kUnitTypeSightRadius = 42;  // u16
inline constexpr std::uint32_t kUnitTypeRange = 44;        // u16, squared
inline constexpr std::uint32_t kUnitTypeReload = 48;       // u16

// --- Structure records: 1000 records of 276 bytes at 0x49A0C8 --------------------------------------
inline constexpr std::uint32_t kStructureTable = 0x49A0C8;
inline constexpr std::uint32_t kStructureSlots = 1000;
inline constexpr std::uint32_t kStructureSize = 276;
inline constexpr std::uint32_t kStructureCell = 2;       // u16: reference (top-left) cell
inline constexpr std::uint32_t kStructureOwner = 4;      // u8
inline constexpr std::uint32_t kStructureStatus = 5;     // u8: 0 empty slot
inline constexpr std::uint32_t kStructureType = 8;       // u8
inline constexpr std::uint32_t kStructureBag = 12;       // bag record
inline constexpr std::uint32_t kStructureWord120 = 120;  // u16
inline constexpr std::uint32_t kStructureWord132 = 132;  // u16
inline constexpr std::uint32_t kStructureTypeCount = 22;

constexpr std::uint32_t structure_record(std::uint32_t slot) { return kStructureTable + kStructureSize * slot; }
constexpr std::uint32_t unit_type_record(std::uint32_t type) { return kUnitTypes + kUnitTypeSize * type; }

// The address of unit record `index` (the table address is read from the
// image); AddressOverflow past the 32-bit address space.
Result<std::uint32_t> unit_record(const memory::MemoriaJogo& mem, std::uint32_t index);

// --- Memory helpers ---------------------------------------------------------------------------

// Writes n equal bytes from the address.
Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte);

// Copies n bytes inside the image: all n are read first, then written.
Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n);

// Empties the bag record at the address, field by field in the legacy order.
Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t bag);

// --- Stage reader -------------------------------------------------------------------------------

// The stage bytes and a cursor. Every read that would pass the end fails with
// "MissionLoad truncated ETA" and leaves the cursor where it was.
class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}

  // Copies the next n bytes into the image at `address`.
  Status read(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n);
  // The next u16.
  Result<std::uint16_t> word();
  // The next n bytes; the view lives as long as the stage bytes.
  Result<ByteView> take(std::uint64_t n);
  // Steps over n bytes that are not used.
  Status skip(std::uint64_t n);

  std::uint64_t cursor() const noexcept { return cursor_; }
  void seek(std::uint64_t cursor) noexcept { cursor_ = cursor; }
  std::uint64_t size() const noexcept { return bytes_.size(); }
  std::uint64_t remaining() const noexcept { return cursor_ < bytes_.size() ? bytes_.size() - cursor_ : 0; }

 private:
  ByteView bytes_;
  std::uint64_t cursor_ = 0;
};

// The error of a block that ends early.
Unexpected<EngineError> truncated();

// --- MissionLoad -----------------------------------------------------------------------------------

// What a loaded stage held.
struct Loaded {
  std::uint16_t structures = 0;  // structure entries read
  std::uint16_t units = 0;       // unit entries read
  std::uint64_t consumed = 0;    // stage bytes read (the cursor at the end)
  friend bool operator==(const Loaded&, const Loaded&) = default;
};

// MissionLoad: mission name check, per-mission reset, then the stage body.
// Without stage bytes only the reset runs; the result is then empty.
Result<std::optional<Loaded>> load(memory::MemoriaJogo& mem, std::optional<ByteView> stage,
                                   const mission_ini::MissionIni& monsters);

// MakeMissionName: the stage file name of mission `number` (prefix with the
// mission digits, variant, suffix).
Result<std::string> mission_name(const memory::MemoriaJogo& mem, std::uint8_t number);

// The per-mission reset.
Status reset(memory::MemoriaJogo& mem);

// The stage body, after the reset.
Result<Loaded> load_body(memory::MemoriaJogo& mem, ByteView stage, const mission_ini::MissionIni& monsters);

// LoadEngin: the unit block at the reader's cursor; answers the unit count.
Result<std::uint16_t> units(memory::MemoriaJogo& mem, Reader& reader);

}  // namespace ov_core::mission_load
