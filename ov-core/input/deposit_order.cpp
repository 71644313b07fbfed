// The two-step deposit order: with Ctrl held over transporters (mode 8) a
// click on a field, a mine, a sack or an own depot chooses where the load
// comes from (mode 9); the next click on open ground or on an own depot the
// selection may serve sends the selection to carry it there.
#include <array>
#include <iterator>

#include "input/player_input.hpp"
#include "input/player_input_internal.hpp"
#include "input/selection_questions.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"

namespace ov_core::player_input {

using namespace detail;

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

constexpr u16 kCursorSource = 7741;     // choose where the load comes from
constexpr u16 kCursorDeposit = 7744;    // put it down here
constexpr u16 kCursorForbidden = 7694;  // not here
constexpr u32 kDepositSite = 0x429C88;
// The order of each source kind: a mine, a field, a sack or other ground, a
// depot structure.
constexpr OrderTag kSourceOrders[] = {OrderTag::Mine, OrderTag::Harvest, OrderTag::Transport, OrderTag::CaveUnload};

// An own depot that the selection may deliver to.
Result<bool> own_depot(MemoriaJogo& image, u32 p, u16 d) {
  OV_ASSIGN(const bool depot, pages::is_depot(image, d));
  if (!depot) return false;
  OV_ASSIGN(const bool may, pages::can_deposit(image, p, d));
  if (!may) return false;
  OV_ASSIGN(const u32 record, mm::structure_record(d));
  OV_ASSIGN(const u8 owner, image.get(record, structure::kOwner));
  return owner == p;
}

}  // namespace

Status arm_deposit(MemoriaJogo& image, u16 cell, u32 source_kind, u32 work_kind) {
  OV_ASSIGN(const u32 counter, image.u32(mm::kFrameCounter3));
  OV_TRY(Input::cursor(image, kCursorSource, counter % 3));
  OV_ASSIGN(const bool click, Input::clicked(image));
  if (!click) return {};
  OV_TRY(image.set_u16(mm::kInputMode, kModeDeposit));
  OV_TRY(image.set_u16(mm::kDepotKind, static_cast<u16>(source_kind)));
  OV_TRY(image.set_u16(mm::kDepotTarget, cell));
  return image.set_u8(mm::kDepotCarrier, static_cast<u8>(work_kind));
}

Status deposit(MemoriaJogo& image, u32 p, u16 cell) {
  OV_ASSIGN(const u16 d, image.u16(mm::kStructureHovered));
  if (d != kNone) {
    OV_ASSIGN(const bool fits, own_depot(image, p, d));
    if (!fits) return Input::cursor(image, kCursorForbidden, 0);
  }
  OV_ASSIGN(const u32 counter, image.u32(mm::kFrameCounter3));
  OV_TRY(Input::cursor(image, kCursorDeposit, counter % 3));
  OV_ASSIGN(const bool click, Input::clicked(image));
  if (!click) return {};
  OV_ASSIGN(const u16 kind, image.u16(mm::kDepotKind));
  if (kind < std::size(kSourceOrders)) {
    OV_ASSIGN(const u16 source, image.u16(mm::kDepotTarget));
    OV_ASSIGN(const u8 work, image.u8(mm::kDepotCarrier));
    const bool ground = d == kNone;
    const std::array<u32, 4> words = {source, ground ? 1u : 2u, ground ? u32{cell} : u32{d}, work};
    OV_TRY(player::order(image, p, kSourceOrders[kind], words, kDepositSite));
  }
  OV_TRY(image.set_u16(mm::kInputMode, kModeNormal));
  return Input::point(image, cell);
}

}  // namespace ov_core::player_input
