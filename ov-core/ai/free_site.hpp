// Where a computer player may build: the free ghost site, among those the
// stage offers for a structure type, whose footprint is buildable and which
// lies nearest to a point.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::free_site {

using memory::MemoriaJogo;

// The rule operation that searches a free site (a0 the type, a1 the cell).
inline constexpr u32 kOperation = 0x480064;

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kNoSite = 0xFFFF;
inline constexpr u8 kFreeSite = 255;
inline constexpr u32 kGate = 12;  // the structure type built on wall pieces

// How `search` reads its point: a cell, or the address of a u32 holding it.
enum class Point : u32 { cell = 0, address = 1 };

// The site's top-left cell moved by half the type's footprint: the cell a
// structure of the type is placed by.
Result<u16> central_cell(const MemoriaJogo& memory, u32 site, u32 type);

// The first site from `start` on that is not removed, is offered to `type` and
// holds no structure ("ChercheCaseBatiment"); 0xFFFF when none.
Result<u32> next_free(MemoriaJogo& memory, u32 start, u32 type);

// The central cell of the free candidate site for `type` whose footprint is
// buildable and whose top-left cell lies nearest to the point (a tie goes to
// the later site); -1 when none.
Result<u32> search(MemoriaJogo& memory, u32 type, Point mode, u32 point);
// `search` from a cell.
Result<u32> find(MemoriaJogo& memory, u32 type, u32 cell);

// The register form: the type is the u32 at eax, the point the u32 at eax + 4
// (read as an address); on success eax holds the answer and esp grows by 4.
Result<state::Registers> search_registers(MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::free_site
