// How the game shows an AVI movie over its game view: the small interface
// the movies of the game in play talk to on the main thread. Nothing here
// knows Qt: the window gives the movie player over its Qt screen, queue and
// sound (platform/movie_over_game_view.hpp).
#pragma once

#include <string>

#include "Ostvar/movies/movie_player.hpp"

namespace ostvar::movies {

// The window's side of an AVI movie, on the main thread: shows a movie file
// over the game view and tells once how it ended (finished, or unavailable
// when the file cannot be played); skips or cancels the one showing.
class MovieOverView {
 public:
  using Completion = MoviePlayer::Completion;
  using Done = MoviePlayer::Done;
  virtual ~MovieOverView() = default;
  virtual void play(const std::string& path, Done done) = 0;
  // Ends the showing movie and reports it finished ("Filme original
  // interrompido com Esc").
  virtual void skip() = 0;
  // Ends the movie without reporting.
  virtual void cancel() = 0;
};

}  // namespace ostvar::movies
