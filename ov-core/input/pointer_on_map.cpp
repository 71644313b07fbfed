// The pointer over the map, up to the order a click gives: the hover text
// and the unit and structure under the cursor, the questions about a cell,
// the map handler that runs the handler of the input mode, and the box
// selection. What a click orders in the normal mode is in
// map_click_orders.cpp.
#include "input/pointer_on_map.hpp"

#include <algorithm>
#include <array>

#include "economy/terrain_mine.hpp"
#include "input/input_sites.hpp"
#include "input/mine_capacity.hpp"
#include "input/order_queue_steps.hpp"
#include "input/player_input_internal.hpp"
#include "input/pointer_modes.hpp"
#include "input/pointer_on_map_internal.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_orders.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/harvest.hpp"

namespace ov_core::player_input {

using namespace detail;
using namespace map_pointer;

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

// Bounds the player number in discovered and lit before it indexes a table of map pointers, so a
// higher number gives false instead of a read past the four entries.
constexpr u32 kSightPlayers = 4;

// Input modes the map handler tells apart.
constexpr u16 kModeMove = 1;
constexpr u16 kModeAttack = 2;
constexpr u16 kModeSpell = 5;
constexpr u16 kModeSell = 7;
constexpr u16 kModeGroup = 12;
constexpr u16 kModeNova = 13;

// Object codes, tiles and texts of the hover line.
constexpr u8 kFirstField = 29;
constexpr u8 kLastField = 52;
constexpr u8 kFirstSack = 66;
constexpr u8 kLastSack = 68;
constexpr u8 kFirstImpassable = 1;
constexpr u8 kLastImpassable = 11;
constexpr u16 kLastObstacleTile = 701;
// Sack codes 66 to 68 become kinds 0 to 2, so the three hover texts are 40, 41 and 42.
constexpr u32 kSackText = 40;  // + the sack's kind
constexpr u32 kFieldText = 44;
constexpr u32 kOwnedObjectText = 51;
constexpr u32 kMineText = 91;

constexpr u32 kTileSize = 32;  // pixels per cell on the screen
constexpr u32 kBoxShift = 7;   // pixels taken off the stored mouse position while a box is dragged

// Legacy places of the writes and calls.
namespace site {
constexpr u32 kSackText = 0x4299D0;
constexpr u32 kFieldText = 0x4299F4;
using input_sites::kMineText;
constexpr u32 kOwnedObjectText = 0x429A46;
constexpr u32 kAnswerSound = 0x429B6A;
constexpr u32 kModeMove = 0x42A488;
constexpr u32 kDeselectGroup = 0x42B935;
constexpr u32 kSelectBox = 0x42B94A;
constexpr u32 kSelectStructureOrder = 0x42B9AA;
constexpr u32 kSelectStructure = 0x42B9B9;
constexpr u32 kDeselectStructure = 0x42BA03;
constexpr u32 kSelectBoxOrder = 0x42BA20;
}  // namespace site

// --- Requests of the input code ----------------------------------------------------------------

// The legacy text lookup.
Result<u32> text(MemoriaJogo& image, u32 number, u32 at) { return player::text(image, number, at); }
// A sound request of the input code, without volume.
Status sound(MemoriaJogo& image, u32 at, std::array<u32, 4> registers) {
  OV_TRY(player::sound(image, at, 0, registers, 0, 0));
  return {};
}

// The table holds one 4-byte map address per player, so player 2's is read at table + 8. The
// player number is not checked here; callers must do so first.
Result<u32> player_map(const MemoriaJogo& image, u32 table, u32 player) { return image.u32(table + 4u * player); }

// `pointer` is the address of a global that holds the map's address, not the map itself, hence two
// reads. The map has one byte per cell.
Result<u32> cell_byte_map(const MemoriaJogo& image, u32 pointer, u16 cell) {
  OV_ASSIGN(const u32 map, image.u32(pointer));
  OV_ASSIGN(const u8 b, image.u8(map + cell));
  return b;
}

// Terrain holds a 16-bit word per cell, so the cell number is doubled: cell 300 lies 600 bytes in.
Result<u16> tile(const MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u32 map, image.u32(mm::kTerrainWords));
  return image.u16(map + 2u * cell);
}

