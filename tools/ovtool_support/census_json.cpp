/*
 * Turns a census into one JSON object: the world's totals at the top and an array with one object
 * per player. by_number writes the count maps and or_null the values a player may lack. The frame,
 * the digest and the highest projectile count come from the caller, as the census does not supply
 * them here.
 */
#include "census_json.hpp"

#include <map>
#include <optional>

namespace ovtool {
namespace {

template <class Key>
nlohmann::json by_number(const std::map<Key, ov_core::u32>& by) {
  // Starts as an object so that an empty map prints {} and not null. The keys become text and sort
  // as text, so "10" comes before "2".
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, n] : by) out[std::to_string(key)] = n;
  return out;
}

// A value the census may not have: null without it.
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  // Tests whether a value is there, not what it is: a stored 0 prints as 0. Both arms are made
  // json because the two sides of ?: need a common type.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json census_json(const ov_core::census::Census& census, ov_core::u32 frame, const std::string& digest,
                           ov_core::u32 projectiles_most) {
  // Made an array from the start, so a census without players prints [].
  nlohmann::json players = nlohmann::json::array();
  for (const auto& p : census.players) {
    // nlohmann::json makes an object of a braced list only when each entry is a pair that starts
    // with a string; one entry of another shape would turn the whole player into an array. The
    // players keep the census's order, and no field holds a player's number.
    players.push_back({{"units", p.units},
                       {"units_by_type", by_number(p.units_by_type)},
                       {"units_by_state", by_number(p.units_by_state)},
                       {"units_by_cell", by_number(p.units_by_cell)},
                       {"units_by_food", by_number(p.units_by_food)},
                       {"structures", p.structures},
                       {"structures_by_type", by_number(p.structures_by_type)},
                       {"lodged", p.lodged},
                       {"hangar_units_by_type", by_number(p.hangar_units_by_type)},
                       {"traps", p.traps},
                       {"stock", or_null(p.stock)},
                       {"stock_reserve", or_null(p.stock_reserve)},
                       {"eliminated", or_null(p.eliminated)},
                       {"research", or_null(p.research)},
                       {"spells", or_null(p.spells)},
                       {"ai_tasks", or_null(p.ai_tasks)},
                       {"ai_groups", or_null(p.ai_groups)},
                       {"ai_built", or_null(p.ai_built)},
                       {"sympathy", or_null(p.sympathy)},
                       {"trade_state", or_null(p.trade_state)},
                       {"trade_partner", or_null(p.trade_partner)},
                       {"trade_offer", by_number(p.trade_offer)},
                       {"trade_offer_goods", or_null(p.trade_offer_goods)},
                       {"trade_demand", by_number(p.trade_demand)},
                       {"trade_demand_goods", or_null(p.trade_demand_goods)},
                       {"trade_submitted", or_null(p.trade_submitted)},
                       {"trade_acceptance", or_null(p.trade_acceptance)}});
  }
  // The order written here does not show in the output, as nlohmann::json sorts an object's keys.
  return {{"frame", frame},
          {"digest", digest},
          {"projectiles", census.projectiles},
          {"projectiles_by_kind", by_number(census.projectiles_by_kind)},
          {"projectiles_most", projectiles_most},
          {"sacks", census.sacks},
          {"structures_by_status", by_number(census.structures_by_status)},
          {"players", players},
          {"messages", census.messages}};
}

}  // namespace ovtool
