// Start-up of the game (ProgInit): builds the memory image from the legacy
// executable's sections, declares the host regions the legacy game got from
// its system (thread data, start-up heap blocks), and runs the legacy start-up
// work in its fixed order, so that the same files and settings always give the
// same image byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "state/damage_list_record.hpp"
#include "state/heap_layout.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/random.hpp"
#include "util/result.hpp"

namespace ov_core::events_host {
struct Input;
}

namespace ov_core::mission_boot {

// The legacy files handed over by the host, in this order.
struct LegacyFiles {
  ByteView exe;           // OSTVAR.EXE
  ByteView ini;           // OSTVAR.INI
  ByteView rul;           // OSTVAR.RUL
  ByteView sbl;           // OSTVAR.SBL
  ByteView tableau_col;   // TABLEAU.COL
  ByteView couleur_map;   // COULEUR.MAP
  ByteView platgame_pie;  // PLATGAME.PIE
};

// Start values chosen by the engine interface.
struct BootSettings {
  std::uint32_t ai_seed = 0;      // computer players' generator seed
  std::uint32_t thread_word = 0;  // stored inside the thread data
  std::uint8_t fill_byte = 0;     // content of every start-up heap block and host block
};

// --- Legacy image ------------------------------------------------------------
inline constexpr std::uint32_t kImageBase = 0x400000;
inline constexpr std::uint32_t kImageSize = 0x200000;

// --- Thread data of the legacy runtime library -------------------------------
inline constexpr std::uint32_t kThreadDataSize = 228;
inline constexpr std::uint32_t kThreadRandState = memory_map::kThreadDataRegion + 12;
inline constexpr std::uint32_t kThreadWord = memory_map::kThreadDataRegion + 218;

// --- Start-up heap --------------------------------------------------------------
inline constexpr std::uint32_t kArenaStart = heap_layout::kStart;
inline constexpr std::uint32_t kArenaGranule = heap_layout::kGranule;

// Pointer slots of the start-up heap blocks.
inline constexpr std::uint32_t kRemapTables[4] = {memory_map::kLightingTable, memory_map::kBlackWhiteTable,
                                                  memory_map::kNegativeTable, memory_map::kGreyTable};
inline constexpr std::uint32_t kPlayerColourTables[5] = {
    memory_map::kPlayerRemapTables, memory_map::kPlayerRemapTables + 4, memory_map::kPlayerRemapTables + 8,
    memory_map::kPlayerRemapTables + 12, memory_map::kPlayerRemapTables + 16};
inline constexpr std::uint32_t kMinimapBlocks[3] = {memory_map::kMinimapTerrain, memory_map::kMinimapUnits,
                                                    memory_map::kMinimapOverlay};

// Block sizes.
inline constexpr std::uint32_t kRouteBufferSize = 512;
inline constexpr std::uint32_t kDamageListCount = 27;
inline constexpr std::uint32_t kBagBlockSize = 2704;  // 26 bag records
inline constexpr std::uint32_t kBagsPerBlock = 26;
inline constexpr std::uint32_t kMapLayerSize = 65536;
inline constexpr std::uint32_t kObstacleTableSize = 702;
inline constexpr std::uint32_t kPlayerRecordsSize = 100;
inline constexpr std::uint32_t kProjectileTableSize = 5600;

// The u32 at the offset of the bytes; IncompleteField (offset) when the bytes
// end before offset + 4.
Result<std::uint32_t> dword(ByteView bytes, std::size_t offset);

// The memory image holding only the legacy image: the executable's section
// data at their legacy addresses, zero elsewhere.
Result<memory::MemoriaJogo> image(ByteView exe);
// The same built in `storage`, whose capacity is used again: it becomes the
// image's region, or keeps its capacity when the executable is refused (a
// caller reading many executables hands back each image's region).
Result<memory::MemoriaJogo> image(ByteView exe, Bytes& storage);

// The start-up heap: blocks on 4 KiB boundaries from 0x40000000, each filled
// with the fill byte when declared.
class Arena {
 public:
  explicit Arena(std::uint8_t fill_byte) : fill_(fill_byte) {}

  // Declares the next block of `length` bytes and returns its address.
  Result<std::uint32_t> alloc(memory::MemoriaJogo& mem, std::uint32_t length);
  // alloc, then the block's address written as the u32 at the pointer slot.
  Result<std::uint32_t> slot(memory::MemoriaJogo& mem, std::uint32_t pointer_slot, std::uint32_t length);

  std::uint32_t next() const noexcept { return next_; }

 private:
  std::uint32_t next_ = kArenaStart;
  std::uint8_t fill_;
};

// ProgInit; `events` is bound after the random permutation when given (not
// validated here).
Result<memory::MemoriaJogo> prog_init_inner(const LegacyFiles& files, const BootSettings& settings,
                                            const events_host::Input* events);
Result<memory::MemoriaJogo> prog_init(const LegacyFiles& files, const BootSettings& settings);
// Validates the EVENTS input first; its error is returned unchanged.
Result<memory::MemoriaJogo> prog_init_with_events(const LegacyFiles& files, const BootSettings& settings,
                                                  const events_host::Input& events);

// ProgInit followed by the start state of a mission.
Result<memory::MemoriaJogo> startup_inner(const LegacyFiles& files, const BootSettings& settings,
                                          const events_host::Input* events);
Result<memory::MemoriaJogo> startup(const LegacyFiles& files, const BootSettings& settings);
Result<memory::MemoriaJogo> startup_with_events(const LegacyFiles& files, const BootSettings& settings,
                                                const events_host::Input& events);

// The per-load raindrops and flags; also run before every mission load.
Status prepare_load_frame(memory::MemoriaJogo& mem);

// --- Start-up steps: palette, players, structures, terrain -------------------
// LoadPalette: game palette, shade table, colour remap and player colour tables.
Status palette(memory::MemoriaJogo& mem, ByteView pie);
// The per-player records of a new game.
Status players(memory::MemoriaJogo& mem);
// Resets the structure table and the per-player bag area.
Status structures(memory::MemoriaJogo& mem);
// Random object map, and the fixed fills of the terrain and sight maps.
Status init_terrain(memory::MemoriaJogo& mem);

// The 256-byte random permutation and the final state of its generator.
struct Permutation {
  std::uint8_t bytes[256];
  std::uint32_t state;
};
Permutation random_permutation();

// One step of the legacy minimal-standard generator (x 16807 mod 2^31 - 1).
// Inline: the mission reset draws once per map cell.
inline std::uint32_t random_step(std::uint32_t seed) { return minimal_standard::next(seed); }

}  // namespace ov_core::mission_boot
