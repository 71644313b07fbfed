/*
 * Moves the AI tables between the legacy memory image and typed state, in both directions. Each
 * record has one list of offsets and members, task_fields or group_fields, which decoding,
 * comparing and writing all walk, so the directions cannot drift apart. RuntimeState::load builds
 * a runtime from an image; reload and reload_written refresh it in place, the latter guided by the
 * slots that RuntimeWrites::mark collected; project writes it back. All four check the layout
 * before they touch a record, and project also needs the image's list heads to hold the runtime's
 * binding words.
 */
#include "state/ai_snapshot.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <span>
#include <type_traits>

namespace ov_core::ai_snapshot {

namespace {

// --- Field codec: legacy words, with all ones meaning none for optional fields ----

template <class T>
struct Field {
  using Raw = T;
  static T from(Raw raw) { return raw; }
  static Raw to(const T& value) { return value; }
};

// Optional fields give up the largest value of their type to mean none: 0xFFFF for a u16,
// 0xFFFFFFFF for a u32. An optional that holds this very value is written like none and comes back
// as none.
template <class U>
struct Field<std::optional<U>> {
  using Raw = U;
  static constexpr U kNone = std::numeric_limits<U>::max();
  static std::optional<U> from(U raw) { return raw == kNone ? std::nullopt : std::optional<U>(raw); }
  static U to(const std::optional<U>& value) { return value.value_or(kNone); }
};

using record::decode;

template <class Raw>
Result<Raw> read_raw(const MemoriaJogo& memory, u32 address) {
  if constexpr (sizeof(Raw) == 1) {
    return memory.u8(address);
  } else if constexpr (sizeof(Raw) == 2) {
    return memory.u16(address);
  } else {
    static_assert(sizeof(Raw) == 4);
    return memory.u32(address);
  }
}

template <class Raw>
Status write_raw(MemoriaJogo& memory, u32 address, Raw value) {
  if constexpr (sizeof(Raw) == 1) {
    return memory.set_u8(address, value);
  } else if constexpr (sizeof(Raw) == 2) {
    return memory.set_u16(address, value);
  } else {
    static_assert(sizeof(Raw) == 4);
    return memory.set_u32(address, value);
  }
}

// Picks a field out of a record already read.
template <class T>
void pick(const u8* record, u32 offset, T& field) {
  field = Field<T>::from(decode<typename Field<T>::Raw>(record + offset));
}

template <class T>
Status read_into(const MemoriaJogo& memory, u32 address, T& field) {
  OV_ASSIGN(const auto raw, read_raw<typename Field<T>::Raw>(memory, address));
  field = Field<T>::from(raw);
  return {};
}

template <class T>
Status write_from(MemoriaJogo& memory, u32 address, const T& field) {
  return write_raw<typename Field<T>::Raw>(memory, address, Field<T>::to(field));
}

// --- Record fields, in the order of projection ---------------------------------------

template <class S, class F>
void task_fields(S& t, F&& f) {
  // S is deduced const for projecting and mutable for decoding, so this one list serves both.
  // Offsets missing here are neither compared nor written, and the image keeps its own bytes
  // there.
  f(0u, t.next);
  f(4u, t.parent);
  f(12u, t.rule);
  for (u32 i = 0; i < 16; ++i) f(20u + 4u * i, t.registers[i]);
  f(84u, t.result);
  f(88u, t.word88);
  f(90u, t.word90);
  f(92u, t.byte92);
  f(94u, t.sleeping);
  f(95u, t.woken);
}

// The member types set the width of each access: `next` at +0 is a u32 whose none is 0xFFFFFFFF,
// `first_unit` at +16 a u16 whose none is 0xFFFF.
template <class S, class F>
void group_fields(S& g, F&& f) {
  f(0u, g.next);
  f(4u, g.dword4);
  f(8u, g.dword8);
  f(12u, g.dword12);
  f(16u, g.first_unit);
  f(18u, g.word18);
  f(24u, g.in_use);
  f(25u, g.byte25);
  f(27u, g.byte27);
}

// Picks every field of a record out of its bytes.
template <class S, class Fields>
void decode_record(const u8* record, S& s, Fields fields) {
  fields(s, [record](u32 offset, auto& field) { pick(record, offset, field); });
}

template <class S, class Fields>
Result<S> load_record(const MemoriaJogo& memory, u32 address, u32 size, Fields fields) {
  OV_ASSIGN(const ByteView record, memory.read(address, size));
  S s;
  decode_record(record.data(), s, fields);
  return s;
}

// Writes the fields in order. A record that already holds every field is
// left alone at the cost of one read: its writes would change nothing.
template <class S, class Fields>
Status project_record(const S& s, MemoriaJogo& memory, u32 address, u32 size, Fields fields) {
  // A failed read is not reported here: control falls through to the writes, which return their
  // own error.
  if (auto record = memory.read(address, size)) {
    bool same = true;
    fields(s, [&](u32 offset, const auto& field) {
      using T = std::remove_cvref_t<decltype(field)>;
      // Compares in raw form, so none equals a stored all-ones word. Once one field differs,
      // `same` stays false and the rest are no longer decoded.
      same = same && decode<typename Field<T>::Raw>(record->data() + offset) == Field<T>::to(field);
    });
    if (same) return {};
  }
  Status status;
  fields(s, [&](u32 offset, const auto& field) {
    // `fields` cannot be left early, so after the first failed write the remaining calls do
    // nothing and that error is returned. Fields written before it stay written.
    if (status) status = write_from(memory, address + offset, field);
  });
  return status;
}

// The spans the runtime needs, in the order the layout check tests them.
struct Span {
  u32 address;
  u32 size;
};
// Sizes are in bytes: the task table takes 100 × 96 = 9,600 and the group table 100 × 32 = 3,200.
// layout() stops at the first span that cannot be read, so the order decides which failure is
// seen.
constexpr std::array<Span, 12> kLayout{{{memory_map::kTasks, kTaskSlots* kTaskRecordSize},
                                        {memory_map::kFreeTasks, kListHeadSize},
                                        {memory_map::kSolverContexts, kSolverContextCount* kListHeadSize},
                                        {memory_map::kLiveTasks, 4},
                                        {memory_map::kAiGroups, kGroupSlots* kGroupRecordSize},
                                        {memory_map::kAiGroupCursor, 4},
                                        {memory_map::kAiGroupLists, kGroupListCount * 4},
                                        {memory_map::kGroupWalk, 6},
                                        {memory_map::kStoredActionCount, 4},
                                        {memory_map::kPendingCount, 1},
                                        {memory_map::kPendingGroups, kRaidGroupSlots * 4},
                                        {memory_map::kMonsterCount, 4}}};

EngineError mismatch() { return EngineError::projection_field_mismatch(memory_map::kTasks); }

u32 context_address(u32 p) { return memory_map::kSolverContexts + kListHeadSize * p; }

// Sets the bits of the slots of a table of `size`-byte records at `table`
// that the bytes [begin, end) overlap.
template <std::size_t W>
void mark_records(std::array<u64, W>& slots, u64 table, u32 size, u32 count, u64 begin, u64 end) noexcept {
  const u64 table_end = table + u64{size} * count;
  // Rejects empty ranges and ranges wholly before or after the table; without this the unsigned
  // subtractions below could wrap or give a slot past the end.
  if (begin >= end || end <= table || begin >= table_end) return;
  const u64 first = (std::max(begin, table) - table) / size;
  // The last byte written is end - 1, so a range that ends on a record boundary does not mark the
  // next record. With 96-byte records, bytes 90 to 99 of the table give first = 90 / 96 = 0 and
  // last = 99 / 96 = 1, while bytes 0 to 95 give slot 0 alone.
  const u64 last = (std::min(end, table_end) - 1 - table) / size;
  for (u64 slot = first; slot <= last; ++slot) slots[slot / 64] |= u64{1} << (slot % 64);
}

// Calls f(slot) for each slot of `slots` below `count`, in ascending order.
template <std::size_t W, class F>
void for_each_slot(const std::array<u64, W>& slots, std::size_t count, F f) {
  for (std::size_t w = 0; w < W; ++w) {
    // `bits & (bits - 1)` clears the lowest set bit, so each pass takes one marked slot: 0b10100
    // in word 0 yields slots 2 and 4.
    for (u64 bits = slots[w]; bits != 0; bits &= bits - 1) {
      const std::size_t slot = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
      // Slots come in ascending order, so every later one is past `count` too. The marks cover the
      // full legacy tables, while `count` is the size of the runtime's own vector, which may be
      // shorter.
      if (slot >= count) return;
      f(static_cast<u32>(slot));
    }
  }
}

// The runtime's fields beside its two record tables, re-read in reload()'s order.
Status reload_heads(RuntimeState& rt, const MemoriaJogo& memory) {
  OV_ASSIGN(rt.free_list, TaskListHead::load(memory, memory_map::kFreeTasks));
  for (u32 p = 0; p < kSolverContextCount; ++p) {
    OV_ASSIGN(rt.contexts[p], TaskListHead::load(memory, context_address(p)));
  }
  OV_TRY(read_into(memory, memory_map::kLiveTasks, rt.task_count));
  OV_TRY(read_into(memory, memory_map::kAiGroupCursor, rt.group_cursor));
  for (u32 k = 0; k < rt.group_lists.size(); ++k)
    OV_TRY(read_into(memory, memory_map::kAiGroupLists + 4 * k, rt.group_lists[k]));
  OV_TRY(read_into(memory, memory_map::kGroupWalk, rt.group_walk));
  OV_TRY(read_into(memory, memory_map::kUnitCursor, rt.unit_cursor));
  OV_TRY(read_into(memory, memory_map::kStoredActionCount, rt.stored_action_count));
  for (u32 m = 0; m < kRaidGroupSlots; ++m)
    OV_TRY(read_into(memory, memory_map::kPendingGroups + 4 * m, rt.raid_groups[m]));
  OV_TRY(read_into(memory, memory_map::kPendingCount, rt.raid_group_list_length));
  OV_TRY(read_into(memory, memory_map::kMonsterCount, rt.raid_group_count));
  // The binding words are refreshed as well, so a later project() compares its target with the
  // heads as this image now holds them.
  OV_ASSIGN(rt.binding_words, RuntimeState::bindings(memory));
  return {};
}

// Whether a runtime's tables can be re-read from an image: its regions are
// declared and no table holds more entries than the image's.
Status check_reload(const RuntimeState& rt, const MemoriaJogo& memory) {
  OV_ASSIGN(const bool present, RuntimeState::layout(memory));
  if (!present) return fail(mismatch());
  // Entries beyond the legacy tables would be read from the neighbouring
  // records: such a runtime does not describe the image.
  if (rt.tasks.size() > kTaskSlots || rt.groups.size() > kGroupSlots || rt.group_lists.size() > kGroupListCount) {
    return fail(mismatch());
  }
  return {};
}

}  // namespace

void RuntimeWrites::mark(u64 address, u64 length) noexcept {
  const u64 end = address + length;
  mark_records(tasks, memory_map::kTasks, kTaskRecordSize, kTaskSlots, address, end);
  mark_records(groups, memory_map::kAiGroups, kGroupRecordSize, kGroupSlots, address, end);
  // The ranges beside the two tables.
  static_assert(kRanges[0].begin == memory_map::kTasks &&
                kRanges[0].end == memory_map::kTasks + kTaskSlots * kTaskRecordSize);
  // The two assertions pin entries 0 and 2 of kRanges to the record tables. The loop below names
  // the other four entries by index, so moving either table within kRanges has to fail the build
  // here.
  static_assert(kRanges[2].begin == memory_map::kAiGroups &&
                kRanges[2].end == memory_map::kAiGroups + kGroupSlots * kGroupRecordSize);
  if (rest || address >= end) return;
  for (const std::size_t r : {1u, 3u, 4u, 5u}) {
    if (address < kRanges[r].end && end > kRanges[r].begin) rest = true;
  }
}

bool touches_runtime(u32 address, std::size_t length) noexcept {
  const u64 begin = address;
  // Computed in 64 bits so that a range reaching the top of the 32-bit address space does not wrap
  // to a small end.
  const u64 end = begin + length;
  for (const AddressRange& r : kRanges) {
    if (begin < r.end && end > r.begin) return true;
  }
  return false;
}

// --- Records ---------------------------------------------------------------------

Result<TaskState> TaskState::load(const MemoriaJogo& memory, u32 address) {
  return load_record<TaskState>(memory, address, kTaskRecordSize, [](auto& s, auto&& f) { task_fields(s, f); });
}

Status TaskState::project(MemoriaJogo& memory, u32 address) const {
  return project_record(*this, memory, address, kTaskRecordSize, [](auto& s, auto&& f) { task_fields(s, f); });
}

Result<TaskListHead> TaskListHead::load(const MemoriaJogo& memory, u32 address) {
  TaskListHead head;
  OV_TRY(read_into(memory, address, head.first));
  OV_TRY(read_into(memory, address + 4, head.count));
  return head;
}

// Leaves the words at +8 and +12 alone, which is why RuntimeState::project first requires them to
// match.
Status TaskListHead::project(MemoriaJogo& memory, u32 address) const {
  OV_TRY(write_from(memory, address, first));
  return write_from(memory, address + 4, count);
}

Result<GroupState> GroupState::load(const MemoriaJogo& memory, u32 address) {
  return load_record<GroupState>(memory, address, kGroupRecordSize, [](auto& s, auto&& f) { group_fields(s, f); });
}

Status GroupState::project(MemoriaJogo& memory, u32 address) const {
  return project_record(*this, memory, address, kGroupRecordSize, [](auto& s, auto&& f) { group_fields(s, f); });
}

// --- Runtime -----------------------------------------------------------------------

Result<bool> RuntimeState::layout(const MemoriaJogo& memory) {
  for (const Span& span : kLayout) {
    auto r = memory.read(span.address, span.size);
    if (r) continue;
    // Only an undeclared region means that the image has no AI runtime; another kind of error must
    // reach the caller and not pass for absence.
    if (r.error().kind() == EngineError::Kind::UndeclaredAccess) return false;
    return fail(r.error());
  }
  return true;
}

Result<Bindings> RuntimeState::bindings(const MemoriaJogo& memory) {
  Bindings words{};
  // Relies on the five context heads following the free list head directly: h = 0 is the free list
  // and h = 1 to 5 are contexts 0 to 4. For h = 2 the head is at kFreeTasks + 32 and fills words 4
  // and 5.
  for (u32 h = 0; h < 1 + kSolverContextCount; ++h) {
    const u32 head = memory_map::kFreeTasks + kListHeadSize * h;
    OV_ASSIGN(words[2 * h], memory.u32(head + 8));
    OV_ASSIGN(words[2 * h + 1], memory.u32(head + 12));
  }
  return words;
}

Result<std::optional<RuntimeState>> RuntimeState::load(const MemoriaJogo& memory) {
  // Layout check.
  OV_ASSIGN(const bool present, layout(memory));
  if (!present) return std::optional<RuntimeState>();

  RuntimeState rt;
  // Tasks, then groups, in slot order.
  rt.tasks.reserve(kTaskSlots);
  // Entry i of the vector is record i of the table. reload() and project() compute addresses from
  // the index, so this order must hold.
  for (u32 i = 0; i < kTaskSlots; ++i) {
    OV_ASSIGN(TaskState task, TaskState::load(memory, memory_map::kTasks + kTaskRecordSize * i));
    rt.tasks.push_back(task);
  }
  rt.groups.reserve(kGroupSlots);
  for (u32 j = 0; j < kGroupSlots; ++j) {
    OV_ASSIGN(GroupState group, GroupState::load(memory, memory_map::kAiGroups + kGroupRecordSize * j));
    rt.groups.push_back(group);
  }
  // The solver contexts.
  for (u32 p = 0; p < kSolverContextCount; ++p) {
    OV_ASSIGN(rt.contexts[p], TaskListHead::load(memory, context_address(p)));
  }
  // Group lists, raid groups, unit cursor.
  rt.group_lists.resize(kGroupListCount);
  for (u32 k = 0; k < kGroupListCount; ++k)
    OV_TRY(read_into(memory, memory_map::kAiGroupLists + 4 * k, rt.group_lists[k]));
  for (u32 m = 0; m < kRaidGroupSlots; ++m)
    OV_TRY(read_into(memory, memory_map::kPendingGroups + 4 * m, rt.raid_groups[m]));
  OV_TRY(read_into(memory, memory_map::kUnitCursor, rt.unit_cursor));
  // Free list, scalars, bindings.
  OV_ASSIGN(rt.free_list, TaskListHead::load(memory, memory_map::kFreeTasks));
  OV_TRY(read_into(memory, memory_map::kLiveTasks, rt.task_count));
  OV_TRY(read_into(memory, memory_map::kAiGroupCursor, rt.group_cursor));
  OV_TRY(read_into(memory, memory_map::kGroupWalk, rt.group_walk));
  OV_TRY(read_into(memory, memory_map::kStoredActionCount, rt.stored_action_count));
  OV_TRY(read_into(memory, memory_map::kPendingCount, rt.raid_group_list_length));
  OV_TRY(read_into(memory, memory_map::kMonsterCount, rt.raid_group_count));
  OV_ASSIGN(rt.binding_words, bindings(memory));
  return std::optional<RuntimeState>(std::move(rt));
}

Status RuntimeState::reload(const MemoriaJogo& memory) {
  OV_TRY(check_reload(*this, memory));
  // Loops over the sizes the runtime has, so a shorter runtime is refreshed without growing;
  // project() would still refuse it.
  for (u32 i = 0; i < tasks.size(); ++i) {
    OV_ASSIGN(tasks[i], TaskState::load(memory, memory_map::kTasks + kTaskRecordSize * i));
  }
  for (u32 j = 0; j < groups.size(); ++j) {
    OV_ASSIGN(groups[j], GroupState::load(memory, memory_map::kAiGroups + kGroupRecordSize * j));
  }
  return reload_heads(*this, memory);
}

Status RuntimeState::reload_written(const MemoriaJogo& memory, const RuntimeWrites& writes) {
  OV_TRY(check_reload(*this, memory));
  // The layout holds: each table lies in one region.
  OV_ASSIGN(const ByteView task_bytes, memory.read(memory_map::kTasks, kTaskSlots * kTaskRecordSize));
  // Both tables are read whole before the first record changes, and decoding from these bytes
  // cannot fail, so an error up to this point leaves the runtime untouched.
  OV_ASSIGN(const ByteView group_bytes, memory.read(memory_map::kAiGroups, kGroupSlots * kGroupRecordSize));
  // Unmarked slots keep their values, which is right only if `writes` covers each write to the
  // tables since the runtime last matched the image.
  for_each_slot(writes.tasks, tasks.size(), [&](u32 i) {
    decode_record(task_bytes.data() + kTaskRecordSize * i, tasks[i], [](auto& s, auto&& f) { task_fields(s, f); });
  });
  for_each_slot(writes.groups, groups.size(), [&](u32 j) {
    decode_record(group_bytes.data() + kGroupRecordSize * j, groups[j], [](auto& s, auto&& f) { group_fields(s, f); });
  });
  if (writes.rest) return reload_heads(*this, memory);
  return {};
}

Status RuntimeState::project(MemoriaJogo& memory) const {
  // The runtime has the tables' shape.
  if (tasks.size() != kTaskSlots || groups.size() != kGroupSlots || group_lists.size() != kGroupListCount) {
    // Reloading accepts shorter vectors, projecting does not: the loops below index every slot of
    // the tables without looking at the vector sizes.
    return fail(mismatch());
  }
  // The target holds the runtime's regions.
  OV_ASSIGN(const bool present, layout(memory));
  if (!present) return fail(mismatch());
  // Its list heads are bound to the same record size and table.
  OV_ASSIGN(const Bindings target, bindings(memory));
  // The last check before the first write. Binding words are compared, not written, so a runtime
  // cannot be projected into an image whose heads differ in them.
  if (target != binding_words) return fail(mismatch());
  // Task and group records.
  for (u32 i = 0; i < kTaskSlots; ++i) OV_TRY(tasks[i].project(memory, memory_map::kTasks + kTaskRecordSize * i));
  for (u32 j = 0; j < kGroupSlots; ++j) OV_TRY(groups[j].project(memory, memory_map::kAiGroups + kGroupRecordSize * j));
  // List heads and scalars.
  OV_TRY(free_list.project(memory, memory_map::kFreeTasks));
  // List heads and scalars are written without comparing first, unlike the records above. A
  // failure stops the sequence and leaves in place what was already written.
  for (u32 p = 0; p < kSolverContextCount; ++p) OV_TRY(contexts[p].project(memory, context_address(p)));
  OV_TRY(write_from(memory, memory_map::kLiveTasks, task_count));
  OV_TRY(write_from(memory, memory_map::kAiGroupCursor, group_cursor));
  for (u32 k = 0; k < kGroupListCount; ++k)
    OV_TRY(write_from(memory, memory_map::kAiGroupLists + 4 * k, group_lists[k]));
  OV_TRY(write_from(memory, memory_map::kGroupWalk, group_walk));
  OV_TRY(write_from(memory, memory_map::kUnitCursor, unit_cursor));
  OV_TRY(write_from(memory, memory_map::kStoredActionCount, stored_action_count));
  for (u32 m = 0; m < kRaidGroupSlots; ++m)
    OV_TRY(write_from(memory, memory_map::kPendingGroups + 4 * m, raid_groups[m]));
  OV_TRY(write_from(memory, memory_map::kPendingCount, raid_group_list_length));
  return write_from(memory, memory_map::kMonsterCount, raid_group_count);
}

}  // namespace ov_core::ai_snapshot
