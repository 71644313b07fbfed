// The placement mode (3): the panel armed a structure type; the first
// selected unit, a builder, shows where it would fit and a click orders it
// built. Where it may not stand the pointer shows the forbidden sign (the
// ghost outlines the cells that refuse it) and a click orders nothing. A wall
// stays armed for its next piece until the builder's list of ten pieces is
// full.
#include "input/player_input.hpp"
#include "input/player_input_internal.hpp"
#include "input/player_orders.hpp"
#include "input/pointer_modes.hpp"
#include "input/pointer_on_map.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "structures/placement_check.hpp"

namespace ov_core::player_input {

using namespace detail;

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

constexpr u8 kBuilder = 7;
constexpr u8 kWall = 9;
constexpr u8 kNothingArmed = 0xFF;
constexpr u32 kBuildSite = 0x42A03C;

Status leave(MemoriaJogo& image) {
  OV_TRY(image.set_u8(mm::kBoxSelection, 0));
  OV_TRY(image.set_u16(mm::kInputMode, 0));
  OV_TRY(image.set_u8(mm::kPanelRedraw, kRedrawIcons));
  return image.set_u8(mm::kArmedValue, kNothingArmed);
}

}  // namespace

Status placement(MemoriaJogo& image, u32 p, u16 cell) {
  OV_ASSIGN(const u16 f, player::first(image, p));
  OV_TRY(image.set_u16(mm::kPanelFirstUnit, f));
  if (f == kNone) return leave(image);
  OV_ASSIGN(const u32 record, mm::unit_record(image, f));
  OV_ASSIGN(const u8 type, image.get(record, unit::kType));
  if (type != kBuilder) return leave(image);
  OV_ASSIGN(const u8 t, image.u8(mm::kArmedValue));
  if (t == kWall) {
    OV_ASSIGN(const bool full, wall_complete(image, p));
    if (full) return leave(image);
  }
  OV_ASSIGN(const u32 fits, placement_check::placeable(image, t, cell, f));
  if ((fits & 0xFFu) == 0) return Input::cursor(image, shape::kForbidden, 0);
  OV_ASSIGN(const bool click, Input::clicked(image));
  if (!click) return {};
  OV_TRY(player::order(image, p, OrderTag::Build, {t, cell, 0, 0}, kBuildSite));
  if (t != kWall) return leave(image);
  return {};
}

}  // namespace ov_core::player_input
