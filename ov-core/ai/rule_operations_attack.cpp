// The rule operation that picks the enemy structure a computer player attacks.
#include <array>
#include <vector>

#include "ai/rule_operations.hpp"
#include "ai/search_walks.hpp"
#include "services/core_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

namespace ov_core::rule_operations {

namespace {

namespace mm = memory_map;

constexpr u32 kCategories = 10;
constexpr u32 kListBound = 10000;
constexpr u32 kTypeBound = 10000;
constexpr u32 kDrawBound = 100000;
constexpr u32 kListStride = 24;
constexpr u32 kCave = 3;  // a target only while fewer than three stand, or when nothing else does
constexpr u32 kCaveCrowd = 3;

enum : u32 {
  kUnterminatedSite = 0x480B0A,
  kCategorySite = 0x480B31,
  kTypeTableSite = 0x480B49,
  kDrawSite = 0x480C02,
  kDivisionSite = 0x480C11,
};

u32 category_record(u32 h) { return mm::kTargetCategories + target_category::kSize * h; }

// Type t of category h; t is not bounded by the record (see target_category).
Result<u32> category_type(const MemoriaJogo& m, u32 h, u32 t) {
  return m.u32(category_record(h) + target_category::kTypes.offset + target_category::kTypes.kSize * t);
}

// The structure of `owner` and `type` nearest to the reference cell; a tie
// goes to the later structure.
Result<u32> nearest(MemoriaJogo& m, u32 type, u32 owner, u32 reference) {
  u32 kept = kFail;
  u32 best = 0xFFFFFFFF;
  const Status walked = search_walks::structures(m, type, owner, [&](u32 s) -> Result<bool> {
    OV_ASSIGN(const u32 c, search_walks::structure_cell(m, s));
    const u32 dx = (reference & 0xFFu) - (c & 0xFFu);
    const u32 dy = ((reference >> 8) & 0xFFFFu) - ((c >> 8) & 0xFFu);
    const u32 d = dx * dx + dy * dy;
    if (d <= best) {
      best = d;
      kept = s;
    }
    return false;
  });
  OV_TRY(walked);
  return kept;
}

}  // namespace

Result<u32> building_count(const MemoriaJogo& m, u32 type, u32 owner) {
  u32 n = 0;
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    OV_ASSIGN(const u8 status, m.get(record, structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const u8 o, m.get(record, structure::kOwner));
    OV_ASSIGN(const u8 t, m.get(record, structure::kType));
    if (o == (owner & 0xFFu) && t == (type & 0xFFu)) ++n;
  }
  return n;
}

Result<u32> attack_building(MemoriaJogo& m, std::span<const u32> a) {
  const u32 owner = a[0];
  const u32 list = a[1];
  const u32 reference = a[2];
  // The categories of the list, up to and with its ending 0.
  std::vector<u32> kept;
  for (u32 i = 0;; ++i) {
    if (i >= kListBound) return unported("I_DonneBatimentAAttaquer unterminated priorities", kUnterminatedSite);
    OV_ASSIGN(const u32 h, m.u32(mm::kTargetLists + kListStride * list + 4 * i));
    if (h >= kCategories) return unported("I_DonneBatimentAAttaquer category outside local counters", kCategorySite);
    kept.push_back(h);
    if (h == 0) break;
  }
  // Which types of each category the owner has.
  std::array<u32, kCategories> present{};
  bool cave_seen = false;
  bool other_seen = false;
  for (const u32 h : kept) {
    OV_ASSIGN(const u32 types, m.get(category_record(h), target_category::kCount));
    if (types > kTypeBound) return unported("I_DonneBatimentAAttaquer malformed type table", kTypeTableSite);
    for (u32 t = 0; t < types; ++t) {
      OV_ASSIGN(const u32 u, category_type(m, h, t));
      OV_ASSIGN(const u32 c, building_count(m, u, owner));
      if (c == 0) continue;
      ++present[h];
      if (u == kCave) cave_seen = true;
      if (u != kCave || c < kCaveCrowd) other_seen = true;
    }
  }
  bool caves_anyway = false;
  if (cave_seen) {
    caves_anyway = !other_seen;
  } else if (!other_seen) {
    return kFail;
  }
  // A type drawn from each category in turn, then its nearest structure.
  for (const u32 h : kept) {
    if (present[h] == 0) continue;
    OV_ASSIGN(const u32 types, m.get(category_record(h), target_category::kCount));
    if (types == 0) return unported("I_DonneBatimentAAttaquer x86 division fault", kDivisionSite);
    u32 chosen = 0;
    for (u32 draws = 0;; ++draws) {
      if (draws >= kDrawBound) return unported("I_DonneBatimentAAttaquer RNG retry limit", kDrawSite);
      OV_ASSIGN(const u32 n, core_routines::random(m));
      OV_ASSIGN(const u32 j, category_type(m, h, n % types));
      OV_ASSIGN(const u32 c, building_count(m, j, owner));
      if (c != 0 && (j != kCave || c < kCaveCrowd || caves_anyway)) {
        chosen = j;
        break;
      }
    }
    OV_ASSIGN(const u32 s, nearest(m, chosen, owner, reference));
    if (s != kFail) return s;
  }
  return kFail;
}

}  // namespace ov_core::rule_operations
