// The legacy codes the records hold, as enums that keep the legacy numbers: a unit's state (what it does
// this frame), a unit's type, a structure's type and the tag of an order in a player's order slot. A record
// may hold a value no enum names; the step tables and the switches over the codes decide what it does.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace ov_core {

// A unit's state (unit record +2): the index into the legacy unit state table,
// which selects what the unit does each frame. States past 24 have no entry
// in the table and do nothing there.
enum class UnitState : std::uint8_t {
  Free = 0,             // an empty slot
  Attacking = 1,        // attacking a unit or a cell
  Moving = 2,           // walking to its destination under a move order
  Turning = 3,          // turning toward its wanted direction before it idles
  Dying = 4,            // the death animation, then the body, then the slot is freed
  Working = 5,          // harvesting, mining or gathering
  GoingIdle = 6,        // about to idle: lets go of the path finder and idles
  Idle = 7,             // standing idle
  State8 = 8,           // no handler of its own
  State9 = 9,           // no handler of its own
  State10 = 10,         // no handler of its own
  Building = 11,        // a builder going to its site or building there
  State12 = 12,         // no handler of its own
  GoingInside = 13,     // going to enter a structure or to board a carrier
  OffMap = 14,          // lodged in a structure or a carrier: on no cell of the map
  Repairing = 15,       // repairing a structure or tending a unit
  PickingUp = 16,       // picking sacks up from a cell
  Dropping = 17,        // putting a whole load down on a cell
  Delivering = 18,      // carrying goods to a structure
  Hungry = 19,          // going to eat or rest, or eating
  Unloading = 20,       // unloading at a cave or a depot
  EnteringByDoor = 21,  // going into a structure through its door (a hangar)
  LayingTraps = 22,     // a trapper going to its trap cell or laying the trap
  Spying = 23,          // a spy beside the structure it steals from
  Casting = 24,         // attacking with a spell
  BalloonFlying = 30,   // a balloon in flight
};

// The unit types (unit record +1), 0 to 25. Types whose part in the game the
// engine does not show keep their number as their name.
enum class UnitType : std::uint8_t {
  Type0 = 0,        // fights on foot
  Type1 = 1,        // fights on foot
  Type2 = 2,        // fights on foot, hand to hand
  Type3 = 3,        // a machine on a 2 × 2 footprint
  Caster = 4,       // casts spells from its mana
  FieldWorker = 5,  // harvests fields and carries the food
  Gatherer = 6,     // picks resource 0 up from the ground; tends wounded units
  Builder = 7,      // builds and repairs structures; mines
  Type8 = 8,        // fights on foot
  Colonist = 9,     // lives in caves and staffs structures
  Envoy = 10,       // opens trade and carries alliance proposals
  Vehicle11 = 11,   // a vehicle from a workshop
  Carrier = 12,     // a vehicle with a turret that carries troops
  Harvester = 13,   // a vehicle that harvests fields
  Trapper = 14,     // a vehicle that lays traps
  Vehicle15 = 15,   // a vehicle with a turret
  Airship = 16,     // flies and drops bombs; made at an airship port
  Balloon = 17,     // drifts over the map
  Type18 = 18,
  Type19 = 19,
  Monster20 = 20,  // types 20 to 24 belong to the monsters when a stage is loaded
  Monster21 = 21,
  Monster22 = 22,
  Monster23 = 23,
  Monster24 = 24,
  Type25 = 25,  // a machine on a 2 × 2 footprint
};

// The structure types (structure record +8), 0 to 21; the 22-entry type tables
// are indexed by them.
enum class StructureType : std::uint8_t {
  Type0 = 0,
  Type1 = 1,       // trains unit types 0, 1, 2 and 8
  Sanctuary = 2,   // where colonists and troops grow; receives alliance proposals
  Cave = 3,        // houses colonists, who eat there; stores resources
  Depot = 4,       // counts deliveries
  Workshop = 5,    // makes the vehicles 11, 12 and 15
  School = 6,      // colonists lodged there learn spells
  Laboratory = 7,  // colonists working there research
  Hangar = 8,      // stocks units through its door
  Wall = 9,
  Turret10 = 10,
  Turret11 = 11,
  Gate = 12,    // built on a wall
  Type13 = 13,  // makes unit types 3 and 25
  Garage = 14,  // mends vehicles and refills bombs
  Type15 = 15,  // produces with its staff; upgrades to a type-20 structure
  TradingPost = 16,
  Crystal = 17,  // casters near it regain mana
  AirshipPort = 18,
  Hospital = 19,
  Temple = 20,    // grows in paid steps; fires the nova
  Barracks = 21,  // where troops grow
};

// The tag of an order in a player's order slot (u16 tag, four u16 words): the
// index into the legacy order handler table, 0 to 40.
enum class OrderTag : std::uint8_t {
  None = 0,
  SelectBox = 1,  // select the units in a box
  SelectStructure = 2,
  Deselect = 3,
  Build = 4,
  Move = 5,
  Mine = 6,
  Harvest = 7,
  Transport = 8,
  Unload = 9,  // put troops or a resource down
  Sell = 10,
  StoreGroup = 11,  // keep the selection as a group
  RecallGroup = 12,
  Menu = 13,  // the in-game menu
  Attack = 14,
  Upgrade = 15,
  Enter = 16,  // board a unit or enter a structure
  Recruit = 17,
  PickUp = 18,
  CaveUnload = 19,
  Repair = 20,
  Heal = 21,  // send the wounded into a structure
  Cast = 22,
  Exchange = 23,  // the market's orders, 23 to 31
  CancelDeal = 24,
  HandOver = 25,
  PlaceItem = 26,
  TakeBackOffer = 27,
  TakeBackDemand = 28,
  Ally = 29,
  MarketNothing = 30,
  TableSide = 31,
  LayTrap = 32,
  ReleaseColonist = 33,
  Steal = 34,  // send a spy
  Learn = 35,
  AddUnit = 36,  // add a unit to the selection
  Rest = 37,
  AllianceAnswer = 38,
  Nova = 39,
  Queue = 40,  // a queued order of the order queue
};

// The legacy number of a code.
template <class E>
requires std::is_enum_v<E>
constexpr std::uint8_t to_u8(E code) { return static_cast<std::uint8_t>(code); }

// The name of a code for messages and reports ("Moving", "Cave" ...); a value
// without a name gives "unnamed".
std::string_view code_name(UnitState state);
std::string_view code_name(UnitType type);
std::string_view code_name(StructureType type);
std::string_view code_name(OrderTag tag);

}  // namespace ov_core
