// The market where two players trade units and resources: the trade state of
// each player in the memory image, the valuation of a deal and the two period
// counters that decide a negotiation and give up a delivery that never comes.
#pragma once

#include <array>
#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::market {

// Where the routines live, for their refusals.
constexpr u32 kCounterMarket = 0x466E1A;    // "CalculCompteurMarche"
constexpr u32 kCounterProposal = 0x466EE1;  // "CalculCompteurProposition"

constexpr u32 kKinds = 26;
constexpr u32 kResources = 3;
constexpr u8 kNoPartner = 255;
constexpr u32 kMarketSteps = 17;    // market periods until a negotiation is decided
constexpr u32 kProposalSteps = 33;  // proposal periods until a delivery is given up
constexpr u32 kTradeMessage = 33;   // message box kind of the market messages
constexpr u32 kRefused = 601;
constexpr u32 kAccepted = 602;
constexpr u32 kGivenUp = 604;
constexpr u32 kGiveUpEvent = 11;  // sympathy event of a deal given up

// --- Shared reads ---------------------------------------------------------------------

// 1 human, 2 computer ("PlayerGetType"); players above 3 are computers.
Result<u8> player_type(memory::MemoriaJogo& mem, u32 p);
// The tradable stock of resource r; 0xFFFF without reading for r above 2.
Result<u16> resource(const memory::MemoriaJogo& mem, u32 p, u32 r);
// The sympathy of p towards q.
Result<i16> sympathy(const memory::MemoriaJogo& mem, u32 p, u32 q);
// A computer player's reserve levels of resources 1, 2 and 0.
Result<std::array<i32, 3>> alert(const memory::MemoriaJogo& mem, u32 p);
// p's first hangar, 0xFFFF when the list is empty.
Result<u16> first_hangar(const memory::MemoriaJogo& mem, u32 p);
// The kinds 0 to 15 and 25 that p lists for sale.
Result<u32> count_on_sale(const memory::MemoriaJogo& mem, u32 p);

// Ends the trade of p and q: both back to state 0 with their counters cleared.
Status reset(memory::MemoriaJogo& mem, u32 p, u32 q);

// --- Valuation and period counters -------------------------------------------------------

// Values p's deal: stores p's acceptance and the balance.
Status evaluate(memory::MemoriaJogo& mem, u32 p);
// "CalculCompteurMarche": counts the negotiation of a's trade and decides it.
Status counter_market(memory::MemoriaJogo& mem, u32 a);
// "CalculCompteurProposition": counts the delivery of a's accepted deal and gives it up.
Status counter_proposal(memory::MemoriaJogo& mem, u32 a);
// Frees what a computer player gathered in its hangars for a deal given up.
Status forget(memory::MemoriaJogo& mem, u32 p);

// --- Hangar and unit helpers ---------------------------------------------------------------

// Sets a live unit's state (units in state 0 or 4 are left alone) and drops a
// pending path request of that unit.
Status set_state(memory::MemoriaJogo& mem, u16 unit, u8 state);
// Takes entry i out of a bag: later entries move down; the value taken.
Result<u16> bag_retire_index(memory::MemoriaJogo& mem, u32 bag, u32 i);

// --- The market screen ---------------------------------------------------------------------

// The screen's tick at the start of every input pass of the local player.
Status display_tick(memory::MemoriaJogo& mem);

}  // namespace ov_core::market
