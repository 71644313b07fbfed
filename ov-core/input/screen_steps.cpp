// InputGame, MouseZone, the rain and CalculIconeAction as the frame loop runs
// them without host input: the idle path of each, and every other path ends
// in the legacy branch it would take.
#include "input/screen_steps.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "economy/terrain_mine.hpp"
#include "input/field_hover.hpp"
#include "input/hover_undiscovered.hpp"
#include "input/input_sites.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/screen_records.hpp"
#include "state/unit_record.hpp"
#include "units/unit_step.hpp"
#include "util/arith.hpp"

namespace ov_core::screen_steps {

namespace {

using memory::MemoriaJogo;

// Legacy places of InputGame's key reads (each recorded as binding 2 with the
// virtual key) and of the branches this form does not reproduce.
constexpr u32 kKeyRead = 2;
using input_sites::kEscapeSite;

constexpr u16 kModeGroup = 12;
constexpr u16 kModeDepot = 8;
constexpr u16 kModeDeposit = 9;
constexpr u16 kModeSell = 7;
constexpr u16 kModeAttack = 2;
constexpr u16 kModeNova = 13;

constexpr u32 kScrollDirections = 0x472048;  // the scroll routine's jump table, one entry per edge zone

using memory_map::kUnitSlots;

constexpr u8 kFirstSackCode = 66;

void key_read(frame::EventLog& log, u32 key, u32 site) {
  const std::array<u32, 1> args = {key};
  frame::binding(log, kKeyRead, site, args, 0);
}

Result<u16> mode_of(const MemoriaJogo& image) { return image.u16(memory_map::kInputMode); }

// No button may be down.
Status button_guard(const MemoriaJogo& image) {
  OV_TRY(guard(image, memory_map::kLeftDown, 0x42934D, "InputGame mouse/button guard"));
  OV_TRY(guard(image, memory_map::kLeftDown, 0x42935E, "InputGame mouse/button guard"));
  OV_TRY(guard(image, memory_map::kPendingRight, 0x42937B, "InputGame mouse/button guard"));
  return guard(image, memory_map::kRightDown, 0x4293A1, "InputGame mouse/button guard");
}

// The key reads and the modes that open a help page.
Status keys_and_modes(const MemoriaJogo& image, frame::EventLog& log) {
  key_read(log, 16, input_sites::kShiftRead);
  OV_ASSIGN(u16 mode, mode_of(image));
  if (mode == kModeGroup) return unported("InputGame help page12", 0x429573);
  OV_TRY(guard(image, memory_map::kRightDown, 0x429585, "InputGame mouse button"));
  OV_TRY(guard(image, memory_map::kRightDown, 0x4295AA, "InputGame mouse button"));
  key_read(log, 17, input_sites::kCtrlRead);
  OV_ASSIGN(mode, mode_of(image));
  if (mode == kModeDepot || mode == kModeDeposit) return unported("InputGame help page8/9", 0x42966C);
  key_read(log, 46, input_sites::kDeleteRead);
  OV_ASSIGN(mode, mode_of(image));
  if (mode == kModeSell) return unported("InputGame help page7", 0x42969B);
  key_read(log, 18, input_sites::kAltRead);
  OV_ASSIGN(mode, mode_of(image));
  if (mode == kModeAttack) return unported("InputGame help page2", 0x4296CA);
  key_read(log, 32, input_sites::kSpaceRead);
  key_read(log, 38, input_sites::kUpRead);
  key_read(log, 40, input_sites::kDownRead);
  key_read(log, 39, input_sites::kRightRead);
  key_read(log, 37, input_sites::kLeftRead);
  key_read(log, 13, input_sites::kEnterRead);
  key_read(log, 88, input_sites::kXRead);
  OV_ASSIGN(mode, mode_of(image));
  if (mode == kModeNova) return unported("InputGame help page13", 0x4297A2);
  return {};
}

// The edge zones 1 to 8: only the top-left corner scrolls here.
Status scroll(MemoriaJogo& image, u16 z, Hover& state) {
  OV_ASSIGN(const u8 left, image.u8(memory_map::kLeftDown));
  if (left != 0) return unported("InputGame scroll button", 0x42BA8C);
  OV_TRY(image.set_u32(memory_map::kCursorFrame, 0));
  OV_TRY(image.set_u16(memory_map::kCursorShape, static_cast<u16>(kCursorArrow - 1 + z)));
  if (z != 1) return unported("ScrollTerrain direction", kScrollDirections + 4u * (z - 1u));
  OV_ASSIGN(const u16 x, image.u16(memory_map::kOriginX));
  if (x != 0) OV_TRY(image.set_u16(memory_map::kOriginX, static_cast<u16>(x - 1)));
  OV_ASSIGN(const u16 y, image.u16(memory_map::kOriginY));
  if (y != 0) OV_TRY(image.set_u16(memory_map::kOriginY, static_cast<u16>(y - 1)));
  state = Hover{};
  return {};
}

// A mine cell's text and what the mine still holds, shown at once.
Status mine_hover(const MemoriaJogo& image, u32 cell, Hover& state) {
  OV_ASSIGN(const std::optional<terrain_mine::Hover> mine, terrain_mine::lookup(image, static_cast<u16>(cell)));
  if (!mine) return {};
  state.text = mine->text;
  state.value = mine->capacity;
  state.delay = 0;
  return {};
}

// The hover of a lit cell: the unit and structure under it.
Status lit_cell(MemoriaJogo& image, u32 cell) {
  OV_ASSIGN(const u32 unit_map, image.u32(memory_map::kUnitMap));
  OV_ASSIGN(const u16 occupant, image.u16(unit_map + 2 * cell));
  if ((occupant & 0x8000u) != 0) return unported("InputGame structure hover", 0x429A8C);
  OV_TRY(image.set_u16(memory_map::kStructureHovered, 0xFFFF));
  for (u32 u = 0; u < kUnitSlots; ++u) {
    OV_ASSIGN(const u32 record, player::unit(image, u));
    OV_ASSIGN(const u8 state, image.get(record, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const u8 on_map, image.get(record, unit::kPlaced));
    if (on_map == 0) continue;
    OV_ASSIGN(const u8 flying, image.get(record, unit::kAltitude));
    // Whether the unit covers the cell on the ground (1) or flying (2).
    OV_ASSIGN(const u32 found, unit_step::occupies(image, u & 0xFFFFu, cell, flying != 0 ? 2u : 1u));
    if ((found & 0xFFu) != 0) return unported("ChercheIndiceEngin unit found", 0x44671C);
  }
  return image.set_u16(memory_map::kUnitHovered, 0xFFFF);
}

}  // namespace

Status resets(memory::MemoriaJogo& image) {
  OV_TRY(image.set_u16(memory_map::kCursorShape, kCursorArrow));
  OV_TRY(image.set_u16(memory_map::kWork0, 0));
  OV_TRY(image.set_u16(memory_map::kWork1, 0));
  OV_TRY(image.set_u32(memory_map::kCursorFrame, 0));
  OV_TRY(image.set_u16(memory_map::kWork2, 0));
  OV_TRY(image.set_u8(memory_map::kSpaceFlag, 0));
  OV_TRY(image.set_u8(memory_map::kFrameByte, 0));
  OV_TRY(image.set_u16(memory_map::kWork3, 0));
  OV_TRY(image.set_u16(memory_map::kPressedSlot, 0xFFFF));
  OV_TRY(image.set_u16(memory_map::kUnitHovered, 0xFFFF));
  return image.set_u16(memory_map::kStructureHovered, 0xFFFF);
}

Status guard(const MemoriaJogo& image, u32 address, u32 site, std::string_view text) {
  OV_ASSIGN(const u8 value, image.u8(address));
  if (value != 0) return unported(text, site);
  return {};
}

Result<u16> zone(const MemoriaJogo& image) {
  OV_ASSIGN(const u16 mx, image.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 my, image.u16(memory_map::kMouseY));
  const i32 x = mx;
  const i32 y = my;
  OV_ASSIGN(const u16 first, image.u16(memory_map::kZoneFirst));
  for (u32 i = first;; ++i) {
    // The legacy index is 16 bits wide: past 0xFFFF it would start again at 0.
    if (i > 0xFFFF) return unported("MouseZone wrapping zone range", 0x479CAC);
    OV_ASSIGN(const u16 last, image.u16(memory_map::kZoneLast));
    if (i > last) break;
    const u32 rect = memory_map::kZones + 16 * i;
    OV_ASSIGN(const u32 x0, image.get(rect, zone::kLeft));
    OV_ASSIGN(const u32 y0, image.get(rect, zone::kTop));
    OV_ASSIGN(const u32 x1, image.get(rect, zone::kRight));
    OV_ASSIGN(const u32 y1, image.get(rect, zone::kBottom));
    if (static_cast<i32>(x0) <= x && x <= static_cast<i32>(x1) && static_cast<i32>(y0) <= y &&
        y <= static_cast<i32>(y1)) {
      return static_cast<u16>(i);
    }
  }
  return u16{0};
}

Status hover(MemoriaJogo& image, u32 player, Hover& state) {
  // The inner view only.
  OV_ASSIGN(const u8 margin_byte, image.u8(memory_map::kViewMargin));
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  OV_ASSIGN(const u16 vx, image.u16(memory_map::kOriginX));
  OV_ASSIGN(const u16 vy, image.u16(memory_map::kOriginY));
  OV_ASSIGN(const u16 mx, image.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 my, image.u16(memory_map::kMouseY));
  const i32 m = arith::sext8(margin_byte);
  const i32 x = mx;
  const i32 y = my;
  if (x < m * 32 || x >= (view_w - m) * 32 || y < m * 32 || y >= (view_h - m) * 32) return {};

  // The cell; an undiscovered one may be handled on its own.
  const u32 cell = ((u32{vy} + u32{my} / 32) * 256 + vx + u32{mx} / 32) & 0xFFFFu;
  OV_ASSIGN(const bool handled, hover_undiscovered::route(image, cell, player));
  if (handled) return {};

  // Sacks are not reproduced.
  OV_ASSIGN(const u32 objects, image.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 object, image.u8(objects + cell));
  if (object >= kFirstSackCode) return unported("TerrainEstSac bag", 0x4766C9);

  // The hover text: a field, else a mine.
  OV_ASSIGN(const field_hover::Lookup field, field_hover::lookup(image, cell));
  if (field.found) {
    state.text = field.text;
  } else {
    OV_TRY(mine_hover(image, cell, state));
  }

  // What stands on a lit cell.
  OV_ASSIGN(const u32 lit, core_routines::cell_test(image, cell, player, core_routines::CellTest::CaseEstIlluminee));
  if ((lit & 0xFFu) != 0) OV_TRY(lit_cell(image, cell));

  // Modes with a help page of their own.
  OV_ASSIGN(const u16 mode, image.u16(memory_map::kInputMode));
  constexpr std::array<u16, 10> kHelpPageModes = {1, 2, 3, 5, 7, 9, 10, 11, 12, 13};
  if (std::find(kHelpPageModes.begin(), kHelpPageModes.end(), mode) != kHelpPageModes.end()) {
    return unported("InputGame hover help page", 0x429B8C);
  }

  // Selections, drags and the unit or structure under the cursor.
  OV_ASSIGN(const u16 selected, player::count(image, player));
  OV_ASSIGN(const u16 structure, player::selected_structure(image, player));
  OV_ASSIGN(const u8 box, image.u8(memory_map::kBoxSelection));
  OV_ASSIGN(const u8 left, image.u8(memory_map::kLeftDown));
  if (selected == 0 && structure == 0xFFFF && box == 0 && left != 0) {
    return unported("InputGame hover held button", 0x42A6FD);
  }
  if (box != 0) return unported("InputGame hover flag", 0x42B85D);
  if (selected != 0) return unported("InputGame selected troops hover", 0x42A762);
  OV_ASSIGN(const u16 unit_hovered, image.u16(memory_map::kUnitHovered));
  if (unit_hovered != 0xFFFF) return unported("InputGame unit info", 0x42A793);
  OV_ASSIGN(const u16 structure_hovered, image.u16(memory_map::kStructureHovered));
  if (structure_hovered != 0xFFFF) return unported("InputGame structure info", 0x42AC1B);
  return {};
}

Status input(MemoriaJogo& image, u32 player, frame::EventLog& log) {
  // The per-frame resets and the Escape key.
  OV_TRY(resets(image));
  key_read(log, 27, kEscapeSite);
  OV_TRY(button_guard(image));
  // No box selection yet; the zone under the mouse.
  OV_TRY(image.set_u8(memory_map::kBoxSelection, 0));
  OV_ASSIGN(const u16 z, zone(image));
  OV_TRY(image.set_u16(memory_map::kMouseZone, z));
  // The focus flag must be clear.
  OV_TRY(guard(image, memory_map::kDigitFlag, 0x4293DC, "InputGame focus flag"));
  OV_TRY(keys_and_modes(image, log));
  // Zone 0 is the map, zones 1 to 8 scroll it.
  Hover state;
  if (z > 9) return unported("InputGame zone>=10", input_sites::kZoneDispatch);
  if (z == 9) return unported("InputGame zone9", 0x42C29F);
  if (z >= 1) {
    OV_TRY(scroll(image, z, state));
  } else {
    OV_TRY(hover(image, player, state));
  }
  // Publish the hover text.
  OV_TRY(field_hover::publish(image, state.text, state.value, state.delay));
  // Rain moves while it is on.
  OV_ASSIGN(const u8 raining, image.u8(memory_map::kRainFlag));
  if (raining != 0) OV_TRY(rain(image));
  return {};
}

Status rain(MemoriaJogo& image) {
  // Only a negative wind is reproduced.
  OV_ASSIGN(const u16 wind, image.u16(memory_map::kWind));
  if (static_cast<i16>(wind) >= 0) return unported("NextGouttes non-negative wind", 0x45AC56);
  const u32 w = wind & 0xFFu;
  // Rain mode 1 only; mode 2 is not reproduced.
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kRainFlag));
  if (mode == 2) return unported("NextGouttes mode 2", 0x45AC6B);
  if (mode != 1) return {};
  // Each drop falls and drifts with the wind.
  const i32 divisor = 5 - static_cast<i32>((256u - w) % 256u);
  if (divisor == 0) return unported("NextGouttes division zero", 0x45AD5E);
  const i32 drift = 20 / divisor;
  for (u32 i = 0; i < kRaindropCount; ++i) {
    const u32 drop = memory_map::kRaindrops + raindrop::kSize * i;
    OV_ASSIGN(const u16 h, image.get(drop, raindrop::kHorizontal));
    OV_ASSIGN(const u16 v, image.get(drop, raindrop::kVertical));
    OV_ASSIGN(const u8 phase, image.get(drop, raindrop::kPhase));
    const i32 vertical = (static_cast<i16>(v) + 20) % 446;
    const i32 horizontal = (static_cast<i16>(h) - drift + 510) % 510;
    OV_TRY(image.put(drop, raindrop::kVertical, static_cast<u16>(vertical)));
    OV_TRY(image.put(drop, raindrop::kHorizontal, static_cast<u16>(horizontal)));
    OV_TRY(image.put(drop, raindrop::kPhase, static_cast<u8>((phase + 1u) % 4u)));
  }
  return {};
}

