/*
 * Keeps a list of destinations per unit inside the image and feeds them to the units one at a
 * time. order appends a cell or, for an idle unit with nothing queued, calls start at once; tick
 * later takes the front cell of a queued unit that has become idle and calls start too. replaced
 * works the other way and drops lists, so it belongs before the new order is carried out. A list
 * is put back only while it still holds a cell, and its owner field tells whose orders it carries.
 */
#include "input/order_queue_steps.hpp"

#include <algorithm>
#include <optional>

#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/order_queue.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::order_queue {

namespace {

using memory::MemoriaJogo;

constexpr u32 kAckVoice = 11;  // the voice a unit answers a queued destination with

// The tags whose orders replace what the whole selection does.
constexpr bool replaces_selection(u32 tag) noexcept {
  // Tag 40, the queue order itself, is not in the set, so adding a destination keeps the earlier
  // ones.
  return (tag >= 4 && tag <= 8) || tag == 14 || tag == 16 || (tag >= 18 && tag <= 22) || tag == 32 || tag == 34 ||
         tag == 37;
}

// The unit's acknowledgement voice.
Status acknowledge(MemoriaJogo& image, u32 unit) {
  return unit_voices::ask(image, static_cast<u16>(unit), kAckVoice, 0);
}

}  // namespace

bool enabled(const MemoriaJogo& image) noexcept { return (image.rules() & kRuleBit) != 0; }

std::vector<u16> queued_units(const MemoriaJogo& image) { return image.order_queue().units(); }

Status order(MemoriaJogo& image, u32 player, u32 cell) {
  if (!enabled(image))
    return unported("ProcessInputGame tag 40 without the order-queue rule", memory_map::kOrderNoHandler);
  // Only players 0 to 4 have order slots; a queue entry of any other owner
  // could not be saved.
  if (player > kMaxOwner) return unported("order queue player", memory_map::kOrderNoHandler);
  const u8 p = static_cast<u8>(player);
  const u16 c = static_cast<u16>(cell);

  OV_ASSIGN(const std::vector<u32> selection, player::selections(image, p));
  if (selection.empty()) return {};
  OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));

  bool answered = false;
  for (const u32 u : selection) {
    // A selection entry past the unit table names no unit.
    if (u > kMaxUnit) continue;
    OV_ASSIGN(const bool alive, player::alive(image, u));
    if (!alive) continue;
    OV_ASSIGN(const u32 record, player::unit(image, u));
    OV_ASSIGN(const u8 owner, image.get(record, unit::kOwner));
    if (owner != p) continue;

    // Extend the unit's own list; another player's list is dropped.
    std::optional<Waypoints> taken = image.order_queue().take(static_cast<u16>(u));
    Waypoints w;
    w.owner = p;
    bool full = false;
    if (taken && taken->owner == p) {
      // take has already removed the list, so a full one must be put back unchanged; the new cell
      // is dropped, yet the unit may still answer below.
      if (taken->cells.size() >= kMaxCells) {
        full = true;
        image.order_queue().put(static_cast<u16>(u), std::move(*taken));
      } else {
        w = std::move(*taken);
      }
    }
    if (!full) {
      w.cells.push_back(c);
      OV_ASSIGN(const u8 state, image.get(record, unit::kState));
      // The size is tested too because an idle unit can still have cells waiting for the next
      // tick: with {a} queued, adding b gives {a, b}, and a must go first.
      if (w.cells.size() == 1 && state == to_u8(UnitState::Idle)) {
        OV_TRY(start(image, u, c));
      } else {
        image.order_queue().put(static_cast<u16>(u), std::move(w));
      }
    }

    // One unit of the selection answers, never a machine.
    if (answered) continue;
    OV_ASSIGN(const u8 type, image.get(record, unit::kType));
    if (is_machine(as_unit_type(type))) continue;
    answered = true;
    if (p == local) OV_TRY(acknowledge(image, u));
  }
  return {};
}

Status tick(MemoriaJogo& image) {
  if (!enabled(image) || image.order_queue().empty()) return {};
  // The loop walks a copy of the indices, since drop, take and put change the queue underneath it.
  for (const u16 u : queued_units(image)) {
    const Waypoints* w = image.order_queue().find(u);
    if (w == nullptr) continue;
    const u8 queued_by = w->owner;

    OV_ASSIGN(const bool alive, player::alive(image, u));
    OV_ASSIGN(const u32 record, player::unit(image, u));
    OV_ASSIGN(const u8 owner, image.get(record, unit::kOwner));
    OV_ASSIGN(const u8 placed, image.get(record, unit::kPlaced));
    if (!alive || owner != queued_by || placed == 0) {
      image.order_queue().drop(u);
      continue;
    }
    OV_ASSIGN(const u8 state, image.get(record, unit::kState));
    if (state != to_u8(UnitState::Idle)) continue;

    // The next destination, dropping the entry with its last cell.
    Waypoints next = *image.order_queue().take(u);
    const u16 c = next.cells.front();
    next.cells.erase(next.cells.begin());
    // Stored before start runs: {a, b, c} leaves {b, c} here and sends the unit to a. A unit gets
    // one cell per tick.
    if (!next.cells.empty()) image.order_queue().put(u, std::move(next));
    OV_TRY(start(image, u, c));
  }
  return {};
}

// spawn::order hands back the address of the unit's record, which is where the current frame
// counter is then written.
Status start(MemoriaJogo& image, u32 unit, u32 cell) {
  OV_ASSIGN(const u32 record, spawn::order(image, unit, cell));
  OV_ASSIGN(const u32 now, image.u32(memory_map::kFrameCounter));
  return image.put(record, unit::kOrderFrame, now);
}

Status replaced(MemoriaJogo& image, u32 player, u32 tag, const std::array<u32, 5>& record) {
  if (!enabled(image) || image.order_queue().empty() || tag > to_u16(OrderTag::Rest)) return {};
  if (replaces_selection(tag)) {
    OV_ASSIGN(const std::vector<u32> selection, player::selections(image, player));
    for (const u32 u : selection) {
      // The bound is tested on the full word; cut first, 65541 would drop the list of unit 5.
      if (u <= kMaxUnit) image.order_queue().drop(static_cast<u16>(u));
    }
  } else if (tag == to_u16(OrderTag::Unload)) {
    const u32 u = record[1];
    if (u <= kMaxUnit) image.order_queue().drop(static_cast<u16>(u));
  }
  return {};
}

}  // namespace ov_core::order_queue
