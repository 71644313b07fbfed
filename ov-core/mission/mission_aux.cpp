#include "mission/mission_aux.hpp"

#include <string>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/mine_record.hpp"
#include "state/spot_record.hpp"

namespace ov_core::mission_aux {

namespace {

using memory::MemoriaJogo;
using mission_load::Reader;

constexpr std::string_view kSection = "GENERAL";

// The mines.
Status mines(MemoriaJogo& mem, Reader& reader) {
  OV_ASSIGN(const u16 count, reader.word());
  if (count > kMineCount) return unported("LoadMine count", kMineAddress);
  for (u32 i = 0; i < count; ++i) OV_TRY(reader.read(mem, memory_map::kMines + mine::kSize * i, mine::kSize));
  for (u32 i = count; i < kMineCount; ++i) OV_TRY(mem.set_u16(memory_map::kMines + mine::kSize * i, 0));
  return {};
}

// The computer players' attack records.
Status attacks(MemoriaJogo& mem, Reader& reader) {
  for (u32 i = 0; i < kAttackCount; ++i) {
    const u32 a = memory_map::kAttacks + kAttackSize * i;
    OV_TRY(mem.set_u8(a, 200));
    OV_TRY(mem.set_u32(a + 1, 0xFFFFFFFF));
    OV_TRY(mem.set_u16(a + 5, 0xFFFF));
    OV_TRY(mem.set_u8(a + 7, 0xFF));
    OV_TRY(mem.set_u8(a + 8, 0));
  }
  OV_ASSIGN(const u16 count, reader.word());
  OV_ASSIGN(const u16 size, reader.word());
  if (count > kAttackCount || size != kAttackEntrySize) return unported("IALoadAttaqueIni header", kAttackAddress);
  for (u32 i = 0; i < count; ++i) OV_TRY(reader.read(mem, memory_map::kAttacks + kAttackSize * i, kAttackEntrySize));
  return {};
}

// The ghost structure sites. The count is stored before it is checked.
Status ghosts(MemoriaJogo& mem, Reader& reader) {
  OV_ASSIGN(const u16 count, reader.word());
  OV_TRY(mem.set_u16(memory_map::kGhostCount, count));
  if (count > kGhostMax) return unported("LoadBatimentGhost count", kGhostAddress);
  for (u32 i = 0; i < count; ++i) OV_TRY(mem.set_u8(memory_map::kGhostOwners + i, 255));
  for (u32 i = 0; i < count; ++i) {
    OV_TRY(reader.read(mem, memory_map::kGhostCells + 2 * i, 2));
    OV_TRY(reader.read(mem, memory_map::kGhostMasks + 4 * i, 4));
  }
  return {};
}

// The influence frames; an entry may be longer than its record, but
// never reaches past the table.
Status influence(MemoriaJogo& mem, Reader& reader) {
  for (u32 i = 0; i < kInfluenceCount; ++i)
    OV_TRY(memory_map::fill(mem, memory_map::kInfluence + kInfluenceSize * i, 8, 0xFF));
  OV_ASSIGN(const u16 count, reader.word());
  OV_ASSIGN(const u16 size, reader.word());
  for (u32 i = 0; i < count; ++i) {
    if (kInfluenceSize * i + size > kInfluenceBytes) return unported("LoadCadreInfluence bound", kInfluenceAddress);
    OV_TRY(reader.read(mem, memory_map::kInfluence + kInfluenceSize * i, size));
  }
  return {};
}

// The end-of-mission conditions.
Status mission_ends(MemoriaJogo& mem, Reader& reader) {
  for (u32 i = 0; i < kMissionEndCount; ++i) OV_TRY(mem.set_u8(memory_map::kMissionEnds + kMissionEndSize * i, 255));
  OV_ASSIGN(const u16 count, reader.word());
  OV_ASSIGN(const u16 size, reader.word());
  if (count > kMissionEndCount || size != kMissionEndSize) return unported("LoadFinMission header", kMissionEndAddress);
  for (u32 i = 0; i < count; ++i) {
    OV_TRY(reader.read(mem, memory_map::kMissionEnds + kMissionEndSize * i, kMissionEndSize));
    OV_TRY(mem.set_u8(memory_map::kMissionEndFlags + i, 0));
  }
  return {};
}

// The 400-entry table, two of each three stage bytes.
Status table400(MemoriaJogo& mem, Reader& reader) {
  OV_TRY(memory_map::fill(mem, memory_map::kTable400, 2 * kTable400Count, 0xFF));
  for (u32 i = 0; i < kTable400Count; ++i) {
    OV_TRY(reader.read(mem, memory_map::kTable400 + 2 * i, 2));
    OV_TRY(reader.skip(kTable400EntrySize - 2));
  }
  return {};
}

// The current group of an entry point: the first group after `last` (in the
// order last + 1, ..., last + 15, last, modulo 16) that the mask lets in.
u8 first_group(u16 mask, u8 last) {
  for (u32 k = 1; k <= kGroupCount; ++k) {
    const u32 g = (u32{last} + k) % kGroupCount;
    if ((mask >> g) & 1) return static_cast<u8>(g);
  }
  return 255;
}

// The monster entry points, then the compaction of unused
// ones at the end of the list.
Status entry_points(MemoriaJogo& mem, Reader& reader) {
  OV_ASSIGN(const u16 count, reader.word());
  OV_TRY(mem.set_u16(memory_map::kSpotCount, count));
  OV_ASSIGN(const u16 size, reader.word());
  if (count == 0) return {};
  for (u32 i = 0; i < count; ++i) {
    const u32 offset = kEntrySize * i;
    if (offset >= kEntryBytes || offset + size > kEntryBytes) return unported("LoadEntrerMonstre bound", kEntryAddress);
    const u32 e = memory_map::kSpots + offset;
    OV_TRY(reader.read(mem, e, size));
    OV_ASSIGN(const u16 period, mem.get(e, spot::kPeriod));
    OV_TRY(mem.put(e, spot::kPeriod, static_cast<u16>(period * kFramesPerSecond)));
    OV_TRY(mem.put(e, spot::kLastRaid, 0));
    OV_ASSIGN(const u16 mask, mem.get(e, spot::kMask));
    OV_ASSIGN(const u8 last, mem.get(e, spot::kGroup));
    OV_TRY(mem.put(e, spot::kGroup, first_group(mask, last)));
  }
  // From the last entry down: an unused entry shortens the list; a used
  // one moves its cell word into the highest unused entry below it.
  auto cell_of = [&](u32 i) { return mem.get(memory_map::kSpots + kEntrySize * i, spot::kCell); };
  for (u32 n = count; n-- > 0;) {
    OV_ASSIGN(const u16 cell, cell_of(n));
    OV_ASSIGN(const u16 remaining, mem.u16(memory_map::kSpotCount));
    if (cell == 0xFFFF) {
      OV_TRY(mem.set_u16(memory_map::kSpotCount, static_cast<u16>(remaining - 1)));
      continue;
    }
    std::optional<u32> hole;
    for (u32 j = n; j-- > 0;) {
      OV_ASSIGN(const u16 below, cell_of(j));
      if (below == 0xFFFF) {
        hole = j;
        break;
      }
    }
    if (!hole) return {};
    OV_TRY(mem.put(memory_map::kSpots + kEntrySize * *hole, spot::kCell, cell));
    OV_TRY(mem.set_u16(memory_map::kSpotCount, static_cast<u16>(remaining - 1)));
  }
  return {};
}

// Skips Unicode white space at the front of a UTF-8 item.
std::string_view skip_blanks(std::string_view s) {
  static constexpr std::string_view kWide[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (;;) {
    if (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) {
      s.remove_prefix(1);
      continue;
    }
    bool wide = false;
    for (const std::string_view w : kWide) {
      if (s.substr(0, w.size()) == w) {
        s.remove_prefix(w.size());
        wide = true;
        break;
      }
    }
    if (!wide) return s;
  }
}

}  // namespace

std::optional<i32> group_item(std::string_view item) {
  std::string_view s = skip_blanks(item);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  i64 value = 0;
  std::size_t digits = 0;
  bool fits = true;
  for (; digits < s.size() && s[digits] >= '0' && s[digits] <= '9'; ++digits) {
    if (!fits) continue;
    value = value * 10 + (s[digits] - '0');
    if (value > i64{0x80000000}) fits = false;
  }
  if (digits == 0 || !fits) return std::nullopt;
  if (negative) value = -value;
  if (value > i64{0x7FFFFFFF}) return std::nullopt;
  return static_cast<i32>(value);
}

Status monster_init(MemoriaJogo& mem, const mission_ini::MissionIni& monsters) {
  // Every entry point unused, with a random current group.
  for (u32 i = 0; i < kEntrySlots; ++i) {
    const u32 e = memory_map::kSpots + kEntrySize * i;
    OV_TRY(mem.put(e, spot::kCellAndMask, 0xFFFFFFFF));
    OV_TRY(mem.put(e, spot::kPeriod, 0));
    OV_TRY(mem.put(e, spot::kLastRaid, 0));
    OV_ASSIGN(const u32 draw, core_routines::random(mem));
    OV_TRY(mem.put(e, spot::kGroup, static_cast<u8>(draw & 15)));
  }
  // The settings.
  OV_TRY(mem.set_u8(memory_map::kHumanOnly, 0));
  const i32 human_only = monsters.integer(kSection, "HumanOnly", 0);
  OV_TRY(mem.set_u8(memory_map::kHumanOnly, human_only != 0 ? 1 : 0));
  OV_TRY(mem.set_u32(memory_map::kCaveChanceHuman, static_cast<u32>(monsters.integer(kSection, "ProbaCaveJoueur", 5))));
  OV_TRY(mem.set_u32(memory_map::kCaveChanceComputer, static_cast<u32>(monsters.integer(kSection, "ProbaCaveIA", 2))));
  OV_TRY(mem.set_u32(memory_map::kAmbushChance, static_cast<u32>(monsters.integer(kSection, "ProbaEmbuscade", 2))));
  // Group counts and totals start at zero.
  OV_TRY(memory_map::fill(mem, memory_map::kRaids, kGroupBlockBytes, 0));
  // The groups: a list of monster kinds 0 to 7 per "GROUPEg" key.
  for (u32 g = 0; g < kGroupCount; ++g) {
    const std::string text = monsters.string(kSection, "GROUPE" + std::to_string(g), "", 256);
    std::string_view rest = text;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::optional<i32> kind = group_item(rest.substr(0, comma));
      if (kind) {
        if (*kind < 0 || *kind >= static_cast<i32>(kMonsterKindCount)) {
          return unported("InitEntrerMonstre group type", kGroupTypeAddress);
        }
        OV_ASSIGN(const u8 type, mem.u8(memory_map::kMonsterKinds + static_cast<u32>(*kind)));
        // A kind whose unit type lies outside the group's 26 counts would
        // count into the next group.
        if (type >= kGroupSize) return unported("InitEntrerMonstre unit type", kGroupTypeAddress);
        const u32 count_at = memory_map::kRaids + kGroupSize * g + type;
        OV_ASSIGN(const u8 count, mem.u8(count_at));
        OV_TRY(mem.set_u8(count_at, static_cast<u8>(count + 1)));
        OV_ASSIGN(const u8 total, mem.u8(memory_map::kGroupTotals + g));
        OV_TRY(mem.set_u8(memory_map::kGroupTotals + g, static_cast<u8>(total + 1)));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return {};
}

Status load(MemoriaJogo& mem, Reader& reader, const mission_ini::MissionIni& monsters) {
  OV_TRY(mines(mem, reader));
  // Clear the word after the attack records.
  OV_TRY(mem.set_u32(memory_map::kAttackTail, 0));
  OV_TRY(attacks(mem, reader));
  OV_TRY(ghosts(mem, reader));
  OV_TRY(influence(mem, reader));
  OV_TRY(mission_ends(mem, reader));
  // Skip the unused block after the conditions.
  OV_TRY(reader.skip(kUnusedBlock));
  OV_TRY(table400(mem, reader));
  OV_TRY(monster_init(mem, monsters));
  return entry_points(mem, reader);
}

}  // namespace ov_core::mission_aux
