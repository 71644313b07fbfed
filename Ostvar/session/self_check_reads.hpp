// What the self-check and benchmark modes ask of a running live session on
// the live queue: engine memory, the players' alliances, a few counters, and
// the input events the program feeds. Each takes the session and answers
// with a keyed record (the keys are the self-check reports' own); the window
// hands the answers to the main thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "Ostvar/input/view_input.hpp"
#include "Ostvar/session/session.hpp"

namespace ostvar::session {

// `length` bytes of engine memory at `address`, only in validation mode:
// {"read_hex": two lower-case hex digits a byte} or {"error": ...}.
nlohmann::json read_memory(Session& session, std::uint32_t address, std::uint32_t length);

// The four players' alliance masks and sympathies, the rules word, the
// campaign screen and the selection.
nlohmann::json alliance_state(Session& session);

// The front-end screen mode and whether the game runs.
nlohmann::json live_counters(const Session& session);

// The input event of a self-check's keyed record: kind "mouse" (else a
// key), "msg", "x", "y", "wParam", "vkey" (absent or not a number: 0) and
// "down"; none for a record that is no object or a value that fits no field.
std::optional<input::LiveInputEvent> synthetic_event(const nlohmann::json& event);

}  // namespace ostvar::session