Result<u32> icons(MemoriaJogo& image) {
  OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u16 selected, player::count(image, local));
  if (selected == 1) return unported("CalculIconeAction selected unit", input_sites::kActionIcons);
  OV_ASSIGN(const u16 structure, player::selected_structure(image, local));
  if (structure != 0xFFFF) return unported("CalculIconeAction selected structure", 0x45E9BF);
  for (u32 i = 0; i < kIconSlotCount; ++i) {
    const u32 slot = memory_map::kActionIcons + 6 * i;
    OV_ASSIGN(const u16 icon, image.get(slot, action_icon::kSprite));
    OV_ASSIGN(const u16 state, image.get(slot, action_icon::kKind));
    OV_ASSIGN(const u16 value, image.get(slot, action_icon::kValue));
    if (icon != kIconNone || state != 1 || value != 0) return unported("CalculIconeAction icon slot", 0x45EA64);
    OV_TRY(image.put(slot, action_icon::kSprite, kIconNone));
    OV_TRY(image.put(slot, action_icon::kKind, 1));
    OV_TRY(image.put(slot, action_icon::kValue, 0));
  }
  OV_TRY(image.set_u8(memory_map::kPanelRedraw, 0xFF));
  return 10u;
}

}  // namespace ov_core::screen_steps
