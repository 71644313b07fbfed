// What the entry orders, the arrival states, the recruitment and the stock
// intake share: records checked against their tables, the values they test,
// and the neighbours they call.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::entering::detail {

using memory::MemoriaJogo;
using state::Registers;

// Structure types and values several entry steps test.
inline constexpr u8 kBarracks = 2;
inline constexpr u8 kHangar = 8;
inline constexpr u8 kTradingPost = 16;
inline constexpr u8 kHospital = 19;
inline constexpr u8 kFullBombs = 5;  // bombs of a fully armed type-14 or type-16 unit

inline constexpr u16 kNone = 0xFFFF;
inline constexpr u8 kNoOwner = 200;
inline constexpr u8 kMonsters = 4;
inline constexpr u8 kInside = 14;
inline constexpr u8 kDismantled = 3;
inline constexpr u8 kTakingIn = 4;  // status of a structure taking a unit in
inline constexpr u8 kColonist = 9;
inline constexpr u8 kEnvoy = 10;
inline constexpr u8 kBagUnit = 1;      // bag code of a held unit
inline constexpr u8 kBagResource = 2;  // bag code of one unit of a resource

// The record of unit `u` (its low 16 bits); an index past the table (0xFFFF,
// none, among them) is refused with `what`, a static text, at `site`.
Result<u32> unit_record(const MemoriaJogo& m, u32 u, std::string_view what, u32 site);
// The record of structure `s` (its low 16 bits), refused as above.
Result<u32> structure_record(u32 s, std::string_view what, u32 site);

// Give up: a living unit goes idle and lets its path request go.
Status give_up(MemoriaJogo& m, u16 u, u32 r);
// Re-aim: the unit walks to `cell` on a new path.
Status re_aim(MemoriaJogo& m, u16 u, u32 r, u16 cell);

// --- Neighbours these routines call ----------------------------------------------------------

// "EnginPeutPasser" with search class `layer` (1 for ground units).
Result<bool> passable(MemoriaJogo& m, u16 u, u16 cell, u8 layer);
// "BatimentHabitable".
Status habitable(MemoriaJogo& m, u16 s);
// The carrier `carrier` takes `unit` aboard (true) or has no room.
Result<bool> lodge_unit(MemoriaJogo& m, u16 carrier, u16 unit);
// An envoy at another player's trading post opens trade (true) when both
// players are free to trade.
Result<bool> open_trade(MemoriaJogo& m, u16 s, u16 unit, u32 site);

}  // namespace ov_core::entering::detail
