// The panel's icon strip under the pointer: the hovered icon's name and costs
// go to the information line, the arrows scroll the icon list, and a click on
// an icon orders an upgrade, a recruit or the learning of a spell, or arms the
// placement, trap, spy or casting mode that the map then serves.
#include <initializer_list>
#include <optional>

#include "input/input_sites.hpp"
#include "input/player_input.hpp"
#include "input/player_input_internal.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "spells/spell_orders.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::player_input {

using namespace detail;

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

// Texts: the spy icons' names follow text 40, the trap icon's is 97.
constexpr u32 kSpyTextBase = 40;
constexpr u32 kTrapText = 97;

// Legacy places of the texts, orders and calls.
namespace site {
constexpr u32 kSpyText = 0x42BE16;
constexpr u32 kOrder = 0x42BF88;
constexpr u32 kTrapText = 0x42C218;
}  // namespace site

// The icon list of the player's selection: the selected structure's, else
// the single selected unit's; 0 when there is none.
Result<u32> selection_list(MemoriaJogo& image, u32 p) {
  OV_ASSIGN(const u16 s, player::selected_structure(image, p));
  if (s != kNone) return structure_icon_list(image, p, s);
  OV_ASSIGN(const u16 n, player::count(image, p));
  if (n != 1) return u32{0};
  OV_ASSIGN(const u16 f, player::first(image, p));
  return bag(image, f);
}

// The four cost words of the information line, in the order given.
struct CostWord {
  u32 address;
  u16 value;
};
Status show_costs(MemoriaJogo& image, std::initializer_list<CostWord> words) {
  for (const CostWord& w : words) OV_TRY(image.set_u16(w.address, w.value));
  return {};
}

// What the hovered icon at list entry i shows and, on a click, does.
Status hovered(Input& record, MemoriaJogo& image, u32 p, u32 list, u32 i, bool click) {
  // The scroll keeps four entries inside the list; a first entry beyond it
  // would read the next list.
  if (i >= kIconEntries) return unported("InputGame panel icon past the icon list", input_sites::kZoneDispatch);
  OV_ASSIGN(const u8 code, image.get(list, bag::kCodes, i));
  OV_ASSIGN(const u16 value, image.get(list, bag::kValues, i));
  const u8 v = static_cast<u8>(value & 0xFF);
  const u8 p8 = static_cast<u8>(p);
  switch (code) {
    case 2: {  // a spy action
      OV_ASSIGN(record.text, player::text(image, kSpyTextBase + v, site::kSpyText));
      record.delay = 0;
      OV_TRY(show_costs(image, {{mm::kWork1, 0}, {mm::kWork2, 0}, {mm::kWork0, 0}, {mm::kWork3, 0}}));
      if (!click) return {};
      OV_TRY(image.set_u8(mm::kSpyAction, v));
      return set_mode(image, kModeSpy);
    }
    case 3: {  // a structure to build, or the upgrade
      OV_ASSIGN(const Costs c, cost(image, v));
      record.text = mm::kStructureTypes + structure_type::kSize * v + structure_type::kName;
      record.delay = 0;
      OV_TRY(
          show_costs(image, {{mm::kWork0, c.first}, {mm::kWork1, c.second}, {mm::kWork2, c.third}, {mm::kWork3, 0}}));
      if (!click) return {};
      // The third cost is shown but not asked for.
      OV_ASSIGN(const bool affordable, core_routines::has_resources(image, p8, c.first, c.second, 0));
      if (!affordable) return {};
      if (v == to_u8(StructureType::Temple)) {  // the upgrade of a type-15 structure
        OV_TRY(player::order(image, p, OrderTag::Upgrade, {0, 0, 0, 0}, site::kOrder));
        return {};
      }
      OV_TRY(set_mode(image, kModePlacement));
      return image.set_u8(mm::kArmedValue, v);
    }
    case 4: {  // a spell: the school's page when a structure is selected, else the caster's
      // A cast costs mana only: the caster's page shows no resource costs.
      OV_ASSIGN(const spell_orders::ButtonText button, spell_orders::input_panel(image, p8, v, std::nullopt));
      record.text = button.text;
      record.value = button.word;
      record.delay = button.byte;
      return {};
    }
    case 6: {  // a unit to recruit
      OV_ASSIGN(const Costs c, unit_cost(image, v));
      record.text = mm::unit_type_record(v) + unit_type::kName;
      record.delay = 0;
      OV_TRY(
          show_costs(image, {{mm::kWork0, c.first}, {mm::kWork1, c.third}, {mm::kWork2, c.second}, {mm::kWork3, 0}}));
      if (!click) return {};
      OV_ASSIGN(const bool affordable, core_routines::has_resources(image, p8, c.first, c.third, c.second));
      if (!affordable) return {};
      OV_TRY(player::order(image, p, OrderTag::Recruit, {v, 0, 0, 0}, site::kOrder));
      return {};
    }
    case 7: {  // traps to lay
      OV_ASSIGN(record.text, player::text(image, kTrapText, site::kTrapText));
      record.delay = 0;
      if (!click) return {};
      OV_TRY(image.set_u8(mm::kArmedValue, v));
      return set_mode(image, kModeTraps);
    }
    default:
      return {};
  }
}

}  // namespace

Status panel(Input& record, MemoriaJogo& image, u32 player) {
  const u32 p = player & 0xFF;
  OV_ASSIGN(const u16 x, image.u16(mm::kMouseX));
  OV_ASSIGN(const u16 y, image.u16(mm::kMouseY));
  OV_ASSIGN(const u16 slot, icon_zone(image, x, y));
  OV_ASSIGN(const u32 list, selection_list(image, p));
  if (list == 0) return {};
  OV_ASSIGN(const bool click, Input::clicked(image));
  if (slot == kLeftArrow || slot == kRightArrow) {
    OV_TRY(image.set_u8(mm::kEventPending, 1));
    if (click) OV_TRY(icon_scroll(image, list, slot == kLeftArrow ? -1 : 1));
  } else if (slot != kNone) {
    OV_ASSIGN(const u16 first, image.get(list, bag::kFirstShown));
    OV_TRY(hovered(record, image, p, list, u32{first} + slot, click));
  }
  // The pressed slot is drawn pressed.
  OV_ASSIGN(const u8 held, image.u8(mm::kLeftDown));
  if (held == 0) return {};
  OV_TRY(image.set_u16(mm::kPressedSlot, slot));
  return image.set_u8(mm::kEventPending, 1);
}

}  // namespace ov_core::player_input