// The hover text of what lies on the cell, first match only.
Status ground_hover(Input& record, MemoriaJogo& image, u32 player, u16 cell) {
  // The order of the tests matters, since each match returns at once. 0xFF can stand for "no sack"
  // because real kinds are only 0 to 2. For object code 67 the kind is 1 and the text number 41.
  OV_ASSIGN(const u8 sk, sack_kind(image, cell));
  if (sk != 0xFF) {
    OV_ASSIGN(record.text, text(image, kSackText + sk, site::kSackText));
    OV_ASSIGN(record.value, harvest::sack_amount(image, cell));
    return {};
  }
  OV_ASSIGN(const bool is_field, field(image, cell));
  if (is_field) {
    OV_ASSIGN(record.text, text(image, kFieldText, site::kFieldText));
    return {};
  }
  OV_ASSIGN(const bool is_mine, mine(image, cell));
  if (is_mine) {
    OV_ASSIGN(record.text, text(image, kMineText, site::kMineText));
    OV_ASSIGN(record.value, player_orders::mine_capacity(image, cell));
    record.delay = 0;
    return {};
  }
  OV_ASSIGN(const u8 code, obj(image, cell));
  if (code == kTrapObject) {
    // The object map names the owner of what lies on the cell. For another player's trap the
    // record stays untouched, so the hover line doesn't give it away.
    OV_ASSIGN(const u32 object_owner, cell_byte_map(image, mm::kObjectMap, cell));
    if (object_owner == player) {
      OV_ASSIGN(record.text, text(image, kOwnedObjectText, site::kOwnedObjectText));
      record.value = kNone;
      record.delay = 0;
    }
  }
  return {};
}

// The unit and structure under the cursor on a cell in sight.
Status lit_hover(Input& record, MemoriaJogo& image, u16 cell, Target& target) {
  // Each cell has a 16-bit word. When bit 15 is set, bits 5 to 14 hold a structure number: 0x84A0
  // shifted right by 5 is 0x425, and the mask leaves 0x25, structure 37.
  OV_ASSIGN(const u32 unit_map, image.u32(mm::kUnitMap));
  OV_ASSIGN(const u16 w, image.u16(unit_map + 2u * cell));
  const u16 s = (w & 0x8000u) != 0 ? static_cast<u16>((w >> 5) & 0x3FFu) : kNone;
  // Written even when there is no structure, so the value from an earlier cell doesn't linger.
  // box_selection reads it on release.
  OV_TRY(image.set_u16(mm::kStructureHovered, s));
  if (s != kNone) {
    // A number past the structure table makes this lookup fail, which ends the step before the
    // type is used to find a name.
    OV_ASSIGN(const u8 type, structure_type(image, s));
    record.text = mm::kStructureTypes + structure_type::kSize * type + structure_type::kName;
    record.value = kNone;
    target = Target{3, s};
  }

  // The unit is looked up after the structure, so when a cell yields both, the unit's name and
  // target replace the structure's.
  OV_ASSIGN(const u16 u, unit_movement::occupant(image, cell));
  OV_TRY(image.set_u16(mm::kUnitHovered, u));
  if (u == kNone) return {};
  OV_ASSIGN(const u32 unit_record, player::unit(image, u));
  OV_ASSIGN(const u8 type, image.get(unit_record, unit::kType));
  record.text = mm::unit_type_record(type) + unit_type::kName;
  record.value = kNone;
  target = Target{1, u};

  // A double click on an own unit that answers: its voice.
  OV_ASSIGN(const bool answers, byte_set(image, unit_record + unit::kSelected.offset));
  if (!answers) return {};
  OV_ASSIGN(const u8 unit_owner, image.get(unit_record, unit::kOwner));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  OV_ASSIGN(const bool double_click, byte_set(image, mm::kDoubleClick));
  // By now the hover text and target are filled in; these tests decide only whether the unit
  // speaks.
  if (unit_owner != local || !double_click) return {};
  // The sound request goes first; if it fails, the voice is not asked for.
  OV_TRY(sound(image, site::kAnswerSound, {unit_record + unit::kSound.offset, 2, 276u * u, u}));
  return unit_voices::ask(image, u, 2, 0);
}

