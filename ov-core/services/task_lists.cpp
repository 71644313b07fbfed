#include "services/task_lists.hpp"

#include <unordered_set>

#include "state/memory_map.hpp"

namespace ov_core::task_lists {

namespace {

// List header: first element, count, element size, address of element 0.
namespace list {
constexpr u32 kHead = 0;
constexpr u32 kCount = 4;
constexpr u32 kSize = 8;
constexpr u32 kBase = 12;
constexpr u32 kEnd = 0xFFFFFFFF;
}  // namespace list

// AI task record.
namespace task {
constexpr u32 kSize = 96;
constexpr u32 kSleepCounter = 20;  // u32, register 0
constexpr u32 kResult = 84;        // u32
constexpr u32 kSleeping = 94;      // u8
constexpr u32 kWoken = 95;         // u8
}  // namespace task

}  // namespace

Result<Registers> push(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 header = r.eax;
  const u32 element = r.ecx;
  OV_ASSIGN(const u32 size, m.u32(header + list::kSize));
  OV_ASSIGN(const u32 base, m.u32(header + list::kBase));
  OV_ASSIGN(const u32 head, m.u32(header + list::kHead));
  OV_TRY(m.set_u32(base + size * element, head));
  OV_TRY(m.set_u32(header + list::kHead, element));
  OV_ASSIGN(const u32 n, m.u32(header + list::kCount));
  OV_TRY(m.set_u32(header + list::kCount, n + 1));
  r.eax = element;
  return r;
}

Result<Registers> unlink(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 header = r.eax;
  const u32 element = r.ecx;
  OV_ASSIGN(const u32 size, m.u32(header + list::kSize));
  OV_ASSIGN(const u32 base, m.u32(header + list::kBase));
  OV_ASSIGN(u32 at, m.u32(header + list::kHead));
  u32 previous = list::kEnd;
  bool first = true;
  std::unordered_set<u32> seen;
  for (;;) {
    if (at == list::kEnd) {
      r.eax = r.ecx = list::kEnd;
      return r;
    }
    // A chain that comes back to an element it passed never ends.
    if (!seen.insert(at).second) return unported("listUnlinkElem cyclic list", kCyclicListAddress);
    OV_ASSIGN(const u32 next, m.u32(base + size * at));
    if (at == element) {
      OV_TRY(m.set_u32(first ? header + list::kHead : base + size * previous, next));
      OV_ASSIGN(const u32 n, m.u32(header + list::kCount));
      OV_TRY(m.set_u32(header + list::kCount, n - 1));
      r.eax = r.ecx = element;
      return r;
    }
    previous = at;
    first = false;
    at = next;
  }
}

Result<Registers> wake(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 n = r.eax;
  const u32 record = memory_map::kTasks + task::kSize * n;
  OV_TRY(m.set_u8(record + task::kSleeping, 0));
  OV_TRY(m.set_u8(record + task::kWoken, 1));
  OV_TRY(m.set_u32(record + task::kSleepCounter, 0));
  OV_TRY(m.set_u32(record + task::kResult, r.ecx));
  r.eax = record;
  r.ecx = n;
  return r;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"listDeleteElem", push},
    {"listUnlinkElem", unlink},
    {"iaProbReturnTo", wake},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::task_lists
