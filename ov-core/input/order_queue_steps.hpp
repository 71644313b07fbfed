// What the order queue does in play: a player queues destinations for the
// selected units, the frame tick starts the next one of every idle queued
// unit, and orders that give the units something else to do drop what they
// had queued. All of it acts on the queue and rules word the image carries,
// and does nothing while the order-queue rule (bit 1 of the rules word) is off.
#pragma once

#include <array>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::order_queue {

inline constexpr u32 kRuleBit = 0x2;  // rules word: the order queue is on

// Whether the image's rules word enables the order queue.
bool enabled(const memory::MemoriaJogo& image) noexcept;

// The queued unit indices, ascending.
std::vector<u16> queued_units(const memory::MemoriaJogo& image);

// The queue-a-destination order (slot tag 40) of `player` for `cell`: every
// living selected unit of the player gets the cell appended to its queue; an
// idle unit with nothing queued walks there at once. The first answering unit
// of the selection acknowledges for the local player.
Status order(memory::MemoriaJogo& image, u32 player, u32 cell);

// Once per game tick: drops the entries of units that died, left the map or
// changed owner, and starts the next destination of every idle queued unit.
Status tick(memory::MemoriaJogo& image);

// Starts one destination: a move order towards the cell, and the frame counter
// into the unit record's order time.
Status start(memory::MemoriaJogo& image, u32 unit, u32 cell);

// Called for every order slot before the order runs: orders that replace what
// the selected units do (or, for an unload, what one unit does) drop their
// queued destinations. `record` is the slot's tag and four words.
Status replaced(memory::MemoriaJogo& image, u32 player, u32 tag, const std::array<u32, 5>& record);

}  // namespace ov_core::order_queue
