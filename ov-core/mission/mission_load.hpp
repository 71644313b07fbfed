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
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::mission_load {

// The record layouts and memory helpers live in the memory map.

// --- Where a failed check is reported ----------------------------------------------
inline constexpr std::uint32_t kTruncatedAddress = 0x458461;  // "MissionLoad truncated ETA"
inline constexpr std::uint32_t kStructureSizeAddress = 0x46C534;
inline constexpr std::uint32_t kStructureIndexAddress = 0x46C549;
inline constexpr std::uint32_t kUnitHeaderAddress = 0x46ACCA;
inline constexpr std::uint32_t kUnitIndexAddress = 0x46AD24;
inline constexpr std::uint32_t kUnitTypeAddress = 0x46ADAD;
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
inline constexpr std::uint32_t kMapCells = 65536;

// --- Mission file name ----------------------------------------------------------------------
inline constexpr std::size_t kNamePrefixLength = 14;

// --- Player resources: 8 bytes at + 32 player + 8 kind ------------------------------------
inline constexpr std::uint8_t kStageResourceKinds[3] = {1, 2, 0};  // file order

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
// The same name with the given variant (0 the letter A, 1 B ...), or with
// none, whatever the game's state would choose.
Result<std::string> mission_name_with(const memory::MemoriaJogo& mem, std::uint8_t number,
                                      std::optional<std::uint32_t> variant);

// The per-mission reset.
Status reset(memory::MemoriaJogo& mem);

// The stage body, after the reset.
Result<Loaded> load_body(memory::MemoriaJogo& mem, ByteView stage, const mission_ini::MissionIni& monsters);

// LoadEngin: the unit block at the reader's cursor; answers the unit count.
Result<std::uint16_t> units(memory::MemoriaJogo& mem, Reader& reader);

}  // namespace ov_core::mission_load
