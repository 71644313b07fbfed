// The mouse zones of the game screen: the numbered screen rectangles that tell
// the input code what the mouse points at (scroll edges, minimap, panel and
// alliance buttons, the area below the view).
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/screen_records.hpp"
#include "util/fatal.hpp"

namespace ov_core::core_routines {

namespace {

using namespace zone_addr;

// A zone number outside the table would write over the words that follow it.
constexpr std::string_view kZoneOutsideTable = "MouseSetZone zone outside table";
constexpr u32 kZoneRoutineAddress = kInitGameZone;

// "InitGameZone" reproduces the game screen only.
constexpr std::string_view kMenuMode = "InitGameZone menu mode";

constexpr u32 kNoZone[4] = {0, 0, 1, 1};  // the rectangle of a zone that is switched off

PlannedWrite planned(u32 address, u8 size, u32 value) {
  PlannedWrite w;
  w.address = address;
  w.size = size;
  le::put_u32(w.data.data(), size == 2 ? (value & 0xFFFFu) : value);
  return w;
}

// A write plan on the stack, for the routines that make their plan's writes
// themselves: a call builds no vector. One zone plans at most five writes; the
// game screen at most 17 zones and two words.
template <std::size_t kCapacity>
class FixedPlan {
 public:
  void push_back(const PlannedWrite& w) {
    if (size_ == kCapacity) fatal("zone plan longer than its room");
    writes_[size_++] = w;
  }
  const PlannedWrite* begin() const noexcept { return writes_.data(); }
  const PlannedWrite* end() const noexcept { return writes_.data() + size_; }

 private:
  std::array<PlannedWrite, kCapacity> writes_{};
  std::size_t size_ = 0;
};

// Builds the write plan of zones; the highest zone is read from the image at the
// first zone and then kept here, since the plan's writes are not in the image yet.
template <class Plan>
class ZonePlanner {
 public:
  ZonePlanner(const MemoriaJogo& memory, Plan& plan) : memory_(memory), plan_(plan) {}

  Status set(u32 z, i32 x1, i32 y1, i32 x2, i32 y2) {
    return set(z, static_cast<u32>(x1), static_cast<u32>(y1), static_cast<u32>(x2), static_cast<u32>(y2));
  }
  Status set(u32 z, u32 x1, u32 y1, u32 x2, u32 y2) {
    z &= 0xFFFFu;
    if (z >= kZoneCount) return unported(kZoneOutsideTable, kZoneRoutineAddress);
    if (!highest_) {
      OV_ASSIGN(const u16 h, memory_.u16(memory_map::kZoneHighest));
      highest_ = h;
    }
    const u32 base = memory_map::kZones + zone::kSize * z;
    plan_.push_back(planned(base + 0, 4, x1 & 0xFFFFu));
    plan_.push_back(planned(base + 4, 4, y1 & 0xFFFFu));
    plan_.push_back(planned(base + 8, 4, x2 & 0xFFFFu));
    plan_.push_back(planned(base + 12, 4, y2 & 0xFFFFu));
    if (*highest_ < z) {
      highest_ = static_cast<u16>(z);
      plan_.push_back(planned(memory_map::kZoneHighest, 2, z));
    }
    return {};
  }
  Status off(u32 z) { return set(z, kNoZone[0], kNoZone[1], kNoZone[2], kNoZone[3]); }
  void word(u32 address, u32 value) { plan_.push_back(planned(address, 2, value)); }

 private:
  const MemoriaJogo& memory_;
  Plan& plan_;
  std::optional<u16> highest_;
};

// Mode 1: the zones of the game screen.
template <class Plan>
Result<u32> plan_game_screen(const MemoriaJogo& m, ZonePlanner<Plan>& z) {
  OV_ASSIGN(const u16 w16, m.u16(memory_map::kScreenWidth));
  OV_ASSIGN(const u16 h16, m.u16(memory_map::kScreenHeight));
  const i32 W = w16;
  const i32 H = h16;

  // The scroll edges and corners.
  OV_TRY(z.set(1, 0, 0, 1, 1));
  OV_TRY(z.set(2, 2, 0, W - 3, 1));
  OV_TRY(z.set(3, W - 2, 0, W - 1, 1));
  OV_TRY(z.set(4, W - 2, 2, W - 1, H - 3));
  OV_TRY(z.set(5, W - 2, H - 2, W - 1, H - 1));
  OV_TRY(z.set(6, 2, H - 2, W - 3, H - 1));
  OV_TRY(z.set(7, 0, H - 2, 1, H - 1));
  OV_TRY(z.set(8, 0, 2, 2, H - 3));
  OV_TRY(z.set(9, 0, 0, 0, 0));

  // Zone 10, the minimap.
  OV_ASSIGN(const u8 minimap, m.u8(memory_map::kMinimapShown));
  if (minimap != 0) {
    OV_ASSIGN(const u16 mx, m.u16(memory_map::kMinimapX));
    OV_ASSIGN(const u16 my, m.u16(memory_map::kMinimapY));
    OV_ASSIGN(const u16 mw, m.u16(memory_map::kMinimapWidth));
    OV_ASSIGN(const u16 mh, m.u16(memory_map::kMinimapHeight));
    OV_TRY(z.set(10, u32{mx}, u32{my}, u32{mx} + mw, u32{my} + mh));
  } else {
    OV_TRY(z.off(10));
  }

  // The bottom of the view and the local player's panel mode.
  OV_ASSIGN(const u16 vh, m.u16(memory_map::kViewHeight));
  const i32 E = static_cast<i32>(vh) * 32;
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u8 c, contact(m, local));
  OV_ASSIGN(const u8 L, m.u8(memory_map::kTradeState + c));

