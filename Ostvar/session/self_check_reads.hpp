// What the self-check and benchmark modes ask of a running live game on the
// live queue: engine memory, the players' alliances, a few counters, and
// input fed by the program through the same checks as the game view's. Each
// takes the live game's context and answers with a keyed record (the keys
// are the self-check reports' own); the window hands the answers to the main
// thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "Ostvar/input/input_recording.hpp"
#include "Ostvar/session/parts.hpp"

namespace ostvar::live {

// `length` bytes of engine memory at `address`, only in validation mode:
// {"read_hex": two lower-case hex digits a byte} or {"error": ...}.
nlohmann::json read_memory(LiveContext& context, std::uint32_t address, std::uint32_t length);

// The four players' alliance masks and sympathies, the rules word, the
// campaign screen and the selection.
nlohmann::json alliance_state(LiveContext& context);

// The front-end screen mode and whether the game runs.
nlohmann::json live_counters(LiveContext& context);

// Feeds one input event (the game view's keyed record) as if the player made
// it: refused unless the game runs outside validation mode with no stop and
// no legacy screen open. Accepted, it answers the frame the event is due at
// (the status frames + 1, at least 129); a bridge refusal stops the game with
// "Entrada recusada: " and the bridge's message and delivers the status.
std::optional<std::uint64_t> deliver_synthetic(LiveContext& context, const nlohmann::json& event);

}  // namespace ostvar::live
