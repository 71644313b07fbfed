/*
 * Turns panel clicks and map clicks into spell orders, and orders into unit and structure state.
 * `input_panel` stores the chosen spell and enters casting mode, `input_cast` then checks the
 * pointer's target and sends a Cast order, and `process` later hands that order to
 * `cast_by_selection` and `order_cast`, which put the caster in its spell attack state.
 * `spell_attack_state` drives the unit from there. Learning follows its own path, from
 * `school_panel`'s order to `start_learning`. Input code and order code meet only through game
 * memory and the order slots.
 */
#include "spells/spell_orders.hpp"

#include <vector>

#include "combat/unit_attack.hpp"
#include "input/player_input.hpp"
#include "input/selection_questions.hpp"
#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "spells/spell_queries.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/screen_records.hpp"
#include "state/spell_type_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/eating.hpp"
#include "units/spawn.hpp"
#include "units/spy.hpp"

namespace ov_core::spell_orders {

namespace {

namespace mm = memory_map;

constexpr u16 kNone = 0xFFFF;

// Order tags and where the input code gives them.
constexpr u32 kCastSite = 0x42998C;
constexpr u32 kLearnRefusedSite = 0x422DD2;

// Target kinds of a cast.
constexpr u8 kAtUnit = 1;
// The kind tells how to read the order's target word: a unit index for 1, a cell for 5.
constexpr u8 kAtCell = 5;

// Input modes.
constexpr u16 kModeNormal = 0;
constexpr u16 kModeCast = 5;
constexpr u16 kModeNova = 13;

// Cursor shapes: the spell's own from 7793, eight frames each, and the
// forbidden one.
constexpr u16 kSpellCursors = 7793;
// Spell 2's animation, for example, starts at 7793 + 16 = 7809.
constexpr u16 kForbidden = 7694;

// Learning and the nova.
constexpr u8 kStatusLearning = 4;
constexpr u8 kNovaReady = 3;
constexpr u16 kNovaArmed = 8;

// Action icons: sprite, enabled and a third word, six bytes each; a caster's
// spell icons from sprite 10730.
constexpr u32 kIcons = 10;
constexpr u16 kSpellIcons = 10730;

// The fields follow argument order, not resource order: first is resource 1, second resource 2 and
// third resource 0.
struct Costs {
  u16 first = 0;
  u16 second = 0;
  u16 third = 0;
};

Result<Costs> costs_of(const MemoriaJogo& m, u8 spell) {
  const u32 r = mm::kSpellTypes + spell_type::kSize * spell;
  Costs c;
  OV_ASSIGN(c.first, m.get(r, spell_type::kCostResource1));
  OV_ASSIGN(c.second, m.get(r, spell_type::kCostResource2));
  OV_ASSIGN(c.third, m.get(r, spell_type::kCostResource0));
  return c;
}

// Both flags must be set, so holding the button down without a release does not count.
Result<bool> clicked(const MemoriaJogo& m) {
  OV_ASSIGN(const u8 down, m.u8(mm::kLeftDown));
  OV_ASSIGN(const u8 released, m.u8(mm::kLeftReleased));
  return down != 0 && released != 0;
}

Status cursor(MemoriaJogo& m, u16 shape, u32 frame) {
  OV_TRY(m.set_u16(mm::kCursorShape, shape));
  return m.set_u32(mm::kCursorFrame, frame);
}

Status tooltip(MemoriaJogo& m, u16 a, u16 b, u16 c, u16 d) {
  OV_TRY(m.set_u16(mm::kWork0, a));
  OV_TRY(m.set_u16(mm::kWork1, b));
  OV_TRY(m.set_u16(mm::kWork2, c));
  return m.set_u16(mm::kWork3, d);
}

// Whether `spell` may be cast at the unit under the pointer (`hovered`, or
// 0xFFFF for none); spells 0 and 4 go to the cell and are always allowed.
Result<bool> allowed(MemoriaJogo& m, u8 spell, u16 hovered) {
  // The order of these tests matters: cell spells need no unit, and the rest must have one before
  // `record` is called with its index.
  if (spell == 0 || spell == 4) return true;
  if (hovered == kNone) return false;
  if (spell == 3) return true;
  OV_ASSIGN(const u32 r, record(m, hovered));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // Spell 1 refuses casters and types 11 to 17; spell 2 below accepts just three of those, 11, 12
  // and 15.
  if (spell == 1) return type != kCaster && !(type >= 11 && type <= 17);
  // Spell 2.
  return type <= 3 || type == 8 || type == 11 || type == 12 || type == 15 || (type >= 18 && type <= 25);
}

// The casting mode ends: nothing armed, no box drag, the panel redrawn.
Status end_cast(MemoriaJogo& m) {
  OV_TRY(m.set_u8(mm::kBoxSelection, 0));
  OV_TRY(m.set_u8(mm::kArmedValue, 0xFF));
  OV_TRY(m.set_u16(mm::kInputMode, kModeNormal));
  return m.set_u8(mm::kPanelRedraw, 1);
}

}  // namespace

Result<u32> record(const MemoriaJogo& memory, u32 index) { return memory_map::unit_record(memory, index); }

// Narrowed to the low byte, the same part of the cost that `debit_mana` takes off.
Result<u8> cost(MemoriaJogo& m, u8 spell) {
  OV_ASSIGN(const u32 eax, spell_queries::mana_cost(m, spell));
  return static_cast<u8>(eax & 0xFFu);
}

// Works on the player's first selected unit and does nothing if that is not a caster. The cursor
// is set before the target is judged, so a forbidden target simply overwrites the shape.
Status input_cast(MemoriaJogo& m, u8 player, u16 cell) {
  OV_ASSIGN(const u16 c, player::first(m, player));
  OV_TRY(m.set_u16(mm::kPanelFirstUnit, c));
  if (c == kNone) return {};
  OV_ASSIGN(const u32 r, record(m, c));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type != kCaster) return {};
  OV_ASSIGN(const u8 spell, m.u8(mm::kChosenSpell));
  OV_ASSIGN(const u8 mana, m.get(r, unit::kCharge));
  OV_ASSIGN(const u8 needed, cost(m, spell));
  // Mana can drop after the spell was chosen, so it is tested again here, and too little ends
  // casting mode.
  if (mana < needed) return end_cast(m);
  OV_ASSIGN(const u32 counter, m.u32(mm::kFrameCounter2));
  // The low three bits of the counter pick one of the eight frames: counter 21 shows frame 5.
  OV_TRY(cursor(m, static_cast<u16>(spell * 8u + kSpellCursors), counter & 7u));
  if (spell > 4) return {};
  OV_ASSIGN(const u16 hovered, m.u16(mm::kUnitHovered));
  OV_ASSIGN(const bool may, allowed(m, spell, hovered));
  if (!may) return cursor(m, kForbidden, 0);
  OV_ASSIGN(const bool click, clicked(m));
  if (!click) return {};
  const bool at_cell = spell == 0 || spell == 4;
  // Fireball at cell 0x0913 becomes {4, 5, 0x0913, 0}; armour on unit 12 becomes {3, 1, 12, 0}.
  const std::array<u32, 4> words = {spell, at_cell ? kAtCell : kAtUnit, at_cell ? u32{cell} : u32{hovered}, 0};
  OV_TRY(player::order(m, player, OrderTag::Cast, words, kCastSite));
  return {};
}

