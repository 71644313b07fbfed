// Carried cargo: putting down what a unit carries. Held units are released on
// free cells around their carrier (a vehicle left without troops goes to
// nobody), resources become sacks on cells that accept them, a dead carrier's
// whole bag is emptied onto the map, and the searches pick the cells where a
// sack may lie.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::cargo {

using memory::MemoriaJogo;

inline constexpr u16 kNoCell = 0xFFFF;
inline constexpr u8 kFirstSack = 66;  // object code of a sack of resource 0; resource k is 66 + k
inline constexpr u8 kFullPile = 31;   // sacks a cell holds at most

// Where the refusals are reported.
inline constexpr u32 kSackDeposit = 0x476064;  // "SacDepot"
inline constexpr u32 kDeathCargo = 0x443DFC;   // emptying a dead carrier's bag

// Removes the entry in `slot` of the bag (later entries move down) and returns
// its value. A slot at or past the count is refused and nothing changes.
Result<u16> remove_index(MemoriaJogo& memory, u32 bag, u32 slot);

// Puts a released unit down on `cell`: idle there, marked on the collision
// maps, with its sight.
Status place_released(MemoriaJogo& memory, u16 unit, u16 cell);

// Takes the held unit `carried` in `slot` of the carrier's bag out and puts it
// next to the carrier (a carrier that is dying loses it or sets it down hurt).
// A vehicle (types 11 to 17) left without a troop aboard goes to owner 200.
Status release_carried(MemoriaJogo& memory, u16 carrier, u32 slot, u16 carried);

// The sight of a unit set down (by its record's address): discovery and one
// sight count around it for players 0 to 3, then its minimap mark.
Status sight(MemoriaJogo& memory, u32 unit_record);

// Whether a sack of object code `code` may go on the cell: an empty cell, or a
// pile of the same code holding fewer than 31.
Result<bool> accepts(const MemoriaJogo& memory, u16 cell, u8 code);

// "SacDepot": one sack of resource `kind` on the cell, or, when its pile is
// full, on a cell found around it. Another object on the cell swallows the sack.
// A sack that finds no cell around a full pile is refused.
Status deposit(MemoriaJogo& memory, u16 cell, u8 kind);

// Drops the entry in `slot` of the unit's bag onto the map: a resource as a
// sack near the unit, a held unit next to it. True only when a resource found
// no cell although some accepted (another random pick may find one).
Result<bool> drop_one(MemoriaJogo& memory, u16 unit, u32 slot);
Status drop_slot(MemoriaJogo& memory, u16 unit, u32 slot);

// Drops everything the unit's bag holds.
Status drop_all(MemoriaJogo& memory, u16 unit);

// The first cell, from `cell` outwards over five rings, that accepts a sack of
// `code` and that `unit` may pass; kNoCell when none.
Result<u16> find_free(MemoriaJogo& memory, u16 cell, u8 code, u16 unit);

// A cell accepting a sack of `code`: `cell` itself, else one picked at random
// on one of five rings around it. `missed` is set when the picks passed over
// accepting cells without taking one (then `cell` is kNoCell).
struct Found {
  u16 cell = kNoCell;
  bool missed = false;
  friend bool operator==(const Found&, const Found&) = default;
};
Result<Found> find_info(MemoriaJogo& memory, u16 cell, u8 code);
Result<u16> find(MemoriaJogo& memory, u16 cell, u8 code);

}  // namespace ov_core::cargo
