/*
 * Answers questions about structures, mines and sacks from game memory. The entry function picks
 * the query by name, narrows the index or cell in eax to 16 bits and puts the answer back in eax.
 * A computer-owned structure is signalled as an error, which city_message catches and turns into a
 * delivery; other errors pass through to the caller.
 */
#include "units/queries.hpp"

#include "ai/war_positions.hpp"
#include "economy/economy_routines.hpp"
#include "frame/routine_table.hpp"
#include "state/memory_map.hpp"

namespace ov_core::queries {

namespace {

namespace mm = memory_map;

namespace site {
constexpr u32 kInvalidStructure = 0x484808;
constexpr u32 kMineIndex = 0x475541;
constexpr u32 kPipeStructure = 0x420C7C;
}  // namespace site

constexpr u8 kFirstSack = 66;
constexpr u8 kLastSack = 68;
constexpr u32 kComputer = 2;  // player type
constexpr u32 kMines = 20;
constexpr u32 kMineEntry = 4;
constexpr u32 kMineCapacity = 2;     // u16
constexpr u32 kDoorDirection = 117;  // u8 of the structure record
constexpr u32 kDoorFrame = 118;      // u8
constexpr u8 kPipeOpen = 15;         // door frame of an open pipe exit

constexpr u32 low_half(u32 w) { return w & 0xFFFFu; }

Result<u32> pipe_exit(const MemoriaJogo& m, u32 structure) {
  if (structure >= mm::kStructureSlots) return unported("TuyauEstSortie invalid structure", site::kPipeStructure);
  OV_ASSIGN(const u32 record, mm::structure_record(structure));
  OV_ASSIGN(const u8 frame, m.u8(record + kDoorFrame));
  OV_ASSIGN(const u8 direction, m.u8(record + kDoorDirection));
  // The low byte is the answer, 1 for an open exit and 0 otherwise. The higher bits come from the
  // record's address, so the whole word can be nonzero for a closed one.
  return (record & 0x5FFF00u) + ((frame == kPipeOpen && direction != 0) ? 1u : 0u);
}

}  // namespace

bool is_computer_city(const EngineError& e) {
  return e.kind() == EngineError::Kind::UnportedCallee && e.address() == kComputerCity && e.name() == kComputerCityText;
}

Result<u32> city(MemoriaJogo& m, u32 index) {
  const u32 structure = low_half(index);
  if (structure >= mm::kStructureSlots) {
    return unported("iagVilleSendMessage invalid structure", site::kInvalidStructure);
  }
  OV_ASSIGN(const u32 record, mm::structure_record(structure));
  OV_ASSIGN(const u8 owner, m.u8(record + mm::kStructureOwner));
  // These owners are answered by the byte itself, so 4 gives 4, without asking for a player type.
  if (owner > 3) return u32{owner};
  const u32 args[1] = {owner};
  OV_ASSIGN(const u32 type, economy::call(m, "PlayerGetType", args));
  // Only the low byte decides, but other types are returned as the whole word.
  if ((type & 0xFF) == kComputer) return unported(kComputerCityText, kComputerCity);
  return type;
}

Result<u32> city_message(MemoriaJogo& m, u32 structure, u32 message, u32 unit) {
  auto who = city(m, structure);
  if (!who.has_value() && is_computer_city(who.error())) {
    OV_TRY(war_positions::send_with_enemy(m, structure, message, unit));
    return u32{0};
  }
  return who;
}

Result<u32> mine(const MemoriaJogo& m, u32 index) {
  if (index >= kMines) return unported("MineGetCapacite invalid index", site::kMineIndex);
  // Index 3 reads the u16 at 3 * 4 + 2 = 14 bytes into the table.
  OV_ASSIGN(const u16 capacity, m.u16(mm::kMines + kMineEntry * index + kMineCapacity));
  return u32{capacity};
}

Result<u32> sack(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  OV_ASSIGN(const u8 code, m.u8(objects + cell));
  if (code < kFirstSack || code > kLastSack) return u32{0};
  OV_ASSIGN(const u32 amounts, m.u32(mm::kObjectMap));
  OV_ASSIGN(const u8 amount, m.u8(amounts + cell));
  // With the map at 0x00561234 and an amount of 7, the result is 0x00560007.
  return (amounts & 0xFFFF0000u) + amount;
}

Result<Registers> entry(MemoriaJogo& m, std::string_view name, Registers r) {
  if (frame::same_name(name, "iagVilleSendMessage")) {
    const u32 structure = low_half(r.eax);
    OV_ASSIGN(r.eax, city_message(m, structure, r.ecx, r.edx));
    // ecx takes the incoming edx, so this copy must come before edx is overwritten.
    r.ecx = r.edx;
    r.edx = structure;
  } else if (frame::same_name(name, "MineGetCapacite")) {
    OV_ASSIGN(r.eax, mine(m, low_half(r.eax)));
  } else if (frame::same_name(name, "SacGetCapacite")) {
    OV_ASSIGN(r.eax, sack(m, static_cast<u16>(r.eax)));
  } else if (frame::same_name(name, "TuyauEstSortie")) {
    OV_ASSIGN(r.eax, pipe_exit(m, low_half(r.eax)));
  } else {
    return unported(kUnknownText, kUnknownEntry);
  }
  r.esp += 4;
  return r;
}

}  // namespace ov_core::queries
