// What a tool does for the event movies of a run: it declares the movies of
// the CD folder's EVENTS/ to the world, watches the world's event state after
// each frame, plays the running movie (one of its frames a game frame) and
// tells the world when it has played it. Each start and end is a line of the
// run's output, with the event sounds the engine posted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/event_movies.hpp"
#include "state/player.hpp"
#include "world/world.hpp"

namespace ovtool {

// The folder of the event movies in a CD folder.
inline constexpr const char* kEventMovieFolder = "EVENTS";

// The movies of DIR/EVENTS, by name: every file NAME.FLC (any letter case of
// the extension) whose whole movie decodes, with its 128-byte header. No
// folder: an empty list. A file that is not a movie the game can show, or
// whose name the game cannot look up, is an error naming it.
std::optional<std::vector<ov_core::event_movies::Declared>> read_event_movies(const std::string& dir,
                                                                              std::string& error);

class EventMoviePlayer {
 public:
  // The event sounds among a phase's player events.
  void heard(const std::vector<ov_core::player::PlayerEvent>& events);
  // After frame `frame`: what changed, as lines for the run's output, and the
  // running movie played one frame further, its end told when it is over.
  // False with `error` when the world refuses.
  bool after_frame(ov_core::world::World& world, ov_core::u32 frame, std::vector<std::string>& lines,
                   std::string& error);

 private:
  bool running_ = false;
  bool told_ = false;  // the world has been told the movie was played
  ov_core::u32 played_ = 0;
  std::string name_;
  std::vector<ov_core::u32> sounds_;
};

}  // namespace ovtool
