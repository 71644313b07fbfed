// Helpers shared by the movement sources.
#pragma once

#include <string_view>

#include "movement/unit_movement.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"

namespace ov_core::unit_movement {

// The record address of `unit`; an index past the unit table is refused with
// the routine's name, since writes through it would land outside the table.
Result<u32> record(const MemoriaJogo& memory, u16 unit, std::string_view routine, u32 address);
// Collision class of a unit by its flying byte: 2 airborne, 1 on the ground.
u8 collision_class(u8 flying) noexcept;

// A unit's record read through a view kept across writes (taken again when
// the image's layout changes).
using LiveUnit = record::Live<unit::kSize>;

// next_case(), rotate(), advance() and animation() of the unit whose record
// `r` the caller already looked up with record().
Result<u32> next_case_at(MemoriaJogo& memory, u16 unit, u32 r);
Status rotate_at(MemoriaJogo& memory, u32 r);
Result<bool> advance_at(MemoriaJogo& memory, u16 unit, u32 r, u8 reduction);
Status animation_at(MemoriaJogo& memory, u16 unit, u32 r);
// The same with the record's view at hand: one view serves a whole step.
Status rotate_at(MemoriaJogo& memory, LiveUnit& record);
Result<bool> advance_at(MemoriaJogo& memory, u16 unit, LiveUnit& record, u8 reduction);
Status animation_at(MemoriaJogo& memory, u16 unit, LiveUnit& record);
// can_advance() of the record whose fields `fields` reads.
Result<bool> can_advance(const record::Reader<unit::kSize>& fields);
Status occupy_at(MemoriaJogo& memory, u16 unit, u32 r, u16 cell, bool set);
Status occupy_at(MemoriaJogo& memory, u16 unit, LiveUnit& record, u16 cell, bool set);
// choose_direct() and register_step() of the unit whose record `record`
// views, the caller having looked it up with record() and written nothing
// since.
Result<bool> choose_direct_at(MemoriaJogo& memory, u16 unit, LiveUnit& record);
Status register_step_at(MemoriaJogo& memory, u16 unit, LiveUnit& record, u16 cell, u8 d, const Slots& crushed,
                        bool reset_wait);
// passage(), its slots filled for every unit when `all_slots`; else only for
// the heavy vehicles that read them (each slot of any other unit may stay
// empty), as the steps that take the cell use it.
Result<Passage> passage_at(const MemoriaJogo& memory, u16 unit, u16 cell, bool all_slots);

}  // namespace ov_core::unit_movement