// A cell the local player has not discovered, with a spell chosen: only a
// move (or, in the group mode under the order-queue rule, a queued
// destination) can be given there.
Status undiscovered(MemoriaJogo& image, u32 player, u16 cell, u16 mode) {
  // Without a selection there is nobody to order, so even the cursor is left as it was.
  OV_ASSIGN(const bool selection, has_selection(image, player));
  if (!selection) return {};
  OV_ASSIGN(const Counters c, counters(image));
  // Under the order-queue rule, group mode queues the cell. Without that rule it falls through to
  // the test below and shows the forbidden cursor like the other armed modes.
  if (mode == kModeGroup && order_queue::enabled(image)) {
    // The low three bits of the counter pick one of eight animation steps: a counter of 13 shows
    // step 5.
    OV_TRY(Input::cursor(image, shape::kMove, c.two & 7u));
    return on_click(image, player, OrderTag::Queue, {cell, 0, 0, 0}, kClickSite, 0, false);
  }
  if (mode != kModeNormal) return Input::cursor(image, shape::kForbidden, 0);
  OV_TRY(Input::cursor(image, shape::kMove, c.two & 7u));
  return on_click(image, player, OrderTag::Move, {cell, 0, 0, 0}, kClickSite, 0, false);
}

}  // namespace

// --- Shared with map_click_orders.cpp --------------------------------------------------------

namespace map_pointer {

using memory::MemoriaJogo;

Result<Counters> counters(const MemoriaJogo& image) {
  OV_ASSIGN(const u32 two, image.u32(memory_map::kFrameCounter2));
  OV_ASSIGN(const u32 three, image.u32(memory_map::kFrameCounter3));
  return Counters{two, three};
}

Result<u16> input_mode(const MemoriaJogo& image) { return image.u16(memory_map::kInputMode); }

Result<bool> byte_set(const MemoriaJogo& image, u32 address) {
  OV_ASSIGN(const u8 b, image.u8(address));
  return b != 0;
}

Result<bool> has_selection(MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const u16 n, player::count(image, player));
  return n != 0;
}

// Width 1 reads a byte and any other width reads two, so callers should pass just 1 or 2. The
// index is checked before the record address is formed, which keeps the read inside the table.
Result<u32> structure_field(const MemoriaJogo& image, u16 s, u32 offset, u32 width) {
  // The unit map's structure field reaches 1,023; the table holds 1,000.
  if (s >= memory_map::kStructureSlots) return unported("structure index past the structure table", kClickSite);
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  if (width == 1) {
    OV_ASSIGN(const u8 b, image.u8(record + offset));
    return u32{b};
  }
  OV_ASSIGN(const u16 w, image.u16(record + offset));
  return u32{w};
}

Result<u8> structure_owner(const MemoriaJogo& image, u16 s) {
  OV_ASSIGN(const u32 v, structure_field(image, s, structure::kOwner.offset, 1));
  return static_cast<u8>(v);
}
Result<u8> structure_type(const MemoriaJogo& image, u16 s) {
  OV_ASSIGN(const u32 v, structure_field(image, s, structure::kType.offset, 1));
  return static_cast<u8>(v);
}

// A click writes the order; with `marker` it also starts the order marker.
Status on_click(MemoriaJogo& image, u32 player, OrderTag order_tag, std::array<u32, 4> words, u32 at, u16 marker_cell,
                bool marker) {
  // Handlers call this every frame after setting the cursor; without a click nothing is written.
  // The order goes first, so a failure in give leaves the marker unstarted.
  OV_ASSIGN(const bool click, Input::clicked(image));
  if (!click) return {};
  OV_TRY(give(image, player, order_tag, words, at));
  if (marker) OV_TRY(Input::point(image, marker_cell));
  return {};
}

}  // namespace map_pointer

// --- Cells ------------------------------------------------------------------------------------

