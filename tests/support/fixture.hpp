// The fixture kit: small synthetic images and legacy files built in code, so
// that no test needs the player's CD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/error.hpp"

namespace ov_test {

using ov_core::Bytes;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

// The error a call into a routine not built yet ends in: the routine's name
// and its legacy address.
inline ov_core::EngineError unported(std::string_view routine, u32 address) {
  return ov_core::EngineError::unported_callee(routine, address);
}

// A region of `size` bytes all set to `fill`.
Bytes filled(std::size_t size, u8 fill = 0);

// An image with the given (base, size) regions, zero-filled; aborts the test
// binary on a declaration error (fixtures are known to be valid).
ov_core::memory::MemoriaJogo image_with(std::initializer_list<std::pair<u32, std::size_t>> regions);

// Cuts the region holding `address` in two there, the same bytes on either
// side: code that reads a record or a map in one view must then take its
// field-by-field path. Aborts when no region holds the address or it is the
// region's first byte.
void split_region(ov_core::memory::MemoriaJogo& image, u32 address);
// Joins back the two regions a split_region(image, address) made.
void join_regions(ov_core::memory::MemoriaJogo& image, u32 address);

}  // namespace ov_test

namespace ov_test {

// Where player_image() puts the host parts of the per-player input data.
inline constexpr u32 kFixtureOrderSlots = 0x03000000;  // five 10-byte order slots, 16 bytes apart
inline constexpr u32 kFixtureUnits = 0x03100000;       // unit record 0
inline constexpr u32 kFixturePlayers = 4;              // players with a selection list

// An image holding the per-player input data: the order slot table pointing at
// five zeroed order slots, the selection lists and selected-structure words
// (all 0xFFFF) of players 0 to 3, the frame counter, the mouse words, and a unit table of
// `units` zeroed records.
ov_core::memory::MemoriaJogo player_image(std::size_t units = 16);

// Sets a player's selection list to the given unit indices.
void set_selection(ov_core::memory::MemoriaJogo& image, u32 player, std::initializer_list<u16> units);

// Sets the owner (+0), type (+1) and state (+2) bytes of a unit record.
void set_unit(ov_core::memory::MemoriaJogo& image, u16 unit, u8 owner, u8 type, u8 state);

}  // namespace ov_test
