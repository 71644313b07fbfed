// What the typed snapshot's plain update (mission_snapshot.cpp) and its
// fast path (mission_snapshot_in_place.cpp) share: the typed fields of a
// unit and a structure record and where they lie, the sets of slots a step
// wrote and their reload, and the moves of a prepared delta into the state.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/ai_snapshot.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/mission_snapshot.hpp"
#include "state/record_field.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::mission_snapshot::detail {

// --- Typed access by field width -----------------------------------------------------

using record::decode;

// --- Record fields, in the order of projection ---------------------------------------

// A unit field: its offset in the record and the member that keeps it.
template <class T>
struct UnitMember {
  u32 offset;
  T UnitState::*member;
};
// Spelled out: not every compiler deduces an aggregate's arguments.
template <class T>
UnitMember(u32, T UnitState::*) -> UnitMember<T>;

// The unit fields in the order of projection, as a tuple.
constexpr auto kUnitMembers = std::tuple{UnitMember{0u, &UnitState::owner},
                                         UnitMember{1u, &UnitState::type},
                                         UnitMember{2u, &UnitState::state},
                                         UnitMember{4u, &UnitState::word4},
                                         UnitMember{8u, &UnitState::cell},
                                         UnitMember{114u, &UnitState::collision},
                                         UnitMember{116u, &UnitState::hunger},
                                         UnitMember{124u, &UnitState::word124},
                                         UnitMember{126u, &UnitState::destination},
                                         UnitMember{134u, &UnitState::byte134},
                                         UnitMember{135u, &UnitState::byte135},
                                         UnitMember{137u, &UnitState::byte137},
                                         UnitMember{138u, &UnitState::byte138},
                                         UnitMember{144u, &UnitState::byte144},
                                         UnitMember{145u, &UnitState::byte145},
                                         UnitMember{171u, &UnitState::byte171},
                                         UnitMember{176u, &UnitState::byte176},
                                         UnitMember{187u, &UnitState::byte187},
                                         UnitMember{218u, &UnitState::byte218},
                                         UnitMember{220u, &UnitState::timer_flags},
                                         UnitMember{248u, &UnitState::byte248},
                                         UnitMember{249u, &UnitState::sound_playing},
                                         UnitMember{250u, &UnitState::word250},
                                         UnitMember{252u, &UnitState::word252},
                                         UnitMember{254u, &UnitState::word254},
                                         UnitMember{256u, &UnitState::word256},
                                         UnitMember{258u, &UnitState::word258},
                                         UnitMember{260u, &UnitState::sound_handle},
                                         UnitMember{264u, &UnitState::next_in_group},
                                         UnitMember{266u, &UnitState::byte266},
                                         UnitMember{267u, &UnitState::byte267},
                                         UnitMember{268u, &UnitState::dword268},
                                         UnitMember{136u, &UnitState::path_state},
                                         UnitMember{139u, &UnitState::byte139},
                                         UnitMember{146u, &UnitState::byte146},
                                         UnitMember{147u, &UnitState::byte147},
                                         UnitMember{151u, &UnitState::byte151},
                                         UnitMember{152u, &UnitState::byte152},
                                         UnitMember{164u, &UnitState::anim_frame},
                                         UnitMember{165u, &UnitState::anim_frame_count},
                                         UnitMember{167u, &UnitState::anim_period},
                                         UnitMember{169u, &UnitState::anim_counter},
                                         UnitMember{178u, &UnitState::word178},
                                         UnitMember{183u, &UnitState::byte183},
                                         UnitMember{184u, &UnitState::word184},
                                         UnitMember{192u, &UnitState::target_structure}};
constexpr std::size_t kUnitFieldCount = std::tuple_size_v<decltype(kUnitMembers)>;

// Calls f(offset, field) for each unit field in turn. The visitor is taken by
// value: a copy of its own cannot be written through the record's fields, so
// what it holds stays in registers.
template <class S, class F, std::size_t... I>
__attribute__((always_inline)) constexpr void unit_fields_in_order(S& u, F& f, std::index_sequence<I...>) {
  (f(std::get<I>(kUnitMembers).offset, u.*(std::get<I>(kUnitMembers).member)), ...);
}
template <class S, class F>
__attribute__((always_inline)) constexpr void unit_fields(S& u, F f) {
  unit_fields_in_order(u, f, std::make_index_sequence<kUnitFieldCount>{});
}

