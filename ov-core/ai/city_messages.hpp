// What a computer player's city hears of its structures: a structure was
// completed, lost, used for a recruitment or attacked. The message updates the
// player's structure counts and cave slots and wakes the AI tasks waiting for
// that event; two rule operations let a task wait, for a structure event or
// for an amount of a resource.
#pragma once

#include <span>
#include <string_view>

#include "services/ai_messages.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::city_messages {

using memory::MemoriaJogo;
using state::Registers;

// "iagVilleSendMessage", where its refusals are reported.
inline constexpr u32 kSendAddress = ai_messages::kCityMessageAddress;

// Message kinds.
inline constexpr u8 kCompleted = 1;  // value sent to the waiting tasks: the structure type
inline constexpr u8 kLost = 2;       // the structure index
inline constexpr u8 kRecruited = 3;  // the structure index
inline constexpr u8 kAttacked = 4;   // answered with the war query

// The war query: the answer to an attack message, not a failure. A caller
// that knows the attacking unit catches exactly this text and address and
// decides on war; any other caller passes it on.
inline constexpr std::string_view kWarQueryText = "iagVilleSendMessage war query";
inline constexpr u32 kWarQueryAddress = 0x487594;
bool is_war_query(const EngineError& error);

// The rule operations that wait.
inline constexpr u32 kWaitForType = 0x482679;      // structure type: a completion
inline constexpr u32 kWaitForMessage = 0x482697;   // awaited value, wait kind
inline constexpr u32 kWaitForResource = 0x485D53;  // resource, amount

// The structure wait kind of a task waiting for a completion.
inline constexpr u8 kCompletionWait = 2;
// A task in no waiting list.
inline constexpr u8 kNoWait = 255;

// Message `kind` (low byte used) about structure `structure` to its owner's
// AI; `unit` is the attacker of kind 4. Structures of the monsters, of neutral
// owners and of players no computer plays are ignored.
Status send(MemoriaJogo& memory, u32 structure, u32 kind, u32 unit);

// `send` with the structure in bits 32 to 47 of `descriptor`, the kind in
// bits 48 to 63 and no unit.
Status descriptor(MemoriaJogo& memory, u64 descriptor);

// Wakes the tasks of the building wait list of the build record at `build`
// that wait for a message of `kind` with `value`, and takes them out of it.
Status notify(MemoriaJogo& memory, u32 build, u8 kind, u32 value);

// Takes the first free cave slot of `player` for `structure` (bit 0 of `take`
// set) or frees the slot that holds it.
Status resource_slot(MemoriaJogo& memory, u32 player, u32 structure, u32 take);

// The waiting operations of the rules: the task joins its player's list and
// sleeps until woken; 1.
Result<u32> wait_building(MemoriaJogo& memory, u32 address, std::span<const u32> arguments, u8 player, u32 task);
Result<u32> wait_resource(MemoriaJogo& memory, std::span<const u32> arguments, u8 player, u32 task);

// The same in the register form: the argument block at eax holds the first
// argument at +0, the second at +4, the player at +28 and the task at +32; eax
// receives the value and esp rises by 4.
Result<Registers> wait_building_registers(MemoriaJogo& memory, u32 address, Registers registers);
Result<Registers> wait_resource_registers(MemoriaJogo& memory, Registers registers);

}  // namespace ov_core::city_messages
