/*
 * Small questions put to one status, in two layers. The functions that take a LiveSnapshot read
 * its fields directly; those that take a Reply first test that a game answered and then ask the
 * same things. None of them keeps or changes anything, so they can be called in any order.
 */
#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::self_checks {

bool at_screen(const LiveSnapshot& status, ov_common::FrontEndScreen screen) {
  return status.front_end_screen == static_cast<std::uint32_t>(screen);
}

std::function<bool(const LiveSnapshot&)> at_screen(ov_common::FrontEndScreen screen) {
  return [screen](const LiveSnapshot& status) { return at_screen(status, screen); };
}

bool no_legacy_screen(const LiveSnapshot& status) { return status.front_end_screen == 0; }

std::uint64_t frames(const LiveSnapshot& status) { return status.metrics.frames; }

bool engine_stopped(const LiveSnapshot& status) { return status.live_stop.has_value(); }

std::string stop_record_text(const LiveSnapshot& status) {
  if (!status.live_stop) return "{}";
  // The replace handler puts U+FFFD in place of invalid UTF-8; with the default handler dump()
  // would throw while the error text is being built.
  return session::to_json(*status.live_stop).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The frame limit is strict: with `frames_above` 9 the stage plays from frame 10 on.
bool stage_plays(const LiveSnapshot& status, std::string_view mission, std::uint64_t frames_above) {
  return status.mission == mission && no_legacy_screen(status) && frames(status) > frames_above;
}

const std::string& movie_status(const LiveSnapshot& status) {
  // A static empty string gives the returned reference something to refer to when there are no
  // movies. Otherwise the reference points into `status` and must not outlive it.
  static const std::string none;
  return status.movies ? status.movies->status : none;
}

const std::string& movie_path(const LiveSnapshot& status) {
  static const std::string none;
  return status.movies ? status.movies->path : none;
}

bool movie_active(const LiveSnapshot& status) { return status.movies && status.movies->active; }

std::uint64_t frames(const Reply& reply) { return reply ? frames(*reply) : 0; }

// Not the opposite of engine_stopped(): with no reply this is false although no stop was seen.
bool stop_is_null(const Reply& reply) { return reply && !engine_stopped(*reply); }

bool in_stage(const Reply& reply, std::string_view mission) { return reply && reply->mission == mission; }

// Without a reply both this and running() are false, so neither can stand for the negation of the
// other.
bool suspended(const Reply& reply) { return reply && !reply->running; }

bool running(const Reply& reply) { return reply && reply->running; }

Json status_record(const Reply& reply) { return reply ? session::to_json(*reply) : Json::object(); }

}  // namespace ostvar::self_checks