Result<bool> discovered(const MemoriaJogo& image, u16 cell, u32 player) {
  if (player >= kSightPlayers) return false;
  OV_ASSIGN(const u32 map, player_map(image, mm::kDiscoveryMaps, player));
  OV_ASSIGN(const u8 b, image.u8(map + cell));
  // Bit 4 set means hidden: a byte of 0x10 is undiscovered, while 0x0F counts as discovered
  // because the other bits are ignored.
  return (b & 0x10u) == 0;
}

// Works like discovered but on the light maps, which tell what is in sight now. map needs both:
// discovery can divert the whole step, while light only admits the unit and structure lookup.
Result<bool> lit(const MemoriaJogo& image, u16 cell, u32 player) {
  if (player >= kSightPlayers) return false;
  OV_ASSIGN(const u32 map, player_map(image, mm::kLightMaps, player));
  OV_ASSIGN(const u8 b, image.u8(map + cell));
  return (b & 0x10u) == 0;
}

Result<u8> obj(const MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u32 code, cell_byte_map(image, mm::kClassMap, cell));
  return static_cast<u8>(code);
}

Result<bool> sack(const MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u8 code, obj(image, cell));
  return code >= kFirstSack && code <= kLastSack;
}

Result<u8> sack_kind(const MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u8 code, obj(image, cell));
  if (code < kFirstSack || code > kLastSack) return u8{0xFF};
  return static_cast<u8>(code - kFirstSack);
}

Result<bool> field(const MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u8 code, obj(image, cell));
  return code >= kFirstField && code <= kLastField;
}

Result<bool> mine(const MemoriaJogo& image, u16 cell) { return terrain_mine::terrain_est_mine(image, cell); }

Result<bool> collision(const MemoriaJogo& image, u16 cell) {
  OV_ASSIGN(const u32 flags, cell_byte_map(image, mm::kCollisionMap, cell));
  return (flags & 1u) != 0;
}

Result<bool> obstacle(const MemoriaJogo& image, u16 cell) {
  // The tile number decides which source is asked. Tile 701 is still looked up in the table, which
  // has one byte per tile; tile 702 goes by its object code, so code 5 blocks and code 12 does
  // not.
  OV_ASSIGN(const u16 t, tile(image, cell));
  if (t <= kLastObstacleTile) {
    OV_ASSIGN(const u32 table, image.u32(mm::kObstacleTablePtr));
    OV_ASSIGN(const u8 flag, image.u8(table + t));
    return flag != 0;
  }
  OV_ASSIGN(const u8 code, obj(image, cell));
  return code >= kFirstImpassable && code <= kLastImpassable;
}

// --- Handlers ----------------------------------------------------------------------------------

