// The market where two players trade units and resources: the trade state of
// each player in the memory image, the valuation of a deal and the two period
// counters that decide a negotiation and give up a delivery that never comes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "state/codes.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::market {

// The index a hangar, bag or trade field holds for no unit or structure.
inline constexpr u16 kNoIndex = 0xFFFF;

// Where the routines live, for their refusals.
constexpr u32 kCounterMarket = 0x466E1A;    // "CalculCompteurMarche"
constexpr u32 kCounterProposal = 0x466EE1;  // "CalculCompteurProposition"
constexpr u32 kOrder = 0x45F27E;            // the market orders of "ProcessInputGame"

constexpr u32 kKinds = 26;
constexpr u32 kResources = 3;
constexpr u8 kNoPartner = 255;
constexpr u8 kHuman = 1;  // player types
constexpr u8 kComputer = 2;
constexpr u32 kMarketSteps = 17;    // market periods until a negotiation is decided
constexpr u32 kProposalSteps = 33;  // proposal periods until a delivery is given up
constexpr u32 kTradeMessage = 33;   // message box kind of the market messages
constexpr u32 kRefused = 601;
constexpr u32 kAccepted = 602;
constexpr u32 kGivenUp = 604;
constexpr u32 kGiveUpEvent = 11;  // sympathy event of a deal given up
constexpr u32 kItemTicks = 30;    // ticks the animated number of the item last placed lasts

// Where p's unit tables and resource rows lie.
constexpr u32 offer_table(u32 p) { return memory_map::kOfferTable + 2 * kKinds * p; }
constexpr u32 demand_table(u32 p) { return memory_map::kDemandTable + 2 * kKinds * p; }
constexpr u32 offer_goods(u32 p) { return memory_map::kOfferResources + 2 * kResources * p; }
constexpr u32 demand_goods(u32 p) { return memory_map::kDemandResources + 2 * kResources * p; }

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
// Appends (code, value) to a bag and answers its slot; a full bag (30 entries) refuses.
Result<u16> bag_take(memory::MemoriaJogo& mem, u32 bag, u8 code, u16 value);
// The bag listing the kinds p still lacks at a delivery.
u32 missing_bag(u32 p);

// --- Opening a trade and placing items -------------------------------------------------------

// A trader u enters trading post s of another player: opens the trade when
// both players are free and own a hangar (true).
Result<bool> lodge(memory::MemoriaJogo& mem, u16 s, u16 u);
// Clears and fills the tables of opener a and partner b, starts the trade and
// posts the opening message.
Status init_table(memory::MemoriaJogo& mem, u32 a, u32 b);
// Rebuilds p's unit list (the kinds 0 to 15 it knows) and goods words.
Status fill_table(memory::MemoriaJogo& mem, u32 p);
// A computer opener a asks b for kinds from the two kind lists and the resources it lacks.
Status compose_offer(memory::MemoriaJogo& mem, u32 a, u32 b);
// Places one item on p's current table side: mode 1 a unit of kind `item`
// (a table holds eight), mode 2 one unit of resource `item`.
Status dispose(memory::MemoriaJogo& mem, u32 p, u32 mode, u32 item);
// Starts the item info record behind the panel's animated number.
Status info(memory::MemoriaJogo& mem, u32 side, u32 mode, u32 item);

// p's hangars in list order, empty slots left out.
Result<std::vector<u16>> hangar_list(const memory::MemoriaJogo& mem, u32 p);
// The bag of hangar h; refused when h is no structure slot.
Result<u32> hangar_bag(u16 h);

// Empties p's hangars the way a delivery and a deal given up do: each hangar
// gets as many passes as it held entries; a pass looking at a first entry that
// is a unit (other than the first type-9 unit met, which stays) takes the
// bag's second entry out, when there is one, and hands it to `taken`, whose
// false ends the walk.
Status take_second_entries(memory::MemoriaJogo& mem, u32 p, const std::function<Result<bool>(u16)>& taken);

// --- Settlement ------------------------------------------------------------------------------

// One delivery attempt of an accepted deal for player a (the local player).
Status settle(memory::MemoriaJogo& mem, u32 a);
// Whether p's hangars hold n units of kind k (never for n = 0).
Result<bool> hangar_has(const memory::MemoriaJogo& mem, u32 p, u32 k, u32 n);
// Makes a unit of kind k for p lodged in hangar h; a vehicle comes with p's
// crew inside and belongs to nobody (200). A full unit table makes nothing.
Status create_for(memory::MemoriaJogo& mem, u16 h, u32 k, u32 p);
// Takes up to 8 units out of p's hangars into the transfer list at `list`.
Status empty_hangar(memory::MemoriaJogo& mem, u32 p, u32 list);
// Lodges the units of the transfer list at `list` in p's first hangar, now p's.
Status fill_hangar(memory::MemoriaJogo& mem, u32 p, u32 list);
// Whether p's stocks cover the three resource amounts at `amounts`.
Result<bool> can_pay(const memory::MemoriaJogo& mem, u32 amounts, u32 p);
// Pays a's resource words between a and b (a computer pays nothing).
Status empty_goods(memory::MemoriaJogo& mem, u32 a, u32 b);
// Adds x to p's two stock words of resource r (wrapping).
Status credit(memory::MemoriaJogo& mem, u32 p, u32 r, u16 x);
// Adds d to a's sympathy towards b, kept within -50 to 50; players above 3 have none.
Status new_sympathy(memory::MemoriaJogo& mem, u32 a, u32 b, i32 d);

