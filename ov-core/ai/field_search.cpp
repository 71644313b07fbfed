/*
 * Finds places to work for the computer players and records which field or mine a group of theirs
 * works. The searches walk a player's structures and widen in rings around a cave until a cell
 * passes their tests, a field against the player's exploited list, a mine against its taken flag.
 * A search enters nothing: set_exploited and set_mine store a choice in a separate call, and the
 * next search sees only what memory then holds. Lists and settings are read from the game memory
 * at each call, so nothing is kept here in between. Refused input comes back as an error, while -1
 * means nothing found or no room.
 */
#include "ai/field_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ai/ai_setup.hpp"
#include "ai/search_walks.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory_map.hpp"
#include "units/spawn.hpp"

namespace ov_core::field_search {

namespace {

namespace mm = memory_map;

constexpr u32 kMineCount = 20;
constexpr u32 kCandidateRoom = 100;
// Marks a candidate already picked. The low 16 bits of a squared distance never equal it: 65535 is
// not a sum of two squares, and the largest distance, 2 · 255² = 130050, stays below 131071.
constexpr u16 kTaken = 0xFFFF;

// Where the checks of the searches are reported.
enum : u32 {
  kPotatoSite = 0x48905C,
  kWorkerSite = 0x481815,
  kCandidateSite = 0x4814E3,
};

// A cell is 256 · y + x: cell 0x0305 is x 5, y 3.
u32 x_of(u32 cell) { return cell & 0xFFu; }
u32 y_of(u32 cell) { return (cell >> 8) & 0xFFu; }

u32 square_distance(u32 a, u32 b) {
  const i32 dx = static_cast<i32>(x_of(a)) - static_cast<i32>(x_of(b));
  const i32 dy = static_cast<i32>(y_of(a)) - static_cast<i32>(y_of(b));
  return static_cast<u32>(dx * dx + dy * dy);
}

// The exploited field list of a player: its first entry and its length. Only
// players 0 to 3 have a resource record (the next record's bytes are the
// search settings), and a length past the record's five entries would reach
// its mine words.
struct FieldList {
  u32 first;
  u32 count;
  u32 used;
};

Result<u32> resource_record(u32 player, u32 site) {
  if (player >= 4) return unported("AI resource record of a player without one", site);
  return mm::kAiResources + ai_setup::kResourcesSize * player;
}

Result<FieldList> field_list(const MemoriaJogo& m, u32 player, u32 site) {
  OV_ASSIGN(const u32 record, resource_record(player, site));
  OV_ASSIGN(const u32 count, m.u32(mm::kFieldListSize));
  // Compared as signed: a negative length passes and acts as an empty list, because the loops over
  // the entries count with signed indices too.
  if (static_cast<i32>(count) > static_cast<i32>(ai_setup::kFieldCount)) {
    return unported("exploited field list longer than its record", site);
  }
  return FieldList{record + ai_resources::kFieldGroup.offset, count, record + ai_resources::kFieldsUsed.offset};
}

// An entry is eight bytes, the group at +0 and the cell at +4: entry 2 starts 16 bytes after the
// first and holds its cell at +20.
u32 entry(const FieldList& list, u32 k) { return list.first + 8 * k; }

// The first entry below the count whose cell is `cell`.
Result<std::optional<u32>> find_entry(const MemoriaJogo& m, const FieldList& list, u32 cell) {
  // A free entry holds kNone as its cell, so a search for kNone gives the first free entry.
  for (i32 k = 0; k < static_cast<i32>(list.count); ++k) {
    OV_ASSIGN(const u32 held, m.u32(entry(list, static_cast<u32>(k)) + 4));
    if (held == cell) return std::optional<u32>(static_cast<u32>(k));
  }
  return std::optional<u32>();
}

Result<bool> reachable(const MemoriaJogo& m, u32 a, u32 b) { return spawn::accessible(m, a, b); }

Result<u8> object(const MemoriaJogo& m, u32 cell) { return mm::layer_u8(m, mm::kClassMap, cell); }

struct Candidate {
  u32 cell;
  u16 distance;
};

// The candidate searched next: the last one whose distance is below some other
// candidate's, or the first; it is then marked as taken.
u32 pick(std::vector<Candidate>& candidates) {
  // Not a sort by distance: with distances 5, 9 and 7 the picks are 7, then 9, then 5. Once one
  // candidate is marked, each unmarked one lies below it, so the last unmarked one wins. With
  // equal distances the first pick is index 0.
  u32 o = 0;
  for (u32 i = 0; i < candidates.size(); ++i) {
    for (const Candidate& t : candidates) {
      if (candidates[i].distance < t.distance) o = i;
    }
  }
  candidates[o].distance = kTaken;
  return o;
}

// A field near `cave` that is empty, reachable, not in the list and rich enough.
Result<std::optional<u32>> field_near(const MemoriaJogo& m, u32 cave, const FieldList& list) {
  OV_ASSIGN(const u32 setting, m.u32(mm::kFieldSearchRadius));
  OV_ASSIGN(const u32 radius, m.u32(mm::kPotatoRadius));
  OV_ASSIGN(const u32 threshold, m.u32(mm::kPotatoThreshold));
  const auto qualifies = [&](u32 p) -> Result<bool> {
    OV_ASSIGN(const u8 code, object(m, p));
    // The map code is tested first, so that the reachability test and the potato count run only
    // for empty fields.
    if (code != kEmptyField) return false;
    OV_ASSIGN(const bool near, reachable(m, cave, p));
    if (!near) return false;
    OV_ASSIGN(const std::optional<u32> listed, find_entry(m, list, p));
    if (listed) return false;
    OV_ASSIGN(const u32 n, potatoes(m, p, radius));
    // Strictly more than the threshold, which max_workers also divides by: with a threshold of 10,
    // a count of 10 is refused and 11 passes, enough for one worker.
    return n > threshold;
  };
  const u32 bound = ring_bound(setting);
  for (u32 l = 1; l < bound; ++l) {
    OV_ASSIGN(const std::optional<u32> found, search_walks::ring(x_of(cave), y_of(cave), l, qualifies));
    if (found) return found;
  }
  return std::optional<u32>();
}

// The first mine (table order) whose four cells hold the cell.
Result<std::optional<u32>> mine_covering(const MemoriaJogo& m, u32 cell, bool lower_row_only) {
  for (u32 n = 0; n < kMineCount; ++n) {
    OV_ASSIGN(const u16 c, m.u16(mm::kMines + 4 * n));
    // Entries with cell 0 are skipped; otherwise they would seem to cover cells 0, 1, 256 and 257.
    if (c == 0) continue;
    // The table names the upper left cell of a two by two block: a mine at 1000 covers 1000 and
    // 1001 above, 1256 and 1257 below. The sums are made in 32 bits, so they do not wrap at 65536.
    const bool lower = cell == u32{c} + 256 || cell == u32{c} + 257;
    const bool upper = cell == c || cell == u32{c} + 1;
    if (lower || (!lower_row_only && upper)) return std::optional<u32>(n);
  }
  return std::optional<u32>();
}

// The player's structure of `type` nearest to the cell (a tie goes to the
// later structure), counting only those reachable from it when asked; -1.
Result<u32> nearest_reachable(MemoriaJogo& m, u32 cell, u32 type, u32 player, bool reachable_only) {
  u32 kept = kNone;
  u32 best = 0xFFFFFFFF;
  const Status walked = search_walks::structures(m, type, player, [&](u32 s) -> Result<bool> {
    OV_ASSIGN(const u32 c, search_walks::structure_cell(m, s));
    if (reachable_only) {
      OV_ASSIGN(const bool near, reachable(m, cell, c));
      if (!near) return false;
    }
    const u32 d = square_distance(cell, c);
    // best starts at the largest value, so the first structure that counts is kept whatever its
    // distance.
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

// Settings 0 and 1 give 2, so ring 1 is still searched; a negative setting, read as unsigned,
// gives 256.
u32 ring_bound(u32 setting) { return std::clamp<u32>(setting, 2, 256); }

Result<u32> potatoes(const MemoriaJogo& m, u32 cell, u32 radius) {
  const i64 x = cell & 0xFFu;
  const i64 y = cell / 256;
  const i64 r = static_cast<i32>(radius);
  const auto fits = [](i64 v) { return v >= INT32_MIN && v <= INT32_MAX; };
  // The sums are made in 64 bits, so this test cannot overflow itself. An upper bound of INT32_MAX
  // is refused as well, since a 32-bit counter compared with <= could never pass it.
  if (!fits(x - r) || !fits(x + r) || !fits(y - r) || !fits(y + r) || x + r == INT32_MAX || y + r == INT32_MAX) {
    return unported("GetNbrPatatesRayon overflowing loop bounds", kPotatoSite);
  }
  u32 sum = 0;
  // At cell 0 with radius 1 the square shrinks to columns 0 and 1 and rows 0 and 1, four cells. A
  // negative radius leaves no column and the sum stays 0.
  for (i64 cx = std::max<i64>(x - r, 0); cx <= std::min<i64>(x + r, 255); ++cx) {
    for (i64 cy = std::max<i64>(y - r, 0); cy <= std::min<i64>(y + r, 255); ++cy) {
      OV_ASSIGN(const u8 code, object(m, static_cast<u32>(cx + 256 * cy)));
      // Code 29 adds 1 and code 52 adds 24; an empty field, 28, and codes outside the range add
      // nothing.
      if (code >= kFirstPotatoes && code <= kLastPotatoes) sum += code - kEmptyField;
    }
  }
  return sum;
}

Result<u32> field_value(const MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u32 radius, m.u32(mm::kPotatoRadius));
  return potatoes(m, cell, radius);
}

Result<u32> max_workers(const MemoriaJogo& m, u32 n) {
  OV_ASSIGN(const u32 per_worker, m.u32(mm::kPotatoThreshold));
  const i32 a = static_cast<i32>(n);
  const i32 b = static_cast<i32>(per_worker);
  // Both cases are undefined for signed division in C++, so they are refused before dividing.
  // Otherwise 17 potatoes at 5 per worker give 3 workers, and 4 give none.
  if (b == 0 || (a == INT32_MIN && b == -1)) {
    return unported("I_DonneMaxExploitantsDansChamp x86 signed division fault", kWorkerSite);
  }
  return static_cast<u32>(a / b);
}

Result<u32> nearest_building(MemoriaJogo& m, u32 cell, u32 type, u32 player) {
  // Only the low byte of the type counts: 0x102 asks for type 2.
  return nearest_reachable(m, cell, type & 0xFFu, player, true);
}

Result<u32> nearest_cave(MemoriaJogo& m, u32 cell, u32 player) {
  // Reachability is not asked for, so the cave answered may be one that cannot be reached from the
  // cell.
  return nearest_reachable(m, cell, kCave, player, false);
}

Result<u32> set_exploited(MemoriaJogo& m, u32 cell, u32 group, u32 player) {
  OV_ASSIGN(const FieldList list, field_list(m, player, kSetExploited));
  OV_ASSIGN(const std::optional<u32> held, find_entry(m, list, cell));
  // A field already listed keeps the group it was entered with, and the used count stays as it is.
  if (held) return 1u;
  // A full list stores nothing, and says so: the rule must not go on as if
  // the field were now exploited.
  OV_ASSIGN(const std::optional<u32> free, find_entry(m, list, kNone));
  if (!free) return kNone;
  OV_TRY(m.set_u32(entry(list, *free) + 4, cell));
  OV_TRY(m.set_u32(entry(list, *free), group));
  OV_ASSIGN(const u32 used, m.u32(list.used));
  // Raised only when an entry is filled, and lowered in clear_exploited only when one is freed;
  // list_full relies on this count instead of looking at the entries.
  OV_TRY(m.set_u32(list.used, used + 1));
  return 1u;
}

Result<u32> clear_exploited(MemoriaJogo& m, u32 cell, u32 player) {
  OV_ASSIGN(const FieldList list, field_list(m, player, kClearExploited));
  OV_ASSIGN(const std::optional<u32> held, find_entry(m, list, cell));
  // Clearing a field that is not listed changes nothing, so a second call cannot lower the used
  // count twice.
  if (!held) return 1u;
  OV_TRY(m.set_u32(entry(list, *held) + 4, kNone));
  // The group goes too, or field_of_group would still match the freed entry and stop there before
  // a later entry of the same group.
  OV_TRY(m.set_u32(entry(list, *held), kNone));
  OV_ASSIGN(const u32 used, m.u32(list.used));
  OV_TRY(m.set_u32(list.used, used - 1));
  return 1u;
}

Result<u32> field_of_group(const MemoriaJogo& m, u32 group, u32 player) {
  OV_ASSIGN(const FieldList list, field_list(m, player, kFieldOfGroup));
  for (i32 k = 0; k < static_cast<i32>(list.count); ++k) {
    OV_ASSIGN(const u32 held, m.u32(entry(list, static_cast<u32>(k))));
    // With several fields for one group, the first entry in list order is answered.
    if (held == group) return m.u32(entry(list, static_cast<u32>(k)) + 4);
  }
  return kNone;
}

Result<u32> set_mine(MemoriaJogo& m, u32 mine, u32 group, u32 player) {
  OV_ASSIGN(const u32 record, resource_record(player, kSetMine));
  // A player has a single mine and group pair, so a second call replaces the first whichever group
  // it names.
  OV_TRY(m.put(record, ai_resources::kMine, mine));
  OV_TRY(m.put(record, ai_resources::kMineGroup, group));
  return 1u;
}

Result<u32> mine_of_group(const MemoriaJogo& m, u32 group, u32 player) {
  OV_ASSIGN(const u32 record, resource_record(player, kMineOfGroup));
  OV_ASSIGN(const u32 held, m.get(record, ai_resources::kMineGroup));
  if (held != group) return kNone;
  return m.get(record, ai_resources::kMine);
}

Result<bool> list_full(const MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const FieldList list, field_list(m, player, kListFull));
  OV_ASSIGN(const u32 used, m.u32(list.used));
  return static_cast<i32>(list.count) <= static_cast<i32>(used);
}

Result<u32> search(MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const FieldList list, field_list(m, player, kFieldSearch));
  u32 value = kNone;
  const Status walked = search_walks::structures(m, kFarm, player, [&](u32 b) -> Result<bool> {
    OV_ASSIGN(const u32 g, search_walks::structure_cell(m, b));
    // The caves reachable from the structure, with their distances.
    std::vector<Candidate> candidates;
    const Status caves_walked = search_walks::structures(m, kCave, player, [&](u32 s) -> Result<bool> {
      OV_ASSIGN(const u32 c, search_walks::structure_cell(m, s));
      OV_ASSIGN(const bool near, reachable(m, g, c));
      if (!near) return false;
      // The limit holds for each farm separately, as the list starts empty for each: the 101st
      // cave reachable from one farm is refused.
      if (candidates.size() >= kCandidateRoom) {
        return unported("I_ChercheChampNonExploite native local array overflow", kCandidateSite);
      }
      candidates.push_back({c, static_cast<u16>(square_distance(g, c))});
      return false;
    });
    OV_TRY(caves_walked);
    // Around each cave in turn.
    for (std::size_t n = 0; n < candidates.size(); ++n) {
      // n only counts the rounds; pick chooses the candidate and marks its distance, leaving the
      // cell intact, so each cave is tried once.
      const u32 cave = candidates[pick(candidates)].cell;
      OV_ASSIGN(const std::optional<u32> found, field_near(m, cave, list));
      if (found) {
        value = *found;
        return true;
      }
    }
    return false;
  });
  OV_TRY(walked);
  return value;
}

Result<u32> search_mine(MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const u32 setting, m.u32(mm::kMineSearchRadius));
  const u32 bound = ring_bound(setting);
  u32 value = kNone;
  const Status walked = search_walks::structures(m, kCave, player, [&](u32 s) -> Result<bool> {
    OV_ASSIGN(const u32 cave, search_walks::structure_cell(m, s));
    const auto qualifies = [&](u32 p) -> Result<bool> {
      OV_ASSIGN(const std::optional<u32> below, mine_covering(m, p, true));
      if (!below) return false;
      OV_ASSIGN(const bool near, reachable(m, cave, p));
      if (!near) return false;
      // Looks again with both rows, so an earlier table entry whose upper row holds p can be
      // chosen instead. The result cannot be empty, since a mine matched by its lower row matches
      // here too.
      OV_ASSIGN(const std::optional<u32> n, mine_covering(m, p, false));
      OV_ASSIGN(const u8 taken, m.u8(mm::kMineFlags + *n));
      if (taken != 0) return false;
      OV_ASSIGN(const u16 capacity, m.u16(mm::kMines + 4 * *n + 2));
      if (capacity == 0) return false;
      OV_ASSIGN(const u16 c, m.u16(mm::kMines + 4 * *n));
      // The answer is the mine's own cell, not the cell tested: for a mine at 1000 reached at
      // 1257, it is 1000.
      value = c;
      return true;
    };
    for (u32 l = 1; l < bound; ++l) {
      OV_ASSIGN(const std::optional<u32> found, search_walks::ring(x_of(cave), y_of(cave), l, qualifies));
      if (found) return true;
    }
    return false;
  });
  OV_TRY(walked);
  return value;
}

}  // namespace ov_core::field_search
