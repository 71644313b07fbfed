// The messages units and structures send to the computer players' AI
// ("iagUnitSendMessage", "iagVilleSendMessage"). Every behaviour sends them;
// what the AI does with them belongs to the computer players, which attach
// their handlers here when the engine starts, so that a sender needs to know
// nothing of the AI.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ai_messages {

inline constexpr u32 kUnitMessageAddress = 0x482A49;  // "iagUnitSendMessage"
inline constexpr u32 kCityMessageAddress = 0x484808;  // "iagVilleSendMessage"

using UnitHandler = Result<u32> (*)(memory::MemoriaJogo& mem, u32 unit, u32 letter, u32 parameter);
using CityHandler = Result<u32> (*)(memory::MemoriaJogo& mem, std::span<const u32> args);

// The computer players' handlers, attached once by the AI; a message sent
// before they are fails as a call of an unknown routine at its address.
struct Handlers {
  UnitHandler unit = nullptr;
  CityHandler city = nullptr;
};
bool attach(Handlers handlers);

// Message `letter` with `parameter` to the AI group of a computer player's
// unit; 0.
Result<u32> unit_message(memory::MemoriaJogo& mem, u32 unit, u32 letter, u32 parameter);
// A message about a structure to its owner's city AI.
Result<u32> city_message(memory::MemoriaJogo& mem, std::span<const u32> args);

}  // namespace ov_core::ai_messages