  // Zone 26, the panel button.
  if (L == 1 || L == 2) {
    i32 X = 0;
    if (W != 640) {
      OV_ASSIGN(const i32 p, panel(m));
      X = p;
    }
    OV_TRY(z.set(26, X + 45, E - X - 32, X + 76, E - X - 1));
  } else if (L == 3) {
    OV_ASSIGN(const u16 bx, m.u16(memory_map::kPanelBoxX));
    OV_ASSIGN(const u16 by, m.u16(memory_map::kPanelBoxY));
    OV_ASSIGN(const u16 bw, m.u16(memory_map::kPanelBoxWidth));
    OV_ASSIGN(const u16 bh, m.u16(memory_map::kPanelBoxHeight));
    OV_TRY(z.set(26, u32{bx}, u32{by}, u32{bx} + bw, u32{by} + bh));
  } else {
    OV_TRY(z.off(26));
  }

  // Zone 27, the message box button.
  OV_ASSIGN(const u16 box_write, m.u16(memory_map::kMessageBoxWrite));
  OV_ASSIGN(const u16 box_read, m.u16(memory_map::kMessageRead));
  if (box_write == box_read) {
    OV_TRY(z.off(27));
  } else {
    OV_ASSIGN(const i32 X, panel(m));
    OV_TRY(z.set(27, X, E - 32 - X, X + 45, E - X));
  }

  // Zones 28 to 31, the alliance buttons of the other players in contact.
  for (u32 k = 0; k < 4; ++k) {
    bool shown = false;
    if (k != local) {
      OV_ASSIGN(const u32 entry, m.u32(memory_map::kAllianceContact + 16u * local + 4u * k));
      shown = entry != 0;
    }
    if (!shown) {
      OV_TRY(z.off(28 + k));
      continue;
    }
    OV_ASSIGN(const i32 X, panel(m));
    OV_ASSIGN(const u16 vw, m.u16(memory_map::kViewWidth));
    const i32 Y = static_cast<i32>(vw) * 32 - X;
    const i32 step = 20 * static_cast<i32>(k);
    OV_TRY(z.set(28 + k, Y - 112 + step, E - 32 - X, Y - 93 + step, E - 1 - X));
  }

  // Zone 11, the area below the view.
  OV_TRY(z.set(11, 0, E, W, H));

  // The mouse test walks zones 1 to 31.
  z.word(memory_map::kZoneFirst, 1);
  z.word(memory_map::kZoneLast, 31);

  // The answer is the view's bottom.
  return static_cast<u32>(E) & 0xFFFFu;
}

}  // namespace

u32 PlannedWrite::value() const noexcept { return le::u32_at(data.data()); }

Result<i32> panel(const MemoriaJogo& memory) {
  OV_ASSIGN(const u8 offset, memory.u8(memory_map::kViewMargin));
  return static_cast<i32>(static_cast<i8>(offset)) * 32;
}

namespace {

template <class Plan>
Result<u32> plan_init_zone(const MemoriaJogo& memory, u32 mode, Plan& plan) {
  // Modes outside 1 to 4 set nothing.
  const u32 selector = mode - 1u;
  if ((selector & 0xFFFFu) >= 4) return selector;
  // The menu screens have zones of their own.
  if ((selector & 0xFFFFu) != 0) return unported(kMenuMode, kZoneRoutineAddress);
  ZonePlanner<Plan> planner(memory, plan);
  return plan_game_screen(memory, planner);
}

}  // namespace

Result<u32> init_zone_plan(const MemoriaJogo& memory, u32 mode, ZonePlan& plan) {
  return plan_init_zone(memory, mode, plan);
}

Result<u32> init_zone(MemoriaJogo& memory, u32 mode) {
  FixedPlan<96> plan;
  const Result<u32> result = plan_init_zone(memory, mode, plan);
  // The writes planned before a failed read are still made.
  for (const PlannedWrite& w : plan) OV_TRY(memory.write(w.address, w.bytes()));
  return result;
}

Status zone(MemoriaJogo& memory, u32 z, u32 x1, u32 y1, u32 x2, u32 y2) {
  FixedPlan<5> plan;
  ZonePlanner<FixedPlan<5>> planner(memory, plan);
  OV_TRY(planner.set(z, x1, y1, x2, y2));
  for (const PlannedWrite& w : plan) OV_TRY(memory.write(w.address, w.bytes()));
  return {};
}

}  // namespace ov_core::core_routines
