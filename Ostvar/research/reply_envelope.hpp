// What the application hands the research page: every answer of its own is
// one reply envelope, {"ok", "playback", "id" or "nativeUpdate", "error"},
// delivered as a call of the page's `window.receive`.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ostvar::research {

// `id` is the page message's "id" (none: an unsolicited update, marked
// "nativeUpdate": true); `value` becomes "playback" with "commit" set to the
// build's commit, or without "commit" when there is none; "ok" is true
// exactly when there is no error.
nlohmann::json reply_envelope(const std::optional<nlohmann::json>& id, nlohmann::json value,
                              const std::optional<std::string>& error, const std::optional<std::string>& commit);

// A JSON value as compact text for the page (text that is not UTF-8 is
// replaced, never thrown on).
std::string page_json(const nlohmann::json& value);

// "window.receive(" + JSON text + ");": the page call of a reply or of an
// interpreter line (the line's text goes in as it is; it was checked to be
// a JSON object or array).
std::string receive_call(std::string_view json_text);

}  // namespace ostvar::research
