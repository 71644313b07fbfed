// Technology and research: what each player may produce and build, the spells
// a player knows, the bonus table of the players' unit types, the research
// records and the inventions of the four research branches. The legacy routines
// are answered by name on a register record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::technology {

// --- Per-player technology tables -------------------------------------------
constexpr u32 kUnitTypes = 26;
constexpr u32 kStructureTypes = 22;
constexpr u32 kSpells = 5;
constexpr u32 kPlayers = 4;

// --- Unit bonus table --------------------------------------------------------
constexpr u32 kBonusPlayerSize = 468;
constexpr u32 kBonusRecordSize = 18;

// --- Research ------------------------------------------------------------------
constexpr u32 kResearchSize = 16;
constexpr u32 kResearchBranch = 4;  // u8: current branch
constexpr u32 kResearchState = 8;   // f64
constexpr u32 kBranchSize = 360;
constexpr u32 kInventionSize = 12;
constexpr u32 kInventionsPerBranch = 30;
constexpr u32 kBranches = 4;
constexpr u32 kInventionGrant = 4;   // u8: granted without research from this mission on
constexpr u32 kInventionOpen = 5;    // u8: out of reach before this mission
constexpr u32 kInventionMarker = 6;  // u8: 255 ends the branch, 0 applied here
constexpr u32 kInventionKind = 7;    // u8: 1 unit type, 3 structure type
constexpr u32 kInventionValue = 8;   // u8: the type
constexpr u8 kBranchEnd = 255;
constexpr u8 kNeverGranted = 100;

// --- Player offer bags (inside the player record) ------------------------------
constexpr u32 kStructureOfferBag = 104 * 7;  // type-7 bag: structure types
constexpr u32 kHangarBag = 104 * 8;          // type-8 bag: resources
constexpr u32 kType14Bag = 104 * 14;

// --- Structure records -----------------------------------------------------------
constexpr u32 kStructureOwner = 4;   // u8
constexpr u32 kStructureStatus = 5;  // u8, 0 = empty slot
constexpr u32 kStructureType = 8;    // u8

// --- Bag record ------------------------------------------------------------------
constexpr u32 kBagCount = 0;     // u16
constexpr u32 kBagCapacity = 2;  // u16
constexpr u32 kBagWord4 = 4;     // u16
constexpr u32 kBagValues = 6;    // 30 × u16
constexpr u32 kBagCodes = 66;    // 30 × u8
constexpr u32 kBagLoad = 102;    // u16
constexpr u32 kBagEntries = 30;

// The x87 80-bit extended value that a floating-point routine leaves.
struct Extended {
  u16 sign_exponent = 0;
  u64 mantissa = 0;
  friend bool operator==(const Extended&, const Extended&) = default;
};

// What a routine leaves: its register record and, for "RechercheGetEtat",
// the floating-point result.
struct Answer {
  state::Registers regs;
  std::optional<Extended> value;
};

// The interpreter of the legacy research and technology routines. It keeps no
// state: everything lives in the memory image.
class Technology {
 public:
  // Runs the routine `name` on the registers; esp (word 7) comes back raised
  // by 4. "RechercheGetEtat" is answered here, every other name by `body`.
  Result<Answer> entry(memory::MemoriaJogo& mem, std::string_view name, state::Registers regs) const;

  // The routines other than "RechercheGetEtat"; esp comes back raised by 4.
  Result<state::Registers> body(memory::MemoriaJogo& mem, std::string_view name, state::Registers regs) const;

  // How these routines call another legacy routine with `pushed` bytes on the
  // stack: esp comes back as it was before the call. "MissionGetNum" and
  // "PlayerGetType" are answered here, every other name by `entry`.
  Result<state::Registers> call(memory::MemoriaJogo& mem, std::string_view name, state::Registers regs,
                                u32 pushed) const;
};

// "TypeBatimentEstRealisable": eax comes back 1 when player eax (low byte) may
// build structure type ecx (low byte) now; esp as given (`body` raises it).
Result<state::Registers> type_batiment_est_realisable(const Technology& technology, memory::MemoriaJogo& mem,
                                                      state::Registers regs);

// Empties a bag record and gives it a capacity.
Status bag_init(memory::MemoriaJogo& mem, u32 bag, u16 capacity);

// Appends (code, value) to a bag and answers its slot; a bag already holding
// 30 entries refuses.
Result<u32> bag_take(memory::MemoriaJogo& mem, u32 bag, u8 code, u16 value);

// Applies an invention the way the mission research does.
Status apply_invention(memory::MemoriaJogo& mem, u8 player, u16 index, u16 branch);

// The exact x87 extended form of a finite double; none for infinities and NaN.
std::optional<Extended> to_extended(double value);

}  // namespace ov_core::technology