Status map(Input& record, MemoriaJogo& image, u32 player) {
  // The inner view only: nothing under the margin.
  OV_ASSIGN(const u16 x, image.u16(mm::kMouseX));
  OV_ASSIGN(const u16 y, image.u16(mm::kMouseY));
  OV_ASSIGN(const u16 vx, image.u16(mm::kOriginX));
  OV_ASSIGN(const u16 vy, image.u16(mm::kOriginY));
  OV_ASSIGN(const u16 view_w, image.u16(mm::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(mm::kViewHeight));
  OV_ASSIGN(const u8 margin_byte, image.u8(mm::kViewMargin));
  // The margin is a signed byte, so the bounds are compared as signed numbers. With a view 20
  // cells wide and a margin of 1, edge is 32 and x is accepted from 32 to 607.
  const auto m = i32{static_cast<i8>(margin_byte)};
  const i32 px = x;
  const i32 py = y;
  const i32 edge = static_cast<i32>(kTileSize) * m;
  if (px >= static_cast<i32>(kTileSize) * view_w - edge || py >= static_cast<i32>(kTileSize) * view_h - edge ||
      px < edge || py < edge) {
    // Leaves before anything is written, so hover record, cursor and order slot all keep their
    // values.
    return {};
  }
  // A cell number is row * 256 + column. With the origin at column 10, row 20 and the mouse at
  // (100, 70), the offsets are 3 and 2, giving 22 * 256 + 13 = 5645.
  const u16 cell = static_cast<u16>((vy + y / kTileSize) * 256u + vx + x / kTileSize);

  // An undiscovered cell, unless a spell is being cast there.
  OV_ASSIGN(const u16 mode, input_mode(image));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  // Discovery is asked for the local player, whereas sight further down is asked for `player`.
  OV_ASSIGN(const bool known, discovered(image, cell, local));
  if (!known && mode != kModeSpell) {
    OV_ASSIGN(const u8 spell, image.u8(mm::kChosenSpell));
    // This return skips the hover text and the mode handlers. With no spell chosen, or in nova
    // mode, an undiscovered cell carries on below like a known one.
    if (mode != kModeNova && spell != 0) return undiscovered(image, player, cell, mode);
  }

  // Ground text comes first and lit_hover may overwrite it, so a unit wins over a structure and a
  // structure over the ground. Out of sight the target stays the bare cell, kind 5.
  OV_TRY(ground_hover(record, image, player, cell));
  Target target{5, cell};
  OV_ASSIGN(const bool seen, lit(image, cell, player));
  if (seen) OV_TRY(lit_hover(record, image, cell, target));

  // The handler of the input mode.
  switch (mode) {
    case kModeMove: {
      OV_ASSIGN(const Counters c, counters(image));
      OV_TRY(Input::cursor(image, shape::kMove, c.two & 7u));
      OV_ASSIGN(const bool click, Input::clicked(image));
      if (!click) return {};
      // The mode is reset only after the order is written; if give fails, move mode stays armed.
      OV_TRY(give(image, player, OrderTag::Move, {cell, 0, 0, 0}, site::kModeMove));
      return image.set_u16(mm::kInputMode, kModeNormal);
    }
    case kModeAttack:
      return attack_mode(image, player, target.kind, target.index);
    case kModePlacement:
      return placement(image, player, cell);
    case kModeSpell:
      return spell_orders::input_cast(image, static_cast<u8>(player), cell);
    case kModeSell:
      return sell_mode(image, player, cell);
    case kModeDeposit:
      return deposit(image, player, cell);
    case kModeTraps:
      return trap_mode(image, player, cell);
    case kModeSpy:
      return spy_mode(image, player);
    case kModeGroup:
      return group_mode(image, player, cell);
    case kModeNova:
      return nova_mode(image, player, cell);
    default:
      // The normal mode, and any value not listed above. It also gets the raw mouse position,
      // which a box needs for its corner.
      return general(image, player, cell, x, y);
  }
}

// --- Box selection ------------------------------------------------------------------------------

Status drag(MemoriaJogo& image, u32 x, u32 y, u16 cell) {
  // The box starts one pixel wide and high, with the same start and end cell, so a release without
  // movement selects from that single cell. Setting kBoxSelection is what lets box_selection act
  // on the following calls.
  OV_TRY(image.set_u16(mm::kBoxX0, static_cast<u16>(x)));
  OV_TRY(image.set_u16(mm::kBoxY0, static_cast<u16>(y)));
  OV_TRY(image.set_u16(mm::kBoxStartCell, cell));
  OV_TRY(image.set_u16(mm::kBoxX1, static_cast<u16>(x + 1)));
  OV_TRY(image.set_u16(mm::kBoxEndCell, cell));
  OV_TRY(image.set_u8(mm::kBoxSelection, 1));
  return image.set_u16(mm::kBoxY1, static_cast<u16>(y + 1));
}

Status box_selection(MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const bool dragging, byte_set(image, mm::kBoxSelection));
  OV_ASSIGN(const bool held, byte_set(image, mm::kLeftDown));
  // Both flags must be set, so the release branch below is reached only while kLeftDown is still
  // non-zero.
  if (!dragging || !held) return {};

  // The moving corner follows the mouse inside the view.
  OV_ASSIGN(const u16 x, image.u16(mm::kMouseX));
  OV_ASSIGN(const u16 y, image.u16(mm::kMouseY));
  OV_ASSIGN(const u16 vx, image.u16(mm::kOriginX));
  OV_ASSIGN(const u16 vy, image.u16(mm::kOriginY));
  OV_ASSIGN(const u16 view_w, image.u16(mm::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(mm::kViewHeight));
  // Clamped to the last pixel of the view. For 20 cells that is 639, which divides to column
  // offset 19; an unclamped 640 would give 20, a cell outside the view.
  const u32 x1 = std::min<u32>(x, kTileSize * view_w - 1u);
  const u32 y1 = std::min<u32>(y, kTileSize * view_h - 1u);
  OV_TRY(image.set_u16(mm::kBoxX1, static_cast<u16>(x1)));
  OV_TRY(image.set_u16(mm::kBoxY1, static_cast<u16>(y1)));
  const u16 end = static_cast<u16>((vy + y1 / kTileSize) * 256u + x1 / kTileSize + vx);
  OV_TRY(image.set_u16(mm::kBoxEndCell, end));

  // Released: select what the box holds.
  OV_ASSIGN(const bool released, byte_set(image, mm::kLeftReleased));
  if (released) {
    OV_ASSIGN(const u16 start, image.u16(mm::kBoxStartCell));
    const u8 p = static_cast<u8>(player);
    // The old selection is cleared before the new one is made, so a box replaces it, and a box
    // without units leaves no units selected.
    OV_TRY(selection::deselect(image, p, site::kDeselectGroup));
    OV_TRY(selection::select(image, p, start, end, site::kSelectBox));
    OV_ASSIGN(const bool selection, has_selection(image, player));
    if (selection) {
      // Units take precedence: once the box has caught any, the selected structure is dropped and
      // the hovered structure is not considered.
      OV_TRY(selection::set_selected_structure(image, p, selection::kNoStructure, site::kDeselectStructure));
      OV_TRY(give(image, player, OrderTag::SelectBox, {start, end, 0, 0}, site::kSelectBoxOrder));
      OV_TRY(image.set_u8(mm::kPickedKind, 1));
      // The picked unit is the one lit_hover recorded under the cursor, not one taken from the
      // box, so the map handler has to run before this step.
      OV_ASSIGN(const u16 u, image.u16(mm::kUnitHovered));
      OV_TRY(image.set_u16(mm::kPicked, u));
      OV_TRY(image.set_u16(mm::kPickedWord, 0));
    } else {
      // No units were caught, so the structure under the cursor is taken instead. It is recorded
      // as picked whoever owns it, even when there is none, but only an own structure is ordered
      // and selected.
      OV_TRY(image.set_u8(mm::kPickedKind, 3));
      OV_ASSIGN(const u16 s, image.u16(mm::kStructureHovered));
      OV_TRY(image.set_u16(mm::kPicked, s));
      if (s != kNone) {
        OV_ASSIGN(const u8 s_owner, structure_owner(image, s));
        if (s_owner == player) {
          OV_TRY(give(image, player, OrderTag::SelectStructure, {s, 0, 0, 0}, site::kSelectStructureOrder));
          OV_TRY(selection::select_structure(image, s, site::kSelectStructure));
          OV_TRY(image.set_u16(mm::kPickedStructureA, 0));
          OV_TRY(image.set_u16(mm::kPickedStructureB, 0));
          OV_ASSIGN(const u8 s_type, structure_type(image, s));
          // A structure of type 16 additionally sets up a zone once it is selected.
          if (s_type == 16) {
            OV_TRY(image.set_u8(mm::kByte496FD8, 1));
            OV_TRY(core_routines::init_zone(image, 1));
          }
        }
      }
    }
    // Ends the box, so later calls return at the top until drag starts another. A failure in the
    // steps above returns earlier and leaves the box active.
    OV_TRY(image.set_u8(mm::kBoxSelection, 0));
  }

  // The box cursor; the stored mouse position is shifted while the box lives.
  OV_TRY(Input::cursor(image, shape::kBox, 0));
  // Uses the position read at the start, before clamping: a mouse x of 100 is stored as 93, while
  // the box corner keeps 100. The shift is also applied on the frame of release.
  OV_TRY(image.set_u16(mm::kMouseX, static_cast<u16>(x - kBoxShift)));
  return image.set_u16(mm::kMouseY, static_cast<u16>(y - kBoxShift));
}

}  // namespace ov_core::player_input
