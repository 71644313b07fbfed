// Bags: the 104-byte container every unit and structure record holds (what a
// unit carries, who is lodged in a structure, what a structure offers) and the
// legacy bag routines that read and change one, through the typed functions
// below or on a register record.
//
// A bag never holds more than thirty entries, nor more than its capacity: an
// append to a full bag is refused with the bag unchanged.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/bag_record.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::bags {

using memory::MemoriaJogo;
using state::Registers;

// What a slot holds (the slot's code) and what its value then means
// (state/bag_record.hpp).
namespace code = bag::code;

inline constexpr u16 kNothing = 0xFFFF;  // "BagRetire" found no entry

// Where the legacy name-keyed entry of the bag routines reports a name nobody
// answers (and a count it cannot take an entry from), and where a refused
// append ends.
inline constexpr u32 kUnknownEntry = 0x4471B8;
inline constexpr u32 kBagPrend = 0x447483;
inline constexpr std::string_view kUnknownText = "Core Bag owner entry";
inline constexpr std::string_view kFullText = "BagPrend full bag";

// --- Typed forms of the same routines (bag = the bag record's legacy address) ---

// "BagPrend": appends (code, value) in slot `count` and returns that slot. A
// bag already holding its capacity (at most 30) entries refuses with
// UnportedCallee "BagPrend full bag" and stays unchanged; callers that may meet
// a full bag test `accepts` first.
Result<u16> take(MemoriaJogo& memory, u32 bag, u16 value, u8 code);

// "BagRetire": removes the first entry of `code` matching `value` (for code 1:
// the first held unit whose type is `value`), moving the later entries down,
// and returns its value, or kNothing with the bag unchanged.
Result<u16> retire(MemoriaJogo& memory, u32 bag, u16 value, u8 code);

// "BagAccepte": whether `code` (codes 1 to 4 need one place, any other code
// `size` places) still fits within the capacity (at most 30).
Result<bool> accepts(MemoriaJogo& memory, u32 bag, u16 size, u8 code);

// "BagContient": for code 1 the number of held units of unit type `value`, for
// code 2 the number of units of resource `value`; for codes 3, 6 and 7 1 when
// `value` is on offer, else 0; 0 for any other code.
Result<u32> contains(MemoriaJogo& memory, u32 bag, u16 value, u8 code);

// "BagContientTroupe": whether the bag holds a fighting unit (a held unit of a
// type other than 3, 11 to 17 and 25).
Result<bool> holds_troop(MemoriaJogo& memory, u32 bag);

// "BagGetNbContenu", "BagGetCode", "BagGetType": plain reads (the slot is not
// compared with the count).
Result<u16> count(const MemoriaJogo& memory, u32 bag);
Result<u16> capacity(const MemoriaJogo& memory, u32 bag);
Result<u8> code_at(const MemoriaJogo& memory, u32 bag, u16 slot);
Result<u16> value_at(const MemoriaJogo& memory, u32 bag, u16 slot);

// "EnginGetBag": the address of unit `unit`'s bag (low 16 bits of the index).
Result<u32> unit_bag(const MemoriaJogo& memory, u32 unit);

// The address of structure `structure`'s bag.
Result<u32> structure_bag(u32 structure);

// Empties the bag (count, load and the word at +4 to 0, all thirty slots
// cleared; the spare bytes stay) and sets its capacity.
Status init(MemoriaJogo& memory, u32 bag, u16 capacity);

// Whether a held unit of this type fights (the troop test of "BagContientTroupe").

// --- The same routines on a register record ------------------------------------------------
// eax = the bag, edx = the value, ecx = the code (or the slot); each returns
// the registers as the routine leaves them (esp unchanged).

// "BagPrend": edx and ecx the slot taken.
Result<Registers> take_registers(MemoriaJogo& memory, const Registers& registers);
// "BagRetire": eax the value taken out, edx and ecx the addresses of the last
// value and code moved; none found: eax kNothing, edx the count.
Result<Registers> retire_registers(MemoriaJogo& memory, const Registers& registers);
// "BagGetCode" and "BagGetType": the code or value of slot ecx in the low byte
// or half of eax.
Result<Registers> code_registers(MemoriaJogo& memory, const Registers& registers);
Result<Registers> value_registers(MemoriaJogo& memory, const Registers& registers);
// "BagAccepte": 1 in the low byte of eax when edx places of code ecx fit, over
// the capacity's upper byte; ecx the load with them.
Result<Registers> accepts_registers(MemoriaJogo& memory, const Registers& registers);
// "EnginGetBag": eax the bag of unit eax.
Result<Registers> unit_bag_registers(MemoriaJogo& memory, const Registers& registers);
// "BagContient": eax and edx the tally, ecx where the scan stopped.
Result<Registers> contains_registers(MemoriaJogo& memory, const Registers& registers);
// "BagGetNbContenu": the count in the low half of eax.
Result<Registers> count_registers(MemoriaJogo& memory, const Registers& registers);
// "BagContientTroupe": 1 in the two low bytes of eax when the bag holds a
// fighting unit, else 0 in the low byte.
Result<Registers> troop_registers(MemoriaJogo& memory, const Registers& registers);

// The nine bag routines answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

// The bag routines by name, for the callers that still call them so; another
// name fails with UnportedCallee "Core Bag owner entry" and writes nothing.
Result<Registers> body(MemoriaJogo& memory, std::string_view name, const Registers& registers);

}  // namespace ov_core::bags
