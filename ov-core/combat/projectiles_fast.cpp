// The projectile passes' fast path: what projectiles.cpp's calcul_plain
// does, with the slots read from one view of the table, the table logged
// once for the step, a plain pixel of flight worked out in place, a run of
// passes in which every moving projectile only flies taken record by
// record, and the slots that wait passed over.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <type_traits>

#include "combat/projectiles.hpp"
#include "combat/projectiles_internal.hpp"
#include "state/projectile_record.hpp"
#include "state/record_field.hpp"

namespace ov_core::projectiles {

namespace {

using detail::field_at;
using detail::flies;
using detail::put_at;
using detail::waits;

// One pixel of flight on the record's bytes at `rec`, when it neither starts
// the follow-up nor arrives: true when it was; false, with nothing changed,
// for any other step.
__attribute__((always_inline)) inline bool pixel_on(u8* rec) {
  const u8 step = static_cast<u8>(field_at(rec, projectile::kStep) + 1u);
  if (field_at(rec, projectile::kFollowUp) != 0 && field_at(rec, projectile::kFollowStep) == step) return false;
  const u16 left = field_at(rec, projectile::kStepsLeft);
  if (left == 0) return false;
  put_at(rec, projectile::kStep, step);
  // Straight while the error term is negative, else diagonal.
  const i16 e = field_at(rec, projectile::kError);
  const bool straight = e < 0;
  const i16 move = field_at(rec, straight ? projectile::kStraight : projectile::kDiagonal);
  const i16 inc = field_at(rec, straight ? projectile::kErrorStraight : projectile::kErrorDiagonal);
  const u32 p = field_at(rec, projectile::kPacked) + static_cast<u32>(static_cast<i32>(move));
  put_at(rec, projectile::kError, static_cast<i16>((e + inc) & 0xFFFF));
  put_at(rec, projectile::kPacked, p);
  put_at(rec, projectile::kX, static_cast<u16>(p & 0x1FFFu));
  put_at(rec, projectile::kStepsLeft, static_cast<u16>(left - 1u));
  put_at(rec, projectile::kY, static_cast<u16>(p >> 13));
  if (field_at(rec, projectile::kArc) != 0) {
    const u32 height = field_at(rec, projectile::kHeight);
    const u16 rise = field_at(rec, projectile::kHeightStep);
    put_at(rec, projectile::kHeight, height + rise);
  }
  return true;
}

// How many plain pixels of flight (pixel_on() steps that return true) the
// record at `rec` takes in a row from now: up to its arrival and to the step
// before its follow-up starts.
u32 plain_run(const u8* rec) {
  u32 run = field_at(rec, projectile::kStepsLeft);
  if (field_at(rec, projectile::kFollowUp) != 0) {
    const u8 step = field_at(rec, projectile::kStep);
    run = std::min<u32>(run, static_cast<u8>(field_at(rec, projectile::kFollowStep) - step - 1u));
  }
  return run;
}

// `n` pixels of flight in a row on the record at `rec`, none of which starts
// the follow-up or arrives (plain_run() is at least `n`): the same values as
// `n` calls of pixel_on(), each field written once with its last value.
void pixels_on(u8* rec, u32 n) {
  const i16 straight_move = field_at(rec, projectile::kStraight);
  const i16 diagonal_move = field_at(rec, projectile::kDiagonal);
  const i16 straight_inc = field_at(rec, projectile::kErrorStraight);
  const i16 diagonal_inc = field_at(rec, projectile::kErrorDiagonal);
  i16 e = field_at(rec, projectile::kError);
  u32 p = field_at(rec, projectile::kPacked);
  for (u32 k = 0; k < n; ++k) {
    const bool straight = e < 0;
    p += static_cast<u32>(static_cast<i32>(straight ? straight_move : diagonal_move));
    e = static_cast<i16>((e + (straight ? straight_inc : diagonal_inc)) & 0xFFFF);
  }
  put_at(rec, projectile::kStep, static_cast<u8>(field_at(rec, projectile::kStep) + n));
  put_at(rec, projectile::kError, e);
  put_at(rec, projectile::kPacked, p);
  put_at(rec, projectile::kX, static_cast<u16>(p & 0x1FFFu));
  put_at(rec, projectile::kStepsLeft, static_cast<u16>(field_at(rec, projectile::kStepsLeft) - n));
  put_at(rec, projectile::kY, static_cast<u16>(p >> 13));
  if (field_at(rec, projectile::kArc) != 0) {
    const u32 rise = field_at(rec, projectile::kHeightStep);
    put_at(rec, projectile::kHeight, field_at(rec, projectile::kHeight) + rise * n);
  }
}

// What a movement pass reads of a slot.
struct Slot {
  u8 kind = 0;
  u8 frame = 0;
};

// Whether slot `i` (its record at `r`) moves in this pass: it is active and
// was not launched during the pass; `s` then holds its kind and frame. Read
// from `table`, a view of the whole table, or field by field, as advance()
// reads them, when the view is empty.
Result<bool> slot_moves(const MemoriaJogo& mem, ByteView table, u32 r, u32 i, Slot& s) {
  if (!table.empty()) {
    const u8* rec = table.data() + projectile::kSize * i;
    if (field_at(rec, projectile::kActive) == 0 || field_at(rec, projectile::kNew) != 0) return false;
    s.kind = field_at(rec, projectile::kKind);
    s.frame = field_at(rec, projectile::kFrame);
    return true;
  }
  OV_ASSIGN(const u8 active, mem.get(r, projectile::kActive));
  if (active == 0) return false;
  OV_ASSIGN(const u8 launched, mem.get(r, projectile::kNew));
  if (launched != 0) return false;
  OV_ASSIGN(s.kind, mem.get(r, projectile::kKind));
  OV_ASSIGN(s.frame, mem.get(r, projectile::kFrame));
  return true;
}

}  // namespace

Result<u32> calcul(MemoriaJogo& mem) {
  if (mem.plain_rules()) return calcul_plain(mem);
  OV_ASSIGN(const u32 table, detail::animate(mem));
  auto record = [table](u32 i) { return table + projectile::kSize * i; };

  // Thirty movement passes; a projectile launched during a pass first moves
  // in the next one. The slots are read from one view of the whole table,
  // taken again after any write but a plain pixel of flight (any other step
  // may change the image anywhere); a table not in one region is read field
  // by field, as the view would not fail where those reads succeed.
  constexpr u32 kTableBytes = projectile::kSlots * projectile::kSize;
  bool table_logged = false;
  std::optional<ByteView> slots;
  // The table's bytes to change in place, as plain_pixel() would, while
  // `slots` is current and the table is logged: null when its writes must
  // go through the image.
  u8* in_place = nullptr;
  // While `slots` is a view of the table and `listed`: from each slot on,
  // the first one that moves (kSlots: none), and whether it flies. A plain
  // pixel of flight changes none of the fields that decide them, so they
  // hold over passes until the view is taken again. Once the table is
  // logged, slots that wait are left out too (before, the first moving slot
  // still logs it).
  std::array<u8, projectile::kSlots + 1> next_moving{};
  std::array<bool, projectile::kSlots> flying{};
  bool listed = false;
  const auto list = [&] {
    const u8* bytes = slots->data();
    u8 first = projectile::kSlots;
    next_moving[projectile::kSlots] = first;
    for (u32 k = projectile::kSlots; k-- > 0;) {
      const u8* rec = bytes + projectile::kSize * k;
      if (field_at(rec, projectile::kActive) != 0 && field_at(rec, projectile::kNew) == 0) {
        const u8 kind = field_at(rec, projectile::kKind);
        flying[k] = flies(kind);
        if (!table_logged || flying[k] || !waits(kind, field_at(rec, projectile::kFrame))) first = static_cast<u8>(k);
      }
      next_moving[k] = first;
    }
    listed = true;
  };
  // The view of the table, taken again when it was let go.
  const auto view = [&] {
    if (slots) return;
    slots = mem.read(table, kTableBytes).value_or(ByteView());
    in_place = table_logged && !slots->empty() ? mem.unlogged(table, kTableBytes) : nullptr;
    listed = false;
  };
  for (u32 pass = 0; pass < kPasses; ++pass) {
    // From the second pass on (the first one clears the launched flags set
    // before it), passes in which every moving slot takes a plain pixel of
    // flight change nothing but those records' own bytes and launch nothing:
    // the run of such passes is taken slot after slot, each record's pixels
    // at once, with the same bytes at its end.
    if (pass > 0) {
      view();
      if (in_place != nullptr) {
        if (!listed) list();
        u32 run = kPasses - pass;
        for (u32 i = next_moving[0]; i < projectile::kSlots && run > 0; i = next_moving[i + 1]) {
          run = flying[i] ? std::min(run, plain_run(in_place + projectile::kSize * i)) : 0;
        }
        if (run > 0) {
          for (u32 i = next_moving[0]; i < projectile::kSlots; i = next_moving[i + 1]) {
            pixels_on(in_place + projectile::kSize * i, run);
          }
          pass += run - 1;
          continue;
        }
      }
    }
    // Whether a step of this pass went through advance(), which may launch.
    bool stepped = false;
    for (u32 i = 0; i < projectile::kSlots; ++i) {
      view();
      Slot s;
      if (!slots->empty()) {
        if (!listed) list();
        // The run of plain pixels of flight, in place, up to the first
        // other step (that pixel_on() leaves as it was).
        if (in_place != nullptr) {
          while ((i = next_moving[i]) < projectile::kSlots && flying[i] && pixel_on(in_place + projectile::kSize * i)) {
            ++i;
          }
        } else {
          i = next_moving[i];
        }
        if (i >= projectile::kSlots) break;
        const u8* rec = slots->data() + projectile::kSize * i;
        s.kind = field_at(rec, projectile::kKind);
        s.frame = field_at(rec, projectile::kFrame);
      } else {
        OV_ASSIGN(const bool moves, slot_moves(mem, *slots, record(i), i, s));
        if (!moves) continue;
      }
      // The passes write the table thousands of times in one step: from the
      // first move on, the undo log keeps its old bytes once, not field by field.
      if (!table_logged) {
        mem.log_once(table, kTableBytes);
        table_logged = true;
        in_place = slots->empty() ? nullptr : mem.unlogged(table, kTableBytes);
      }
      // Most steps change nothing (an explosion before its last frame) or
      // are a plain pixel of flight, which changes only the record's own
      // bytes, in place: the view of the table stays current.
      if (flies(s.kind)) {
        if (in_place != nullptr && pixel_on(in_place + projectile::kSize * i)) continue;
      } else if (waits(s.kind, s.frame)) {
        continue;
      }
      OV_TRY(detail::advance_as(mem, record(i), s.kind, s.frame, hit_cell));
      stepped = true;
      slots.reset();
    }
    // Only a launch sets a slot's launched flag, and the first pass cleared
    // those set before the step: a pass with no step through advance() has
    // none to clear (and its reads would succeed as the last pass's did).
    if (pass > 0 && !stepped) continue;
    for (u32 i = 0; i < projectile::kSlots; ++i) {
      view();
      u8 launched = 0;
      if (!slots->empty()) {
        launched = slots->data()[projectile::kSize * i + projectile::kNew.offset];
      } else {
        OV_ASSIGN(launched, mem.get(record(i), projectile::kNew));
      }
      if (launched == 0) continue;
      OV_TRY(mem.put(record(i), projectile::kNew, 0));
      slots.reset();
    }
  }

  return 0u;
}

}  // namespace ov_core::projectiles
