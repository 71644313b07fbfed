// The resource counters of the panel and the relations between players:
// sympathy events, the peace rounds and the alliance proposal timers.
#include <algorithm>
#include <array>

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/sympathy_event_record.hpp"
#include "util/arith.hpp"

namespace ov_core::economy {

namespace {

using memory::MemoriaJogo;

// The four decimal digits of a shown amount: units, tens, hundreds and
// thousands (the thousands digit may exceed 9).
std::array<u32, 4> digits(u16 v) {
  return {u32{v} % 10u, (u32{v} % 100u) / 10u, (u32{v} % 1000u) / 100u, u32{v} / 1000u};
}

// Moves one shown resource amount one digit step towards its stock.
Status roll_one(MemoriaJogo& mem, u32 record) {
  // The shown amount and the stock.
  OV_ASSIGN(const u16 shown, mem.get(record, stock::kShown));
  OV_ASSIGN(const u16 stock, mem.get(record, stock::kAmount));
  // Their digits.
  std::array<u32, 4> s = digits(shown);
  const std::array<u32, 4> t = digits(stock);
  // Each digit on its own: up on the second call of a pair, down on the first.
  for (u32 j = 0; j < 4; ++j) {
    const u8 bit = static_cast<u8>(1u << j);
    OV_ASSIGN(const u8 flags, mem.get(record, stock::kRolling));
    const bool waiting = (flags & bit) != 0;
    if (s[j] == t[j] && !waiting) continue;
    OV_TRY(mem.set_u8(memory_map::kEventPending, 1));
    if (s[j] < t[j] && waiting) ++s[j];
    if (s[j] > t[j] && !waiting) --s[j];
    OV_TRY(mem.put(record, stock::kRolling, static_cast<u8>(flags ^ bit)));
  }
  // The new shown amount.
  const u32 value = s[0] + 10u * s[1] + 100u * s[2] + 1000u * s[3];
  return mem.put(record, stock::kShown, static_cast<u16>(value));
}

// Sets p's sympathy towards q to its sum with `change`, kept within -50 to 50.
Status add_sympathy(MemoriaJogo& mem, u32 p, u32 q, i32 change) {
  OV_ASSIGN(const u32 record, player_record(mem, p));
  OV_ASSIGN(const i16 now, mem.get(record, alliance::kSympathies, q));
  const i64 sum = i64{now} + i64{change};
  const i64 kept = std::clamp<i64>(sum, kSympathyMin, kSympathyMax);
  return mem.put(record, alliance::kSympathies, q, static_cast<i16>(kept));
}

}  // namespace

Status roll_resources(MemoriaJogo& mem) {
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
  // The resource records of a fifth player would be the bytes that follow the
  // table; they are never rolled.
  if (local >= kPlayers)
    return unported("CalculMatiere local player outside the resource table", memory_map::kProviderAddress);
  for (u32 r = 0; r < 4; ++r) {
    OV_TRY(roll_one(mem, memory_map::kPlayerStock + stock::kPlayerSize * local + stock::kSlotSize * r));
  }
  return {};
}

Status sympathy(MemoriaJogo& mem, u32 a, u32 b, u32 event) {
  // Only between two different players 0 to 3.
  if (a >= kPlayers || b >= kPlayers || a == b) return {};
  // Eliminated players keep their sympathies.
  OV_ASSIGN(const u8 gone_a, mem.u8(memory_map::kAiStatus + ai_status::kSize * a));
  OV_ASSIGN(const u8 gone_b, mem.u8(memory_map::kAiStatus + ai_status::kSize * b));
  if (gone_a != 0 || gone_b != 0) return {};
  // Count the event.
  const u64 at = u64{memory_map::kSympathyEvents} + u64{sympathy_event::kSize} * event;
  if (at + sympathy_event::kSize > 0x100000000ull)
    return unported("MAJSympathie event kind", memory_map::kProviderAddress);
  const u32 e = static_cast<u32>(at);
  OV_ASSIGN(const u32 count, mem.get(e, sympathy_event::kCount));
  const u32 raised = count + 1;
  OV_TRY(mem.put(e, sympathy_event::kCount, raised));
  OV_ASSIGN(const u32 threshold, mem.get(e, sympathy_event::kThreshold));
  if (raised < threshold) return {};
  // The event acts: start counting again, on the pairs its scope names.
  OV_TRY(mem.put(e, sympathy_event::kCount, 0));
  OV_ASSIGN(const u8 scope, mem.get(e, sympathy_event::kScope));
  OV_ASSIGN(const i32 change, mem.get(e, sympathy_event::kChange));
  // Each pair's sympathy moves by the change.
  if (scope != 1) return add_sympathy(mem, a, b, change);
  for (u32 t = 0; t < kPlayers; ++t) {
    for (u32 v = 0; v < kPlayers; ++v) {
      if (t != v) OV_TRY(add_sympathy(mem, t, v, change));
    }
  }
  return {};
}

Status peace_sympathy(MemoriaJogo& mem) {
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % kPeacePeriod != 0) return {};
  for (u32 a = 0; a < kPlayers; ++a) {
    for (u32 b = 0; b < kPlayers; ++b) {
      const u32 counter = memory_map::kAttackCounters + 20 * a + 4 * b;
      OV_ASSIGN(const u32 attacks, mem.u32(counter));
      if (a != b && attacks == 0) OV_TRY(sympathy(mem, a, b, kPeaceEvent));
      OV_TRY(mem.set_u32(counter, 0));
    }
  }
  return {};
}

Status alliance_timers(MemoriaJogo& mem) {
  for (u32 i = 0; i < kPlayers; ++i) {
    for (u32 j = 0; j < kPlayers; ++j) {
      const u32 timer = memory_map::kAllianceContact + 16 * i + 4 * j;
      OV_ASSIGN(const u32 t, mem.u32(timer));
      if (t == 0) continue;
      OV_TRY(mem.set_u32(timer, t - 1));
      if (t != 1) continue;
      // j's proposal to i has run out unanswered: the local player's screen
      // zones are laid out again and i thinks less of j.
      OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
      if (i != local) continue;
      OV_TRY(core_routines::init_zone(mem, 1));
      OV_TRY(sympathy(mem, j, i, kAllianceExpiredEvent));
    }
  }
  return {};
}

}  // namespace ov_core::economy