// --- Market orders ----------------------------------------------------------------------------

// Runs market order `tag` (23 to 31) of player a with the slot's first two
// words; other tags are refused.
Status order(memory::MemoriaJogo& mem, u32 a, OrderTag tag, u32 word1, u32 word2);
// p's first hangar holding fewer foreign units than half the hangar capacity; 0xFFFF none.
Result<u16> free_hangar(const memory::MemoriaJogo& mem, u32 p);
struct Troop {
  u16 unit = 0;
  u16 hangar = 0;
};
// The first unit of type k in p's hangars.
Result<std::optional<Troop>> find_troop(const memory::MemoriaJogo& mem, u32 p, u32 k);
// Takes `unit` out of every hangar of h's owner.
Status retire_type(memory::MemoriaJogo& mem, u16 h, u16 unit);
// Delivers at once what u asks of a.
Status exchange_give(memory::MemoriaJogo& mem, u32 a, u32 u);

// --- The market screen ---------------------------------------------------------------------

// A point on the screen: the pointer, or the market screen's top left corner.
struct ScreenPoint {
  i32 x = 0;
  i32 y = 0;
};
// Where the pointer is.
Result<ScreenPoint> mouse(const memory::MemoriaJogo& mem);
// Where the market screen's top left corner is.
Result<ScreenPoint> screen_origin(const memory::MemoriaJogo& mem);
// Whether `at` lies strictly inside the w x h box at (left, top).
bool inside(const ScreenPoint& at, i32 left, i32 top, i32 w, i32 h);
// Whether `at` lies strictly inside the 56 x 48 slot `slot` of a list at y0
// below the screen's top, the slots `step` pixels apart.
bool in_slot(const ScreenPoint& at, const ScreenPoint& screen, u32 step, u32 slot, u32 y0);

// Whether p's unit list has more than three kinds to scroll; a player
// without trade tables has no list.
Result<bool> scrolls(const memory::MemoriaJogo& mem, u32 p);
// The screen's tick at the start of every input pass of the local player.
Status display_tick(memory::MemoriaJogo& mem);
// One step of the animated number of the opener e's items on table side `side`.
Status number_tick(memory::MemoriaJogo& mem, u32 e, u8 side);
// The pointer in the screen's mouse zone: a right-button drag moves the
// screen, then the screen logic runs for the local player a.
Status input_zone(memory::MemoriaJogo& mem, u32 a);
// "CalculMarche": starts a waiting trade, picks the table side by the
// pointer's height and handles the lists, the rows and the ten buttons.
Status calcul_marche(memory::MemoriaJogo& mem, u32 a);
// "MarcheSetPos": the screen where a drag puts it, then recentred.
Status set_pos(memory::MemoriaJogo& mem, u32 x, u32 y);
// Keeps the screen inside the view and the view inside the map.
Status recenter(memory::MemoriaJogo& mem);
// The goods list at y0 of a (lower: its partner's): places the resource clicked.
Status pick_goods(memory::MemoriaJogo& mem, u32 a, u32 y0, bool lower);
// The unit list at y0 of a (lower: its partner's): places the kind clicked.
Status pick_units(memory::MemoriaJogo& mem, u32 a, u32 y0, bool lower);
// A click on a table row at y1 takes the item under the pointer back with `tag`.
Status scroll_click(memory::MemoriaJogo& mem, u32 a, u32 tag, u32 x0, u32 y1, u32 code);
// Whether g may add the item (mode 1 a kind, 2 a resource) to its current
// side: more of an item already there, or a seventh different item refused.
Result<bool> can_stock(const memory::MemoriaJogo& mem, u32 g, u32 item, u32 mode);
// "InitGameZone", "MouseSetZone" and the ten button zones cleared.
Status init_zone(memory::MemoriaJogo& mem);
Status set_zone(memory::MemoriaJogo& mem, u32 zone, u32 x1, u32 y1, u32 x2, u32 y2);
Status clear_zones(memory::MemoriaJogo& mem);

}  // namespace ov_core::market
