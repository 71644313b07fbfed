// The minimap zone of the input pass: dragging the minimap with the right
// button, and the left button held on it moving the view or the selection.
#include "input/input_sites.hpp"
#include "input/player_input.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::player_input {

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

constexpr u16 kCursorSelection = 7669;  // animated over eight frames
constexpr u16 kCursorDrag = 7691;
constexpr u32 kCaseSite = 0x46A224;
constexpr u32 kCenterSite = 0x46A273;
constexpr u32 kGameZones = 1;  // the zones of the game screen

struct Sizes {
  i32 map_w, map_h, mini_w, mini_h;
};

Result<Sizes> sizes(const MemoriaJogo& image) {
  OV_ASSIGN(const u16 map_w, image.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 map_h, image.u16(mm::kMapHeight));
  OV_ASSIGN(const u16 mini_w, image.u16(mm::kMinimapWidth));
  OV_ASSIGN(const u16 mini_h, image.u16(mm::kMinimapHeight));
  return Sizes{map_w, map_h, mini_w, mini_h};
}

// One axis of the view origin for minimap point `at`; divisions truncate
// toward zero. A negative origin becomes 0, and the view stays on the map
// (a map smaller than the view keeps the origin at 0).
i32 origin(i32 at, i32 view, i32 map, i32 mini) {
  const i32 half = mini * view / map / 2;
  i32 o = map * (at - half) / mini;
  if ((o & 0x8000) != 0) o = 0;
  if (o + view > map) o = map > view ? map - view : 0;
  return o;
}

// The right button drags the minimap: the first frame keeps where the mouse
// took it, the following ones move it there.
Status drag(MemoriaJogo& image, u16 mouse_x, u16 mouse_y) {
  OV_TRY(image.set_u16(mm::kCursorShape, kCursorDrag));
  OV_ASSIGN(const u8 dragging, image.u8(mm::kPendingRight));
  if (dragging != 0) {
    state::Registers r;
    r.eax = mouse_x;
    r.edx = 0;
    r.ebx = 1;
    r.ecx = mouse_y;
    OV_TRY(discovery::set_minimap_position(image, r));
    OV_TRY(core_routines::init_zone(image, kGameZones));
    return {};
  }
  OV_TRY(image.set_u8(mm::kPendingRight, 1));
  OV_ASSIGN(const u16 left, image.u16(mm::kMinimapX));
  OV_ASSIGN(const u16 top, image.u16(mm::kMinimapY));
  OV_TRY(image.set_u16(mm::kMinimapOffsetX, static_cast<u16>(left - mouse_x)));
  return image.set_u16(mm::kMinimapOffsetY, static_cast<u16>(top - mouse_y));
}

}  // namespace

Result<u16> minimap_case(const MemoriaJogo& image, u16 x, u16 y) {
  OV_ASSIGN(const Sizes s, sizes(image));
  if (s.mini_w == 0 || s.mini_h == 0) return unported("MiniMapGetCase division by zero", kCaseSite);
  const u32 column = u32{x} * static_cast<u32>(s.map_w) / static_cast<u32>(s.mini_w);
  const u32 row = u32{y} * static_cast<u32>(s.map_h) / static_cast<u32>(s.mini_h);
  return static_cast<u16>(column + 256 * row);
}

Status minimap_center(MemoriaJogo& image, u16 x, u16 y, u32 x_address, u32 y_address) {
  OV_ASSIGN(const Sizes s, sizes(image));
  if (s.map_w == 0 || s.map_h == 0 || s.mini_w == 0 || s.mini_h == 0) {
    return unported("MiniMapGetCenterSelect division by zero", kCenterSite);
  }
  OV_ASSIGN(const u16 view_w, image.u16(mm::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(mm::kViewHeight));
  OV_TRY(image.set_u16(x_address, static_cast<u16>(origin(x, view_w, s.map_w, s.mini_w))));
  return image.set_u16(y_address, static_cast<u16>(origin(y, view_h, s.map_h, s.mini_h)));
}

Status minimap(MemoriaJogo& image, u32 p) {
  OV_ASSIGN(const u16 selected, player::count(image, p));
  if (selected != 0) {
    OV_ASSIGN(const u32 counter, image.u32(mm::kFrameCounter2));
    OV_TRY(Input::cursor(image, kCursorSelection, counter & 7));
  }
  OV_ASSIGN(const u16 mouse_x, image.u16(mm::kMouseX));
  OV_ASSIGN(const u16 mouse_y, image.u16(mm::kMouseY));
  OV_ASSIGN(const u8 right, image.u8(mm::kRightDown));
  if (right != 0) {
    OV_TRY(drag(image, mouse_x, mouse_y));
  } else {
    OV_TRY(image.set_u8(mm::kPendingRight, 0));
  }
  // Every frame the left button is held, not only on a click.
  OV_ASSIGN(const u8 left, image.u8(mm::kLeftDown));
  if (left == 0) return {};
  OV_ASSIGN(const u16 mini_x, image.u16(mm::kMinimapX));
  OV_ASSIGN(const u16 mini_y, image.u16(mm::kMinimapY));
  const u16 x = static_cast<u16>(mouse_x - mini_x);
  const u16 y = static_cast<u16>(mouse_y - mini_y);
  if (selected == 0) return minimap_center(image, x, y, mm::kOriginX, mm::kOriginY);
  OV_ASSIGN(const u16 cell, minimap_case(image, x, y));
  OV_TRY(player::order(image, p, OrderTag::Move, {cell, 0, 0, 0}, input_sites::kZoneOrder));
  return {};
}

}  // namespace ov_core::player_input
