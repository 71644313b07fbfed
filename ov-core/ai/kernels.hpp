// The periodic kernels of a computer player: the city kernel repairs damaged
// structures and orders new ones from the build order, the resource kernel
// watches the stocks, ends the survival phase, serves the tasks that wait for
// resources and rotates over the exploited fields, and the war kernel keeps
// three unit builds going, weighs the base group and picks whom to attack.
// Each acts only on the frames its period selects and posts AI tasks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::kernels {

// --- Where a failed check is reported ----------------------------------------------------
constexpr u32 kCityAddress = 0x484560;
constexpr u32 kResourceAddress = 0x4851B8;
constexpr u32 kRotationAddress = 0x485313;
constexpr u32 kWaitersAddress = 0x48561B;
constexpr u32 kSearchAddress = 0x47D99D;
constexpr u32 kEntryAddress = 0x482936;  // a name no register row answers
inline constexpr std::string_view kUnknownText = "unknown AI kernel";
constexpr u32 kSideDecisionAddress = 0x48672C;
constexpr u32 kWarAddress = 0x4867C1;
constexpr u32 kWarGroupAddress = 0x4868DC;
constexpr u32 kWarTableAddress = 0x486EB3;

// --- Problem kinds the kernels post --------------------------------------------------------
constexpr u32 kBuildStructure = 1;
constexpr u32 kRepairStructure = 2;
constexpr u32 kBuildUnit = 3;
constexpr u32 kResourceRound = 4;
constexpr u32 kWorkshop = 6;
constexpr u32 kColonists = 8;
constexpr u32 kColonistsUnderWay = 10;
constexpr u32 kStockFull = 11;
constexpr u32 kFirstCave = 12;
constexpr u32 kExploitedField = 13;
constexpr u32 kGrowth = 21;
constexpr u32 kAttack = 36;
constexpr u32 kRaidWeak = 37;
constexpr u32 kSideDecision = 39;
constexpr u32 kSideDecisionSpecial = 42;

constexpr u32 kPlayers = 4;  // computer players 0 to 3
constexpr u32 kNone = 0xFFFFFFFF;

// The three stocks of a player in the AI's order of resources.
using Stocks = std::array<u32, 3>;

// "iagVilleNoyau": the city kernel of `player`; 0.
Result<u32> city(memory::MemoriaJogo& mem, u32 player);
// "iagRessNoyau": the resource kernel of `player`; 0.
Result<u32> resource(memory::MemoriaJogo& mem, u32 player);
// "iagWarNoyau": the war kernel of `player`; 0.
Result<u32> war(memory::MemoriaJogo& mem, u32 player);

// Ends the survival phase of `player`: the normal periods and thresholds.
Status quit_survival(memory::MemoriaJogo& mem, u32 player);

// Serves the tasks of `player` that wait for resources, in their order of
// arrival, from the kernel's stock copies.
Status serve_waiters(memory::MemoriaJogo& mem, u32 player);

// "iaProbSearchIfAlreadyOne": the first task of solver context `context` (0
// to 4) of problem kind `kind` whose registers 1 to values.size() equal the
// values; -1 when none.
Result<u32> search(const memory::MemoriaJogo& mem, u32 context, u32 kind, std::span<const u32> values);
// Posts a task of `kind` in context `context` with the values (at most six) in
// registers 1 to n unless `search` finds one; the task or -1 when none was
// created or one was there already.
Result<u32> ensure_post(memory::MemoriaJogo& mem, u32 context, u32 kind, std::span<const u32> values);
// Posts a task of `kind` for `player` with register 1 = `value`; the task or
// -1 when the task table is full or the kind has no rules.
Result<u32> post(memory::MemoriaJogo& mem, u32 player, u32 kind, u32 value = 0);

// The register form of "iaProbSearchIfAlreadyOne": eax the context, ebx the
// count, ecx the first value, edx the kind, values 2 to 6 on the legacy stack
// at esp + 4 to + 20. Answers the task in eax, ebx and ecx (-1 none), the
// last kind or match count in edx, esp raised by 24.
Result<state::Registers> search_registers(const memory::MemoriaJogo& mem, state::Registers regs);

// The kernels, the solver and the task search by legacy name on a register
// record: the player (the solver's context) in eax, the value back in eax,
// esp raised by 4 ("iagWarNoyau" also clears edx; "iaProbSearchIfAlreadyOne"
// as `search_registers`). A name no row answers is reported as
// `kUnknownText` at `kEntryAddress`.
std::span<const frame::RegisterRow> register_routines();

// The costs of a unit type in the AI's order of resources.
Result<Stocks> unit_costs(const memory::MemoriaJogo& mem, u32 unit_type);
// The player's three stocks; with `net` the stocks less what is reserved
// (modulo 2^16).
Result<Stocks> resources(const memory::MemoriaJogo& mem, u32 player, bool net);
// How many structures of type `type` the player has built.
Result<u16> built(const memory::MemoriaJogo& mem, u32 player, u32 type);
// The first of the player's groups of kind `kind`, -1 none.
Result<u32> first_group(const memory::MemoriaJogo& mem, u32 player, u32 kind);
// "EnginEstVivant" for the unit.
Result<bool> alive(memory::MemoriaJogo& mem, u32 unit);

// The AI's random step (Park-Miller on its own seed); the new seed.
Result<u32> random(memory::MemoriaJogo& mem);

}  // namespace ov_core::kernels
