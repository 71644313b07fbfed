// The legacy codes the records hold, as enums that keep the legacy numbers: a unit's state (what it does
// this frame), a unit's type, a structure's type, the tag of an order in a player's order slot, a
// projectile's kind and the steps of a worker's work. A record
// may hold a value no enum names; the step tables and the switches over the codes decide what it does.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "state/codes.hpp"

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
  Type3 = 3,        // rides along as crew; on a 2 × 2 footprint
  Caster = 4,       // casts spells from its mana
  FieldWorker = 5,  // harvests fields and carries the food
  Gatherer = 6,     // picks resource 0 up from the ground; tends wounded units
  Builder = 7,      // builds and repairs structures; mines
  Spy = 8,          // fights on foot; spies on and steals from structures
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
  Type25 = 25,  // rides along as crew; on a 2 × 2 footprint
};

// How many unit types the type tables hold (26 rows, types 0 to 25).
inline constexpr std::uint32_t kUnitTypeCount = 26;

// A unit type byte that names no type (an empty slot of a list of types).
inline constexpr std::uint8_t kNoUnitType = 0xFF;

// The type of a unit record's type byte.
constexpr UnitType as_unit_type(std::uint8_t code) { return static_cast<UnitType>(code); }

// --- The unit type ranges the legacy routines test ----------------------------------------
// Four ranges, each named once; where the legacy routines name them otherwise
// (the order routines' "machines", the bag routines' "vehicles") the range is
// what counts.

// Types 11 to 17, the machines: the vehicles of the workshop (11, 12, 15),
// the harvester, the trapper, the airship and the balloon. The selection and
// order routines test them ("SetDeplaceEnginSelect" and the box selection give
// them no voice, "EnginSelectEstEngin", the panel pages' machine filter); the
// fatigue step ("CalculFatigue") and the hospital leave them out; entering a
// structure tells them apart from the troops.
constexpr bool is_machine(UnitType t) { return t >= UnitType::Vehicle11 && t <= UnitType::Balloon; }

// Types 3, 11 to 17 and 25, the non-troops: the machines and the two types
// that ride along as their crew. A structure's bag test ("BatimentSelection",
// the troop test of a type-21 structure), the computer players' room count,
// the panel pages' troop filter, the tending of the wounded and the shares of
// a transport count the other types only.
constexpr bool is_non_troop(UnitType t) { return t == UnitType::Type3 || is_machine(t) || t == UnitType::Type25; }

// Types 3, 11 to 16 and 25, the large units: they cover the 2 × 2 block of
// cells whose bottom-right cell is their cell (the box selection, the passage
// and collision tests, the movement step, the cell search, the spells and the
// renderer).
constexpr bool is_large(UnitType t) {
  return t == UnitType::Type3 || (t >= UnitType::Vehicle11 && t <= UnitType::Airship) || t == UnitType::Type25;
}

// Types 3 and 11 to 17, type 3 beside the machines: they enter a hangar at
// its lower cell and sink deeper into it, and their loss weighs on sympathy
// as a machine's ("InfligeDegat", a spell's kill).
constexpr bool is_type3_or_machine(UnitType t) { return t == UnitType::Type3 || is_machine(t); }

// Types 12 and 15, the vehicles with a turret: they aim and fire with the
// turret's direction, not the body's.
constexpr bool has_turret(UnitType t) { return t == UnitType::Carrier || t == UnitType::Vehicle15; }

// The same tests on a type byte or word as a record holds it: a value past
// the types is in no range.
template <class T>
requires std::is_integral_v<T>
constexpr bool is_type_byte(T code) {
  if constexpr (std::is_signed_v<T>) {
    if (code < 0) return false;
  }
  if constexpr (sizeof(T) == 1) {
    return true;
  } else {
    return code <= T{0xFF};
  }
}
template <class T>
requires std::is_integral_v<T>
constexpr bool is_machine(T code) {
  return is_type_byte(code) && is_machine(as_unit_type(static_cast<std::uint8_t>(code)));
}
template <class T>
requires std::is_integral_v<T>
constexpr bool is_non_troop(T code) {
  return is_type_byte(code) && is_non_troop(as_unit_type(static_cast<std::uint8_t>(code)));
}
template <class T>
requires std::is_integral_v<T>
constexpr bool is_large(T code) {
  return is_type_byte(code) && is_large(as_unit_type(static_cast<std::uint8_t>(code)));
}
template <class T>
requires std::is_integral_v<T>
constexpr bool is_type3_or_machine(T code) {
  return is_type_byte(code) && is_type3_or_machine(as_unit_type(static_cast<std::uint8_t>(code)));
}
template <class T>
requires std::is_integral_v<T>
constexpr bool has_turret(T code) {
  return is_type_byte(code) && has_turret(as_unit_type(static_cast<std::uint8_t>(code)));
}

// The owners a unit or structure record holds (+0, +4) beside players 0 to
// 3: the monsters and nobody. The players' tables (stocks, alliances) have
// rows for players 0 to 3 only, some for the monsters too.
namespace owner {
inline constexpr std::uint8_t kMonsters = 4;
inline constexpr std::uint8_t kNobody = 200;
}  // namespace owner

// The object code (the class byte of memory_map::kClassMap) of a cell that
// holds a trap; the cell's byte of memory_map::kObjectMap then names the
// trap's owner.
inline constexpr std::uint8_t kTrapObject = 70;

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