// Returns the button's text on each successful path, clicked or not. A selected structure takes
// precedence over units: its page handles the click and the caster part is skipped.
Result<ButtonText> input_panel(MemoriaJogo& m, u8 player, u8 spell, std::optional<std::array<u16, 3>> costs) {
  // Cleared first, so a temple's page, which writes no costs, does not show those of the button
  // before.
  OV_TRY(tooltip(m, 0, 0, 0, 0));
  const ButtonText text{mm::kSpellTypes + spell_type::kSize * spell + spell_type::kButtonText, 0xFFFF, 0};
  OV_ASSIGN(const u16 s, player::selected_structure(m, player));
  if (s != kNone) {
    OV_TRY(school_panel(m, player, spell, s));
    return text;
  }
  OV_ASSIGN(const u8 needed, cost(m, spell));
  // Without costs from the caller the three resource words show 0 and only the mana is filled in.
  const std::array<u16, 3> shown = costs.value_or(std::array<u16, 3>{});
  OV_TRY(tooltip(m, shown[0], shown[1], shown[2], needed));
  OV_ASSIGN(const bool click, clicked(m));
  if (!click) return text;
  OV_ASSIGN(const u16 c, player::first(m, player));
  if (c == kNone) return text;
  OV_ASSIGN(const u32 r, record(m, c));
  OV_ASSIGN(const u8 mana, m.get(r, unit::kCharge));
  if (mana < needed) return text;
  // The spell is stored along with the mode because `input_cast` reads it back as soon as casting
  // mode is on.
  OV_TRY(m.set_u8(mm::kChosenSpell, spell));
  OV_TRY(m.set_u16(mm::kInputMode, kModeCast));
  return text;
}

