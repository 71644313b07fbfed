/*
 * Keeps a group as one byte in each unit's record, so storing and recalling both walk the unit
 * table instead of keeping a separate list. store rewrites that byte from the selected flags;
 * restore goes the other way, dropping the player's old selection and rebuilding flags and
 * selection list from the byte. Both go through each_unit and are reached by name through kRows,
 * which unpacks their arguments from registers. centre reads the same byte but stops at its first
 * match.
 */
#include "units/selection_groups.hpp"

#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/selection_list_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::selection_groups {

namespace {

constexpr u8 kLodged = 14;  // state of a unit inside a carrier
constexpr u32 kSilent = 0xFFFFFFFF;
constexpr u32 kPlayers = 4;  // players with a selection list
constexpr u32 kListCapacity = 255;

struct Unit {
  u16 index;
  u32 record;
};

// The living units of player p, in slot order.
template <class Visit>
Status each_unit(MemoriaJogo& m, u8 p, Visit visit) {
  // Slot order decides the order of the restored selection list and which unit speaks. A failing
  // visit ends the walk, and changes made to earlier units stay.
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    const u16 u = static_cast<u16>(i);
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u32 r, player::unit(m, u));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (owner != p) continue;
    OV_TRY(visit(Unit{u, r}));
  }
  return {};
}

}  // namespace

Status store(MemoriaJogo& m, u8 p, u8 g) {
  return each_unit(m, p, [&](const Unit& x) -> Status {
    OV_ASSIGN(const u8 group, m.get(x.record, unit::kSelectionGroup));
    // Old members fall back to 0 before the selected ones get g. Storing group 3, an unselected
    // member of 3 ends at 0, while a selected unit of group 5 moves to 3, since one byte holds one
    // group.
    if (group == g) OV_TRY(m.put(x.record, unit::kSelectionGroup, 0));
    OV_ASSIGN(const u8 selected, m.get(x.record, unit::kSelected));
    if (selected != 0) OV_TRY(m.put(x.record, unit::kSelectionGroup, g));
    return {};
  });
}

Status restore(MemoriaJogo& m, u8 p, u8 g) {
  // Only players 0 to 3 have a selection list.
  if (p >= kPlayers) return unported("RestaureSelectionGroupe player above 3", kUnknownEntry);
  const u32 list = memory_map::kSelectionLists + player::kSelectionStride * p;
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  bool voiced = false;
  return each_unit(m, p, [&](const Unit& x) -> Status {
    OV_ASSIGN(const u8 selected, m.get(x.record, unit::kSelected));
    if (selected != 0) {
      // The unit leaves the list before it can be appended again below, so a member that was
      // already selected is not listed twice.
      OV_TRY(m.put(x.record, unit::kSelected, 0));
      // Out of the player's selection list (p is below 4: it has one).
      OV_TRY(selection::retire(m, x.index, p));
    }
    OV_ASSIGN(const u8 group, m.get(x.record, unit::kSelectionGroup));
    OV_ASSIGN(const u8 st, m.get(x.record, unit::kState));
    if (group != g || st == kLodged) return {};
    OV_ASSIGN(const u16 count, m.get(list, selection_list::kCount));
    if (count < kListCapacity) {
      // The old count is also the index of the free entry: at count 5 the unit goes into entry 5
      // and the count becomes 6. At 255 the unit stays unselected, though it may still answer.
      OV_TRY(m.put(list, selection_list::kCount, static_cast<u16>(count + 1)));
      OV_TRY(m.put(list, selection_list::kUnits, count, x.index));
      OV_TRY(m.put(x.record, unit::kSelected, 1));
    }
    // The first unit that may speak answers for the group.
    if (voiced) return {};
    OV_ASSIGN(const u8 type, m.get(x.record, unit::kType));
    if (type >= 10 && type <= 16) return {};
    if (p != local) return {};
    // Set before the voice is tried, so if this unit turns out to be unheard no later one answers
    // instead. The types skipped above leave it false.
    voiced = true;
    if (type == 7 && (st == 11 || st == 15)) {
      // voice gives up while the unit's sound handle is in use, so the working sound has to be
      // stopped first.
      OV_TRY(unit_voices::sound(m, kStopSoundSite, 0, {x.record + unit::kSound.offset, 22, 0, x.index}, false, 0));
      return voice(m, x.index, 22);
    }
    return voice(m, x.index, 8);
  });
}