// How many structure types the type tables hold (22 rows, types 0 to 21).
inline constexpr std::uint32_t kStructureTypeCount = 22;

// The type of a structure record's type byte.
constexpr StructureType as_structure_type(std::uint8_t code) { return static_cast<StructureType>(code); }

// The tag of an order in a player's order slot (u16 tag, four u16 words): the
// index into the legacy order handler table, 0 to 40.
enum class OrderTag : std::uint16_t {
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

// A projectile's kind (projectile record +0), 0 to 34: what flies or shows on
// the map and how it steps. Kinds whose part in the game the engine does not
// show keep their number as their name.
enum class ProjectileKind : std::uint8_t {
  None = 0,
  Kind1 = 1,  // flies and bursts into an explosion where it lands; kinds 2 to 5 trail it, each starting the next
  Kind2 = 2,
  Kind3 = 3,
  Kind4 = 4,
  Kind5 = 5,
  Explosion6 = 6,  // the three explosions, one drawn at random
  Explosion7 = 7,
  Explosion8 = 8,
  Kind9 = 9,  // flies and hits where it lands; kinds 10 to 13 trail it, each starting the next
  Kind10 = 10,
  Kind11 = 11,
  Kind12 = 12,
  Kind13 = 13,
  Hit14 = 14,    // shown on a unit that is hit
  Spark15 = 15,  // the two sparks: on a machine that is hit, a repair, a building site
  Spark16 = 16,
  Kind17 = 17,     // flies and hits where it lands
  Burning18 = 18,  // a machine's wreck burning, one of two drawn at random
  Burning19 = 19,
  Kind20 = 20,  // flies and hits the block of cells around where it lands
  Kind21 = 21,  // flies and hits where it lands
  Kind22 = 22,  // as kind 20
  Kind23 = 23,  // as kind 21
  Kind24 = 24,  // hits at its last frame
  Kind25 = 25,  // hits at its last frame and scorches the ground
  Blow26 = 26,  // a blow that hits at once
  Kind27 = 27,
  Spell28 = 28,  // the spell projectiles, which step by their own lifecycle
  Spell29 = 29,
  Nova = 30,
  Puff31 = 31,  // a unit vanishing or a monster appearing, one of two drawn at random
  Puff32 = 32,
  Burst33 = 33,        // bursts on or beside its target and hits there
  AirshipFall34 = 34,  // an airship falling
};

// The kind of a projectile record's kind byte.
constexpr ProjectileKind as_projectile_kind(std::uint8_t code) { return static_cast<ProjectileKind>(code); }

// The step of a worker's work (unit record +137): each work has steps of its
// own, in the order the worker goes through them.
// A miner's.
enum class MinerStep : std::uint8_t {
  ToMine = 0,       // walking to its mine and going in
  Digging = 1,      // in the mine, digging ore
  LeavingMine = 2,  // coming out loaded
  ToDepot = 3,      // walking to the depot
  Unloading = 4,
  BackToWork = 5,  // back to its mine, or idle
  Step12 = 12,     // one of the steps the work animation shows; no step of the miner's leads to it
};
// A field worker's (type 5).
enum class FieldWorkStep : std::uint8_t {
  ToField = 0,  // walking to its field
  Harvesting = 1,
  ToDepot = 2,  // walking to the depot
  Unloading = 3,
};
// A harvester's (type 13): it unloads through a structure's door.
enum class HarvesterStep : std::uint8_t {
  ToField = 0,  // walking to its field
  Harvesting = 1,
  ToDepot = 2,  // walking to the depot, or to the structure's door
  AtDoor = 3,   // turning to the door and opening it
  Unloading = 4,
};
// A gatherer's (type 6).
enum class GathererStep : std::uint8_t {
  ToSack = 1,  // walking to a sack on the ground, which it takes
  Step2 = 2,   // walking to its destination, where it idles with nothing to eat
};
// A worker's delivery of goods from their sacks or from a structure's stock.
enum class DeliveryStep : std::uint8_t {
  ToLoad = 0,  // walking to the sacks or to the structure holding the stock
  Loading = 1,
  Carrying = 2,  // walking to the drop cell or the depot
  Unloading = 3,
};
// A heavy transport's delivery: it docks at a structure's door.
enum class TransportStep : std::uint8_t {
  ToSacks = 0,
  Loading = 1,
  ToDock = 2,   // walking to the dock beside the structure's door
  Docking = 3,  // turning, then waiting for the door
  Unloading = 4,
};

// The step a work step byte holds, as the work's own steps name it.
template <class Step>
requires std::is_enum_v<Step>
constexpr Step as_step(std::uint8_t code) { return static_cast<Step>(code); }

// The state of a unit record's state byte; the tag of an order slot's tag word.
constexpr UnitState as_unit_state(std::uint8_t code) { return static_cast<UnitState>(code); }
constexpr OrderTag as_order_tag(std::uint16_t code) { return static_cast<OrderTag>(code); }

// The legacy number of a code.
template <class E>
requires std::is_enum_v<E>
constexpr std::uint8_t to_u8(E code) { return static_cast<std::uint8_t>(code); }
constexpr std::uint16_t to_u16(OrderTag tag) { return static_cast<std::uint16_t>(tag); }

// The name of a code for messages and reports ("Moving", "Cave" ...); a value
// without a name gives "unnamed".
std::string_view code_name(UnitState state);
std::string_view code_name(UnitType type);
std::string_view code_name(StructureType type);
std::string_view code_name(OrderTag tag);

}  // namespace ov_core
