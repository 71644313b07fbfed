// Reading the live game's status as the self-checks read it: the legacy
// front end's screen, the frames advanced, the engine stop, the movie, and
// the report's record of a status. A command's reply is none when no game
// window was there to answer it: such a reply shows no stop, no play and no
// stage, and its record is empty.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/session/live_snapshot.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::self_checks {

using Json = nlohmann::json;
using session::LiveSnapshot;

// A command's reply: the live game's status after the command; none when no
// game window was there to answer.
using Reply = std::optional<LiveSnapshot>;

// The status shows that legacy screen.
bool at_screen(const LiveSnapshot& status, ov_common::FrontEndScreen screen);
// The same as a wait's condition.
std::function<bool(const LiveSnapshot&)> at_screen(ov_common::FrontEndScreen screen);
// No legacy screen over play.
bool no_legacy_screen(const LiveSnapshot& status);
// The frames advanced since play began.
std::uint64_t frames(const LiveSnapshot& status);
// The engine has stopped.
bool engine_stopped(const LiveSnapshot& status);
// The stop record as the errors quote it (its entries as compact JSON; "{}" without a stop).
std::string stop_record_text(const LiveSnapshot& status);
// The stage `mission` plays: no legacy screen, and more than `frames_above` frames have advanced.
bool stage_plays(const LiveSnapshot& status, std::string_view mission, std::uint64_t frames_above);
// The legacy movie's status and path, the movies' own where the game has movies.
const std::string& movie_status(const LiveSnapshot& status);
const std::string& movie_path(const LiveSnapshot& status);
// The movies say a legacy movie plays.
bool movie_active(const LiveSnapshot& status);

// The frames of a reply; 0 without a game.
std::uint64_t frames(const Reply& reply);
// A game answered and has not stopped.
bool stop_is_null(const Reply& reply);
// A game answered, in the stage `mission`.
bool in_stage(const Reply& reply, std::string_view mission);
// A game answered and does not run.
bool suspended(const Reply& reply);
// A game answered and runs.
bool running(const Reply& reply);

// The report's record of a reply: the status's dictionary, an empty record without a game.
Json status_record(const Reply& reply);

}  // namespace ostvar::self_checks
