/*
 * Edits index-linked lists in the game's memory and wakes sleeping tasks, taking arguments from a
 * register record and returning a changed copy. An element's first word holds the next element's
 * index, so its link lies at base + size * index. The table at the end binds each routine to the
 * name it is called by.
 */
#include "services/task_lists.hpp"

#include <unordered_set>

#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"

namespace ov_core::task_lists {

namespace {

constexpr u32 kEnd = 0xFFFFFFFF;  // the end of a chain, an empty list's first element

}  // namespace

Result<Registers> push(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 header = r.eax;
  const u32 element = r.ecx;
  OV_ASSIGN(const u32 size, m.get(header, task_list::kRecordSize));
  OV_ASSIGN(const u32 base, m.get(header, task_list::kRecords));
  OV_ASSIGN(const u32 head, m.get(header, task_list::kFirst));
  // With first element 5, pushing 2 writes 5 into element 2's link and then makes 2 the first. The
  // element must not already be in the chain, or its old link is lost.
  OV_TRY(m.set_u32(base + size * element, head));
  OV_TRY(m.put(header, task_list::kFirst, element));
  OV_ASSIGN(const u32 n, m.get(header, task_list::kCount));
  OV_TRY(m.put(header, task_list::kCount, n + 1));
  r.eax = element;
  return r;
}

Result<Registers> unlink(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 header = r.eax;
  const u32 element = r.ecx;
  OV_ASSIGN(const u32 size, m.get(header, task_list::kRecordSize));
  OV_ASSIGN(const u32 base, m.get(header, task_list::kRecords));
  OV_ASSIGN(u32 at, m.get(header, task_list::kFirst));
  u32 previous = kEnd;
  bool first = true;
  std::unordered_set<u32> seen;
  for (;;) {
    // Not found or empty: nothing has been written, and the count stays as it was.
    if (at == kEnd) {
      r.eax = r.ecx = kEnd;
      return r;
    }
    // A chain that comes back to an element it passed never ends.
    if (!seen.insert(at).second) return unported("listUnlinkElem cyclic list", kCyclicListAddress);
    OV_ASSIGN(const u32 next, m.u32(base + size * at));
    if (at == element) {
      // The first element has no predecessor, so the header's own word is relinked. Taking 5 out
      // of 2, 5, 7 writes 7 into element 2's link; element 5 keeps its old one.
      OV_TRY(m.set_u32(first ? header + task_list::kFirst.offset : base + size * previous, next));
      OV_ASSIGN(const u32 n, m.get(header, task_list::kCount));
      OV_TRY(m.put(header, task_list::kCount, n - 1));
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
  const u32 record = memory_map::kTasks + ai_task::kSize * n;
  OV_TRY(m.put(record, ai_task::kSleeping, 0));
  OV_TRY(m.put(record, ai_task::kWoken, 1));
  OV_TRY(m.put(record, ai_task::kRegisters, 0, 0));  // the sleep counter
  OV_TRY(m.put(record, ai_task::kResult, r.ecx));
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