// A temple arms its nova; other structures offer the spell for learning. In both cases the click
// is tested after the display work, so hovering alone changes nothing but the tooltip.
Status school_panel(MemoriaJogo& m, u8 player, u8 spell, u16 s) {
  if (s >= mm::kStructureSlots) return unported("InitApprentissage with no structure selected", kLearnRefusedSite);
  OV_ASSIGN(const u32 r, mm::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  if (as_structure_type(type) != StructureType::Temple) {
    OV_ASSIGN(const Costs c, costs_of(m, spell));
    OV_TRY(tooltip(m, c.first, c.second, c.third, 0));
    OV_ASSIGN(const bool click, clicked(m));
    if (!click) return {};
    // All three costs must be in stock to learn, and nothing is taken here: `start_learning` does
    // the paying.
    OV_ASSIGN(const bool affordable, core_routines::has_resources(m, player, c.first, c.second, c.third));
    if (!affordable) return {};
    OV_TRY(player::order(m, player, OrderTag::Learn, {spell, 0, 0, 0}, player::kOrderRoutine));
    return {};
  }
  OV_ASSIGN(const bool click, clicked(m));
  if (!click) return {};
  OV_ASSIGN(const u8 nova, m.get(r, structure::kProgressionState));
  // A click on a temple in another progression state is ignored without an error.
  if (nova != kNovaReady) return {};
  OV_TRY(m.set_u8(mm::kChosenSpell, spell));
  OV_TRY(m.set_u16(mm::kNovaCountdown, kNovaArmed));
  OV_TRY(m.set_u16(mm::kInputMode, kModeNova));
  OV_ASSIGN(const u32 at, core_routines::building_cell(m, s));
  return spy::recentre(m, static_cast<u16>(at));
}

// Spell 3 gives sprite 10733, and the icon is enabled when the caster's mana covers the cost,
// equality included.
Status caster_icon(MemoriaJogo& m, u16 unit, u8 spell, u8 icon) {
  if (icon >= kIcons) return unported("caster icon past the action icons", player_input::kIconsSite);
  OV_ASSIGN(const u32 r, record(m, unit));
  OV_ASSIGN(const u8 mana, m.get(r, unit::kCharge));
  OV_ASSIGN(const u8 needed, cost(m, spell));
  const u16 sprite = static_cast<u16>(spell + kSpellIcons);
  const u16 enabled = mana >= needed ? 1 : 0;
  const u32 at = mm::kActionIcons + action_icon::kSize * icon;
  OV_ASSIGN(const u16 old_sprite, m.u16(at));
  OV_ASSIGN(const u16 old_enabled, m.u16(at + 2));
  OV_ASSIGN(const u16 old_third, m.u16(at + 4));
  // The event flag is raised only when one of the three words differs, so rewriting an unchanged
  // icon asks for nothing.
  if (old_sprite != sprite || old_enabled != enabled || old_third != 0) OV_TRY(m.set_u8(mm::kEventPending, 1));
  OV_TRY(m.set_u16(at, sprite));
  OV_TRY(m.set_u16(at + 2, enabled));
  return m.set_u16(at + 4, 0);
}

// Just the first living caster of the player in the selection gets the order; the return inside
// the loop stops the others from casting too. The owner is tested because a selected unit is not
// assumed to be the player's.
Status cast_by_selection(MemoriaJogo& m, u8 player, u8 spell, u8 kind, u16 target) {
  OV_ASSIGN(const std::vector<u16> living, selection::living(m, player, kCastSite));
  for (const u16 u : living) {
    OV_ASSIGN(const u32 r, record(m, u));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (owner == player && type == kCaster) return order_cast(m, u, spell, kind, target);
  }
  return {};
}

Status order_cast(MemoriaJogo& m, u16 unit, u8 spell, u8 kind, u16 target) {
  // The reset comes before the type test, so a unit that turns out not to be a caster still loses
  // its current order.
  OV_TRY(spawn::reset_order(m, unit));
  OV_ASSIGN(const u32 r, record(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type != kCaster) return {};
  OV_TRY(m.put(r, unit::kSpell, spell));
  // A caster may not target itself, and unknown kinds are dropped. The spell is already stored by
  // then, but the unit is not sent to attack.
  if ((kind == kAtUnit && target == unit) || (kind != kAtUnit && kind != kAtCell)) return {};
  OV_TRY(m.put(r, unit::kState, kSpellAttack));
  OV_TRY(m.put(r, unit::kAttackPhase, 0));
  // A unit index and a cell share the one target field, so the kind has to be written along with
  // it.
  OV_TRY(m.put(r, unit::kTargetKind, kind));
  return m.put(r, unit::kTarget, target);
}

Status start_learning(MemoriaJogo& m, u8 player, u8 spell) {
  OV_ASSIGN(const u16 s, player::selected_structure(m, player));
  if (s >= mm::kStructureSlots) return unported("InitApprentissage with no structure selected", kLearnRefusedSite);
  OV_ASSIGN(const u32 r, mm::structure_record(s));
  OV_ASSIGN(const u8 learning, m.get(r, structure::kClaim));
  // A structure already learning ignores the order, so the costs are not paid twice.
  if (learning != 0) return {};
  // The third cost is shown on the school's page but not paid.
  OV_ASSIGN(const Costs c, costs_of(m, spell));
  // Resources 1 and 2 are taken directly; the test that the player can afford them is made in
  // `school_panel` before the order is sent.
  OV_TRY(eating::debit(m, 1, c.first, player));
  OV_TRY(eating::debit(m, 2, c.second, player));
  OV_TRY(m.put(r, structure::kClaim, 1));
  OV_TRY(m.put(r, structure::kStatus, kStatusLearning));
  OV_TRY(m.put(r, structure::kOrderProgress, 1));
  return m.put(r, structure::kOrderType, spell);
}

Status spell_attack_state(MemoriaJogo& m, u16 unit, u32 r) {
  OV_TRY(unit_attack::validate_target(m, unit, r));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // The state is read again because validating the target may have ended the attack; only a unit
  // still attacking moves closer.
  if (state != kSpellAttack) return {};
  return unit_attack::approach(m, unit);
}

Status process(MemoriaJogo& m, u8 player) {
  // Checked before the player number is used to index the table of slot addresses.
  if (player >= selection::kPlayers) return unported("ProcessInputGame player above 3", kCastSite);
  OV_ASSIGN(const u32 slot, m.u32(mm::kOrderSlots + 4u * player));
  OV_ASSIGN(const u16 tag, m.get(slot, order_slot::kTag));
  std::array<u16, order_slot::kWords.kCount> words{};
  for (u32 i = 0; i < words.size(); ++i) {
    OV_ASSIGN(words[i], m.get(slot, order_slot::kWords, i));
  }
  if (as_order_tag(tag) == OrderTag::Cast) {
    // The words go in as `input_cast` packed them: spell, kind, target. The fourth is not used.
    OV_TRY(cast_by_selection(m, player, static_cast<u8>(words[0]), static_cast<u8>(words[1]), words[2]));
  } else if (tag >= 1 && tag <= 39) {
    OV_ASSIGN(const u32 handler, m.u32(mm::kOrderHandlers + 4u * tag));
    // Other tags from 1 to 39 pass only if their handler entry is the do-nothing one. A refusal
    // returns here, with the slot still holding its order.
    if (handler != mm::kOrderNoHandler) return unported("ProcessInputGame non-spell packet", handler);
  }
  // Emptying the slot keeps the same order from being carried out again on the next call. An error
  // above returns before this point.
  OV_TRY(m.put(slot, order_slot::kTag, 0));
  for (u32 i = 0; i < words.size(); ++i) OV_TRY(m.put(slot, order_slot::kWords, i, 0));
  return {};
}

}  // namespace ov_core::spell_orders
