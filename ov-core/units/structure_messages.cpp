/*
 * The answer about an owner and the delivery of a message share one path: `city` signals a
 * computer owner as an error, `city_message` catches that one signal and delivers instead, and the
 * register form wraps `city_message`. Other errors pass through unchanged.
 */
#include "units/structure_messages.hpp"

#include "ai/city_messages.hpp"
#include "ai/war_positions.hpp"
#include "economy/economy_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

namespace ov_core::structure_messages {

namespace {

namespace mm = memory_map;

constexpr u32 kComputer = 2;  // player type

constexpr u32 low_half(u32 w) { return w & 0xFFFFu; }

}  // namespace

bool is_computer_city(const EngineError& e) {
  return e.kind() == EngineError::Kind::UnportedCallee && e.address() == kComputerCity && e.name() == kComputerCityText;
}

Result<u32> city(MemoriaJogo& m, u32 index) {
  // Only the low 16 bits name the structure: 0x10005 means structure 5.
  const u32 structure = low_half(index);
  if (structure >= mm::kStructureSlots) {
    return unported("iagVilleSendMessage invalid structure", city_messages::kSendAddress);
  }
  OV_ASSIGN(const u32 record, mm::structure_record(structure));
  OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
  // Returned before the player type is looked up, so owner 5 answers 5.
  if (owner > 3) return u32{owner};
  OV_ASSIGN(const u32 type, economy::player_type(m, owner));
  // The test reads the low byte alone, while other types go back as the whole word.
  if ((type & 0xFF) == kComputer) return unported(kComputerCityText, kComputerCity);
  return type;
}

Result<u32> city_message(MemoriaJogo& m, u32 structure, u32 message, u32 unit) {
  auto who = city(m, structure);
  if (!who.has_value() && is_computer_city(who.error())) {
    // A failed delivery is returned as the error, so 0 means it succeeded.
    OV_TRY(war_positions::send_with_enemy(m, structure, message, unit));
    return u32{0};
  }
  return who;
}

Result<Registers> city_message_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 structure = low_half(r.eax);
  OV_ASSIGN(r.eax, city_message(m, structure, r.ecx, r.edx));
  // The unit must move to ecx before edx is overwritten with the structure.
  r.ecx = r.edx;
  r.edx = structure;
  r.esp += 4;
  return r;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"iagVilleSendMessage", city_message_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::structure_messages
