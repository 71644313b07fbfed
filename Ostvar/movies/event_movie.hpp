// Event movies: during a mission the engine can stop to show a movie of its
// events table (an FLC in the events folder) and waits in its event-movie
// mode until the movie is over. The engine does not decode the movie; it
// says which one it wants through its event-movie state. This plays it on the
// host: opens the file named after the movie, paces its frames by the uptime
// clock (never skipping one), pastes each picture centred over a copy of the
// engine's surface, and tells the engine when the last frame has been on
// screen for its full time. No failure stops the game: a movie that cannot
// play leaves the engine's own picture on screen and keeps its reason.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/presentation/surface.hpp"
#include "media/flc.hpp"

namespace ostvar::movies {

// What the engine reports of its event movie after an advance.
struct EventMovieState {
  std::uint32_t active = 0;  // an event movie is wanted
  std::uint32_t mode22 = 0;  // the engine is in its event-movie mode
  std::uint32_t index = 0;   // the movie's index in the declared table
  std::uint32_t frames = 0;  // the header the engine holds for it
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t speed = 0;  // not used: pacing follows the opened file
};

class EventMoviePlayback {
 public:
  static constexpr std::uint32_t kNoMovie = 0xFFFFFFFF;

  using NameOf = std::function<std::optional<std::string>(std::uint32_t index)>;
  // Reports the movie's end to the engine: 0 when accepted.
  using Finish = std::function<int()>;

  explicit EventMoviePlayback(std::string folder);

  // One advance: true when surface() holds a new picture to show with
  // palette(), false when the engine's own picture is shown. `tick` runs on
  // each update while the movie is still running, not on the opening one.
  bool update(const EventMovieState& state, double now, const NameOf& name, presentation::SurfaceView engine_pixels,
              const Finish& finish, const std::function<void()>& tick = {});

  const std::vector<std::uint8_t>& surface() const { return surface_; }
  const std::vector<std::uint8_t>& palette() const;
  std::uint32_t index() const { return index_; }
  bool finished() const { return finished_; }
  const std::optional<std::string>& failure() const { return failure_; }
  int terminations() const { return terminations_; }
  int shown() const { return flc_ ? flc_->shown() : 0; }

 private:
  bool fail(std::string text);

  std::string folder_;
  std::optional<ov_media::flc::Decoder> flc_;
  std::uint32_t index_ = kNoMovie;
  bool finished_ = false;
  std::optional<std::string> failure_;
  double started_ = 0;
  int terminations_ = 0;
  std::vector<std::uint8_t> surface_ = std::vector<std::uint8_t>(presentation::kSurfaceBytes);
};

}  // namespace ostvar::movies
