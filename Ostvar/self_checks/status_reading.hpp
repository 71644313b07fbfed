// Reading the live game's status dictionary as the self-checks read it: the
// legacy front end's screen, the frames advanced, the engine stop, and
// values that must have one type ("reads as an unsigned 32-bit number": a
// whole number in that range, nothing else). A key that is missing or of
// another type never reads as a value.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/front_end_screens.hpp"

namespace ostvar::self_checks {

using Json = nlohmann::json;

// A whole number within the range; none for anything else (a real number too).
std::optional<std::uint32_t> read_u32(const Json& value);
std::optional<std::uint64_t> read_u64(const Json& value);
// The entry `key` of an object, read so; none when the object lacks it.
std::optional<std::uint32_t> u32_at(const Json& object, std::string_view key);
std::optional<std::uint64_t> u64_at(const Json& object, std::string_view key);
std::optional<std::string> text_at(const Json& object, std::string_view key);
std::optional<bool> bool_at(const Json& object, std::string_view key);
// The entry `key` when it is a keyed record; none otherwise.
const Json* record_at(const Json& object, std::string_view key);

// "original_shell_mode", read as an unsigned 32-bit number.
std::optional<std::uint32_t> front_end_screen(const Json& status);
// The status shows that screen.
bool at_screen(const Json& status, ov_common::FrontEndScreen screen);
// No legacy screen over play: the mode is absent, not such a number, or 0.
bool no_legacy_screen(const Json& status);
// "frames" of "native_metrics"; 0 when either is missing or of another type.
std::uint64_t frames(const Json& status);
// The engine has stopped: "live_stop" is a keyed record.
bool engine_stopped(const Json& status);
// The status says the engine has not stopped: "live_stop" is there and null.
bool stop_is_null(const Json& status);
// The stop record as the errors quote it (its entries as compact JSON).
std::string stop_record_text(const Json& status);

// The first stage plays: "mission" is `mission`, no legacy screen, and more
// than `frames_above` frames have advanced.
bool stage_plays(const Json& status, std::string_view mission, std::uint64_t frames_above);
// Two optional values of one key are equal: both absent counts as equal, one absent as different.
bool same_entry(const Json& first, const Json& second, std::string_view key);

}  // namespace ostvar::self_checks