Status voice(MemoriaJogo& m, u16 unit, u32 code) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  // Heard only where the local player has discovered the cell; a local
  // player outside 0 to 3 has no discovery map.
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  if (local >= kPlayers) return {};
  OV_ASSIGN(const u32 map, m.u32(memory_map::kDiscoveryMaps + 4u * local));
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  OV_ASSIGN(const u8 seen, m.u8(map + at));
  if ((seen & 0x1F) != 0) return {};
  OV_ASSIGN(const u32 volume, unit_voices::unit_volume(m, unit));
  // Cleared even when the unit is already playing something and the next test returns.
  OV_TRY(m.put(r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  if (handle != kSilent) return {};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  // The type sits above the code: type 7 with code 8 gives 0x70800.
  return unit_voices::sound(m, unit_voices::site::kUnitVoice, 1,
                            {80, u32{type} << 16 | code << 8, r + unit::kSound.offset, 0}, true, volume);
}

Result<Registers> store_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_TRY(store(m, static_cast<u8>(r.eax), static_cast<u8>(r.ecx)));
  r.ecx = memory_map::kUnitSlots;
  return r;
}

Result<Registers> restore_registers(MemoriaJogo& m, const Registers& regs) {
  OV_TRY(restore(m, static_cast<u8>(regs.eax), static_cast<u8>(regs.ecx)));
  return regs;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"SauveSelectionGroupe", store_registers},
    {"RestaureSelectionGroupe", restore_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

Result<Registers> entry(MemoriaJogo& m, std::string_view name, const Registers& regs) {
  const frame::RegisterRow* row = frame::find_row(kRows, name);
  if (row == nullptr) return unported(kUnknownText, kUnknownEntry);
  return row->routine(m, regs);
}

Result<Registers> centre(MemoriaJogo& m, Registers r) {
  const u8 p = static_cast<u8>(r.eax);
  const u8 g = static_cast<u8>(r.ebx);
  const u32 row = r.edx;
  const u32 column = r.ecx;
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    const u16 u = static_cast<u16>(i);
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u32 rec, player::unit(m, u));
    OV_ASSIGN(const u8 group, m.get(rec, unit::kSelectionGroup));
    OV_ASSIGN(const u8 owner, m.get(rec, unit::kOwner));
    if (group != g || owner != p) continue;
    // A cell packs the row in its high byte and the column in its low byte: 0x1205 is column 5,
    // row 18.
    OV_ASSIGN(const u16 at, m.get(rec, unit::kCell));
    const u16 x = at & 0xFF;
    const u16 y = at >> 8;
    OV_TRY(m.set_u16(column, x));
    OV_TRY(m.set_u16(row, y));
    return Registers{y, u, y, 0, r.esi, r.edi, r.ebp, r.esp};
  }
  // An empty group: the middle of the view from the position given.
  OV_ASSIGN(const u16 x0, m.u16(column));
  OV_ASSIGN(const u16 y0, m.u16(row));
  OV_ASSIGN(const u16 width, m.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 height, m.u16(memory_map::kViewHeight));
  // From column 10 with a view 21 wide the middle is 10 + 20 / 2 = 20. The signed arithmetic makes
  // a width of 0 add nothing, as -1 / 2 is 0.
  const u16 x = static_cast<u16>(x0 + (i32{width} - 1) / 2);
  const u16 y = static_cast<u16>(y0 + (i32{height} - 1) / 2);
  OV_TRY(m.set_u16(column, x));
  OV_TRY(m.set_u16(row, y));
  return Registers{y, height, y0, height == 0 ? 0xFFFFFFFFu : 0u, r.esi, r.edi, r.ebp, r.esp};
}

}  // namespace ov_core::selection_groups
