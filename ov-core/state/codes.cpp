/*
 * Turns unit states, unit types, structure types and order tags into short texts for messages and
 * reports. Each code_name overload holds its own constant table of code and text pairs and hands
 * it, with the code asked for, to one shared linear search. The overload is chosen by the enum
 * type of the argument, so a raw number has to be cast to its enum first. Nothing is modified
 * after the tables are built at compile time, and calls may come in any order.
 */
#include "state/codes.hpp"

#include <array>
#include <utility>

namespace ov_core {

namespace {

// E is deduced from both the table and the code, so a code of one enum cannot be looked up in the
// table of another. The view returned points at a string literal, which lives as long as the
// program: the caller neither frees nor copies it.
template <class E, std::size_t N>
std::string_view lookup(const std::array<std::pair<E, std::string_view>, N>& names, E code) {
  // Compares values instead of indexing, because a code need not equal its row number:
  // BalloonFlying is 30 but sits in row 25.
  for (const auto& [value, text] : names) {
    if (value == code) return text;
  }
  // Reached by a record value that no enumerator names, such as unit state 27, so a caller can
  // pass any cast byte without a check beforehand.
  return "unnamed";
}

}  // namespace

std::string_view code_name(UnitState state) {
  using S = UnitState;
  // 26 rows: states 0 to 24 and then 30. A state added to the enum without a row here still
  // compiles and reads as "unnamed".
  static constexpr std::array<std::pair<S, std::string_view>, 26> kNames = {{
      {S::Free, "Free"},
      {S::Attacking, "Attacking"},
      {S::Moving, "Moving"},
      {S::Turning, "Turning"},
      {S::Dying, "Dying"},
      {S::Working, "Working"},
      {S::GoingIdle, "GoingIdle"},
      {S::Idle, "Idle"},
      {S::State8, "State8"},
      {S::State9, "State9"},
      {S::State10, "State10"},
      {S::Building, "Building"},
      {S::State12, "State12"},
      {S::GoingInside, "GoingInside"},
      {S::OffMap, "OffMap"},
      {S::Repairing, "Repairing"},
      {S::PickingUp, "PickingUp"},
      {S::Dropping, "Dropping"},
      {S::Delivering, "Delivering"},
      {S::Hungry, "Hungry"},
      {S::Unloading, "Unloading"},
      {S::EnteringByDoor, "EnteringByDoor"},
      {S::LayingTraps, "LayingTraps"},
      {S::Spying, "Spying"},
      {S::Casting, "Casting"},
      {S::BalloonFlying, "BalloonFlying"},
  }};
  return lookup(kNames, state);
}

std::string_view code_name(UnitType type) {
  using T = UnitType;
  // One row for each type 0 to 25. The empty-slot byte kNoUnitType (0xFF) matches none of them and
  // gives "unnamed".
  static constexpr std::array<std::pair<T, std::string_view>, 26> kNames = {{
      {T::Type0, "Type0"},         {T::Type1, "Type1"},         {T::Type2, "Type2"},
      {T::Type3, "Type3"},         {T::Caster, "Caster"},       {T::FieldWorker, "FieldWorker"},
      {T::Gatherer, "Gatherer"},   {T::Builder, "Builder"},     {T::Spy, "Spy"},
      {T::Colonist, "Colonist"},   {T::Envoy, "Envoy"},         {T::Vehicle11, "Vehicle11"},
      {T::Carrier, "Carrier"},     {T::Harvester, "Harvester"}, {T::Trapper, "Trapper"},
      {T::Vehicle15, "Vehicle15"}, {T::Airship, "Airship"},     {T::Balloon, "Balloon"},
      {T::Type18, "Type18"},       {T::Type19, "Type19"},       {T::Monster20, "Monster20"},
      {T::Monster21, "Monster21"}, {T::Monster22, "Monster22"}, {T::Monster23, "Monster23"},
      {T::Monster24, "Monster24"}, {T::Type25, "Type25"},
  }};
  return lookup(kNames, type);
}

std::string_view code_name(StructureType type) {
  using T = StructureType;
  // The array size is written out, so a new row needs the 22 raised too, or the initialiser no
  // longer compiles.
  static constexpr std::array<std::pair<T, std::string_view>, 22> kNames = {{
      {T::Type0, "Type0"},
      {T::Type1, "Type1"},
      {T::Sanctuary, "Sanctuary"},
      {T::Cave, "Cave"},
      {T::Depot, "Depot"},
      {T::Workshop, "Workshop"},
      {T::School, "School"},
      {T::Laboratory, "Laboratory"},
      {T::Hangar, "Hangar"},
      {T::Wall, "Wall"},
      {T::Turret10, "Turret10"},
      {T::Turret11, "Turret11"},
      {T::Gate, "Gate"},
      {T::Type13, "Type13"},
      {T::Garage, "Garage"},
      {T::Type15, "Type15"},
      {T::TradingPost, "TradingPost"},
      {T::Crystal, "Crystal"},
      {T::AirshipPort, "AirshipPort"},
      {T::Hospital, "Hospital"},
      {T::Temple, "Temple"},
      {T::Barracks, "Barracks"},
  }};
  return lookup(kNames, type);
}

std::string_view code_name(OrderTag tag) {
  using T = OrderTag;
  // Tags 0 to 40 make 41 rows; tag 0 gives "None", which stays distinct from the "unnamed" of a
  // tag such as 41.
  static constexpr std::array<std::pair<T, std::string_view>, 41> kNames = {{
      {T::None, "None"},
      {T::SelectBox, "SelectBox"},
      {T::SelectStructure, "SelectStructure"},
      {T::Deselect, "Deselect"},
      {T::Build, "Build"},
      {T::Move, "Move"},
      {T::Mine, "Mine"},
      {T::Harvest, "Harvest"},
      {T::Transport, "Transport"},
      {T::Unload, "Unload"},
      {T::Sell, "Sell"},
      {T::StoreGroup, "StoreGroup"},
      {T::RecallGroup, "RecallGroup"},
      {T::Menu, "Menu"},
      {T::Attack, "Attack"},
      {T::Upgrade, "Upgrade"},
      {T::Enter, "Enter"},
      {T::Recruit, "Recruit"},
      {T::PickUp, "PickUp"},
      {T::CaveUnload, "CaveUnload"},
      {T::Repair, "Repair"},
      {T::Heal, "Heal"},
      {T::Cast, "Cast"},
      {T::Exchange, "Exchange"},
      {T::CancelDeal, "CancelDeal"},
      {T::HandOver, "HandOver"},
      {T::PlaceItem, "PlaceItem"},
      {T::TakeBackOffer, "TakeBackOffer"},
      {T::TakeBackDemand, "TakeBackDemand"},
      {T::Ally, "Ally"},
      {T::MarketNothing, "MarketNothing"},
      {T::TableSide, "TableSide"},
      {T::LayTrap, "LayTrap"},
      {T::ReleaseColonist, "ReleaseColonist"},
      {T::Steal, "Steal"},
      {T::Learn, "Learn"},
      {T::AddUnit, "AddUnit"},
      {T::Rest, "Rest"},
      {T::AllianceAnswer, "AllianceAnswer"},
      {T::Nova, "Nova"},
      {T::Queue, "Queue"},
  }};
  return lookup(kNames, tag);
}

}  // namespace ov_core
