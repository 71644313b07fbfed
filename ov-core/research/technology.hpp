// Technology and research: what each player may produce and build, the spells
// a player knows, the bonus table of the players' unit types, the research
// records and the inventions of the four research branches, as the legacy
// routines of the family leave them on a register record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "state/research_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::technology {

// --- Per-player technology tables -------------------------------------------
constexpr u32 kSpells = 5;
constexpr u32 kPlayers = 4;

// --- Unit bonus table --------------------------------------------------------
constexpr u32 kBonusPlayerSize = 468;

// --- Research ------------------------------------------------------------------
constexpr u32 kBranchSize = 360;
constexpr u32 kInventionsPerBranch = 30;
constexpr u32 kBranches = 4;
constexpr u8 kBranchEnd = 255;
constexpr u8 kNeverGranted = 100;

// --- Player offer bags (inside the player record) ------------------------------
constexpr u32 kStructureOfferBag = 104 * 7;  // type-7 bag: structure types
constexpr u32 kHangarBag = 104 * 8;          // type-8 bag: resources
constexpr u32 kType14Bag = 104 * 14;

// The x87 80-bit extended value that a floating-point routine leaves.
struct Extended {
  u16 sign_exponent = 0;
  u64 mantissa = 0;
  friend bool operator==(const Extended&, const Extended&) = default;
};

// The legacy routines of the family, each on a register record: the
// registers as the caller leaves them in, the registers as the routine leaves
// them out, esp raised by 4. They call one another the way the legacy code
// does, with esp lowered by the bytes pushed and given back after.

// "SortilegeResetTechnologie": no spell known or offered.
Result<state::Registers> reset_spells(memory::MemoriaJogo& mem, const state::Registers& in);
// "TechnologieReset": nothing may be produced or built, no spell known.
Result<state::Registers> reset_technology(memory::MemoriaJogo& mem, const state::Registers& in);
// "BonusReset": clears the bonus fields of every unit type of players 0..3.
Result<state::Registers> reset_bonuses(memory::MemoriaJogo& mem, const state::Registers& in);
// "SetTroupeRecrutable": player (eax) may produce unit type (ecx).
Result<state::Registers> allow_unit(memory::MemoriaJogo& mem, const state::Registers& in);
// "SetBatimentRecrutable": player (eax) may build structure type (ecx).
Result<state::Registers> allow_structure(memory::MemoriaJogo& mem, const state::Registers& in);
// "TypeBatimentEstRealisable": whether player (eax) may build structure type
// (ecx) now; types 8 and 12 never in a network game.
Result<state::Registers> structure_allowed(memory::MemoriaJogo& mem, const state::Registers& in);
// "TypeEnginEstRealisable": whether player (eax) may produce unit type (ecx).
Result<state::Registers> unit_allowed(memory::MemoriaJogo& mem, const state::Registers& in);
// "InventionGetCout": the cost of invention (eax) of branch (ecx).
Result<state::Registers> invention_cost(memory::MemoriaJogo& mem, const state::Registers& in);
// "RechercheGetNiveau": player (eax)'s level in branch (ecx).
Result<state::Registers> branch_level(memory::MemoriaJogo& mem, const state::Registers& in);
// "RechercheGetBranche": the branch player (eax) researches now.
Result<state::Registers> current_branch(memory::MemoriaJogo& mem, const state::Registers& in);
// "RechercheGetNbInvention": how many inventions player (eax) has made.
Result<state::Registers> invention_count(memory::MemoriaJogo& mem, const state::Registers& in);
// "IaRechercheAjuste": the computer players' research catch-up.
Result<state::Registers> computer_catch_up(memory::MemoriaJogo& mem, const state::Registers& in);
// "EnginSetTechnologie": rebuilds player (eax)'s offer bags of types 7, 8, 14.
Result<state::Registers> offer_bags(memory::MemoriaJogo& mem, const state::Registers& in);
// "BatimentInitTechnologie": gives every structure its technology.
Result<state::Registers> every_structure_technology(memory::MemoriaJogo& mem, const state::Registers& in);
// "InventionSetEffet": player (eax), branch (edx), index (ecx), granted (bl = 1).
Result<state::Registers> invention_effect(memory::MemoriaJogo& mem, const state::Registers& in);
// "RechercheCalculNew": every player's technology again from the research
// records: reset, re-apply the inventions held, grant those the mission gives.
Result<state::Registers> recalculate(memory::MemoriaJogo& mem, const state::Registers& in);

// What "RechercheGetEtat" leaves: its register record and the research state
// of the player in al as the x87 extended value on the floating-point stack.
struct ResearchState {
  state::Registers regs;
  Extended value;
};
Result<ResearchState> research_state(memory::MemoriaJogo& mem, const state::Registers& in);

// The routines above by their legacy names, one row each; the row of
// "RechercheGetEtat" leaves its register record only. A name no row answers
// is refused with UnportedCallee "unknown S1 technology routine" at
// research_items::kRecalculateAddress.
std::span<const frame::RegisterRow> register_routines();
inline constexpr std::string_view kUnknownRoutine = "unknown S1 technology routine";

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