template <class S, class F>
void structure_fields(S& s, F f) {
  f(2u, s.word2);
  f(4u, s.owner);
  f(5u, s.status);
  f(8u, s.type);
  f(116u, s.byte116);
  f(123u, s.byte123);
  f(140u, s.dword140);
  for (u32 p = 0; p < 4; ++p) f(272u + p, s.lit[p]);
}

// Picks the fields of the record whose bytes start at `record`.
template <class S, class Fields>
void decode_record(const u8* record, S& s, Fields fields) {
  fields(s,
         [record](u32 offset, auto& field) { field = decode<std::remove_cvref_t<decltype(field)>>(record + offset); });
}

// Reads the record at `address` in one read and picks its fields.
template <class S, class Fields>
Result<S> load_record(const MemoriaJogo& memory, u32 address, Fields fields) {
  OV_ASSIGN(const ByteView record, memory.read(address, unit::kSize));
  S s;
  decode_record(record.data(), s, fields);
  return s;
}

// A set of the slots 0 to N - 1 of a table, visited in ascending order.
template <std::size_t N>
class SlotSet {
 public:
  void set(std::size_t slot) noexcept { words_[slot / 64] |= u64{1} << (slot % 64); }
  bool empty() const noexcept {
    return std::all_of(words_.begin(), words_.end(), [](u64 w) { return w == 0; });
  }
  template <class F>
  Status for_each(F&& f) const {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (u64 bits = words_[w]; bits != 0; bits &= bits - 1) {
        OV_TRY(f(static_cast<u32>(64 * w + static_cast<std::size_t>(std::countr_zero(bits)))));
      }
    }
    return {};
  }

 private:
  std::array<u64, (N + 63) / 64> words_{};
};

// Re-reads the slots of `dirty` of the table of 276-byte records at `table`
// into `out`, in ascending order. The table is looked up once when it lies in
// one region, which is how it is declared; otherwise each record is read on
// its own, failing where the first unreadable one does.
template <class S, std::size_t N, class Fields>
Status reload_slots(const SlotSet<N>& dirty, const MemoriaJogo& memory, u32 table, std::vector<std::pair<u32, S>>& out,
                    Fields fields) {
  if (dirty.empty()) return {};
  if (auto whole = memory.read(table, std::size_t{N} * unit::kSize)) {
    const u8* bytes = whole->data();
    return dirty.for_each([&](u32 i) -> Status {
      decode_record(bytes + std::size_t{unit::kSize} * i, out.emplace_back(i, S{}).second, fields);
      return {};
    });
  }
  return dirty.for_each([&](u32 i) -> Status {
    OV_ASSIGN(S s, load_record<S>(memory, table + unit::kSize * i, fields));
    out.emplace_back(i, s);
    return {};
  });
}

// Marks the slots of a table of 276-byte records that [address, address +
// length) overlaps.
template <std::size_t N>
inline void mark_slots(SlotSet<N>& dirty, u64 table, u64 address, u64 length) {
  const u64 table_end = table + u64{N} * unit::kSize;
  const u64 end = address + length;
  if (end <= table || address >= table_end) return;  // most writes miss a table
  const u64 lo = std::max(address, table);
  const u64 hi = std::min(end, table_end);
  for (u64 slot = (lo - table) / unit::kSize; slot <= (hi - table - 1) / unit::kSize; ++slot) dirty.set(slot);
}

// Whether [begin, end) and [lo, hi) share a byte.
constexpr bool overlaps(u64 begin, u64 end, u64 lo, u64 hi) { return begin < hi && lo < end; }

// The span from the lowest to the highest address of the AI runtime's ranges:
// a write outside it cannot touch the runtime.
constexpr ai_snapshot::AddressRange kRuntimeEnvelope = [] {
  ai_snapshot::AddressRange r = ai_snapshot::kRanges[0];
  for (const auto& range : ai_snapshot::kRanges) {
    r.begin = std::min(r.begin, range.begin);
    r.end = std::max(r.end, range.end);
  }
  return r;
}();
// Empties a delta for the next step, keeping its runtime.
void clear_delta(FrameDelta& delta);
// The structure records of `dirty_structures` and the globals, into the delta.
Status reload_structures_and_globals(const SlotSet<memory_map::kStructureSlots>& dirty_structures,
                                     const MemoriaJogo& memory, FrameDelta& delta);
// Moves the unit and structure records and the globals of a prepared delta
// into the state; the runtime is left to the caller.
void apply_records(FrameState& state, FrameDelta& delta);
// Whether two runtimes have tables of the same lengths, or are both absent.
bool same_shape(const std::optional<RuntimeState>& a, const std::optional<RuntimeState>& b);

}  // namespace ov_core::mission_snapshot::detail
