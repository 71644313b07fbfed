#include "ai/group_messages.hpp"

#include "ai/ai_turn.hpp"
#include "ai/city_messages.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "ai/war_positions.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_row_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::group_messages {

namespace {

namespace mm = memory_map;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoActivity = 0xFFFF;
constexpr u32 kColonists = 10;  // group kind of a player's colonist group

// Where the stops are reported.
constexpr u32 kTestSite = 0x4840C2;

// The unit's "A" message: its AI returns it to the colonist group.
constexpr std::string_view kHandlerText = "iagUnitSendMessage message handler";
constexpr u8 kToColonists = 'A';

bool is_handler_signal(const EngineError& e) {
  return e.kind() == EngineError::Kind::UnportedCallee && e.address() == ai_turn::kUnitMessageAddress &&
         e.name() == kHandlerText;
}

bool sends(u8 byte) { return byte != 0 && byte != 255; }

// The unit's group, or kNone for no group and the null group.
Result<u32> group_of(const MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u32 g, m.get(record, unit::kGroup));
  if (g == kNone || raids::is_null(g)) return kNone;
  if (g >= raids::kGroupCount) return unported("iagMessTestSendMessageEngin group outside the table", kTestSite);
  return g;
}

// What the matching entries of a message table ask for.
struct Match {
  u32 messages = 0;  // bit m: message m matched
  u8 letter = 0;
  u8 city_kind = 0;
  u32 wake = 1;
  bool structure_known = false;
  u32 structure = 0;
};

Result<Match> match(const MemoriaJogo& m, u32 table, u32 record) {
  OV_ASSIGN(const u8 type, m.get(record, unit::kType));
  OV_ASSIGN(const u8 state, m.get(record, unit::kState));
  OV_ASSIGN(const u8 watched, m.get(record, unit::kWorkStep));
  Match found;
  for (u32 e = table;; e += message_row::kSize) {
    OV_ASSIGN(const u8 entry_type, m.get(e, message_row::kType));
    if (entry_type == kTableEnd) return found;
    OV_ASSIGN(const u8 entry_state, m.get(e, message_row::kState));
    OV_ASSIGN(const u8 entry_watched, m.get(e, message_row::kWatched));
    if (entry_type != type || entry_state != state) continue;
    if (entry_watched != 255 && entry_watched != watched) continue;
    OV_ASSIGN(found.letter, m.get(e, message_row::kLetter));
    OV_ASSIGN(found.city_kind, m.get(e, message_row::kCityKind));
    OV_ASSIGN(const Operand wake, operand(m, e + message_row::kWakeSize.offset, record));
    if (wake.present) found.wake = wake.value;
    OV_ASSIGN(const Operand structure, operand(m, e + message_row::kStructureSize.offset, record));
    if (structure.present) {
      found.structure_known = true;
      found.structure = structure.value;
    }
    // The message number counts modulo 32, as a shift of the legacy code does.
    OV_ASSIGN(const u8 message, m.get(e, message_row::kMessage));
    found.messages |= 1u << (message & 31u);
  }
}

// The message test; with `with_city` the due city message is sent here,
// otherwise it is handed to the caller as the descriptor callback.
Status test(MemoriaJogo& m, u32 unit, bool with_city) {
  OV_ASSIGN(const u32 record, unit_record(m, unit));
  OV_ASSIGN(const u32 g, group_of(m, record));
  if (g == kNone) return {};
  const u32 group = raids::group_record(g);
  OV_ASSIGN(const u32 awaited, m.get(group, group::kMessages));
  OV_ASSIGN(const u16 activity, m.get(group, group::kActivity));
  if (awaited == 0 || activity == kNoActivity) return {};
  OV_ASSIGN(const u32 table, m.u32(mm::kMessageTables + 4u * activity));
  if (table == 0) return {};
  OV_ASSIGN(const Match found, match(m, table, record));
  if (found.messages == 0) return {};
  const bool city_due = sends(found.city_kind);
  if (city_due && !found.structure_known) {
    return unported("iagMessTestSendMessageEngin uninitialized city target", kTestSite);
  }
  // One wait receives one wake.
  OV_TRY(m.put(group, group::kMessages, 0));
  OV_ASSIGN(const u32 task, m.get(group, group::kTask));
  if (task != kNone) OV_TRY(task_solver::wake(m, task, (awaited & found.messages) != 0 ? found.wake : kNone));
  if (sends(found.letter)) OV_TRY(send_unit(m, unit, found.letter));
  if (!city_due) return {};
  if (!with_city) return unported(kDescriptorText, city_messages::kSendAddress);
  return war_positions::send_with_enemy(m, found.structure, found.city_kind, 0);
}

}  // namespace

Result<u32> unit_record(const MemoriaJogo& m, u32 unit) {
  if (unit >= mm::kUnitSlots) return unported("iagMessTestSendMessageEngin unit outside the unit table", kTestSite);
  return mm::unit_record(m, unit);
}

Result<Operand> operand(const MemoriaJogo& m, u32 address, u32 record) {
  OV_ASSIGN(const u8 size, m.u8(address));
  OV_ASSIGN(const u16 offset, m.u16(address + 1));
  if (size == 0 || offset == 0) return Operand{};
  switch (size) {
    case 1: {
      OV_ASSIGN(const u8 v, m.u8(record + offset));
      return Operand{true, v};
    }
    case 2: {
      OV_ASSIGN(const u16 v, m.u16(record + offset));
      return Operand{true, v};
    }
    case 4: {
      OV_ASSIGN(const u32 v, m.u32(record + offset));
      return Operand{true, v};
    }
    default:
      return Operand{true, 0};
  }
}

Status continue_descriptor_with_city(MemoriaJogo& m, u32 unit) { return test(m, unit, true); }

Status continue_descriptor(MemoriaJogo& m, u32 unit) { return test(m, unit, false); }

Status send_unit(MemoriaJogo& m, u32 unit, u32 letter) {
  auto answer = ai_turn::unit_message(m, unit, letter, 0);
  if (answer.has_value()) return {};
  if (!is_handler_signal(answer.error()) || (letter & 0xFF) != kToColonists) return fail(answer.error());
  // Back to the owner's colonist group, at the front of its units.
  OV_ASSIGN(const u32 record, unit_record(m, unit));
  OV_ASSIGN(const u32 g, group_of(m, record));
  if (g == kNone) return {};
  OV_ASSIGN(const u8 owner, m.get(record, unit::kOwner));
  if (owner >= raids::kAiPlayers) return unported("iagUnitSendMessage owner outside the AI player table", kTestSite);
  OV_ASSIGN(const u32 colonists, m.u32(raids::chain_head(owner, kColonists)));
  // A player without a colonist group keeps the unit where it is.
  if (colonists == kNone) return {};
  OV_TRY(raids::remove_unit(m, g, unit));
  OV_TRY(raids::add_unit(m, colonists, unit));
  return {};
}

}  // namespace ov_core::group_messages
