// How the live window shows an AVI movie over its game view: the small
// interface the movies of the live game talk to on the main thread, and the
// display library's movie player behind it. Nothing here knows Qt: the
// window gives the player its Qt screen, queue and sound.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Ostvar/movies/movie_player.hpp"

namespace ostvar::live {

// The window's side of an AVI movie, on the main thread: shows a movie file
// over the game view and tells once how it ended (finished, or unavailable
// when the file cannot be played); skips or cancels the one showing.
class MovieOverView {
 public:
  using Completion = movies::MoviePlayer::Completion;
  using Done = movies::MoviePlayer::Done;
  virtual ~MovieOverView() = default;
  virtual void play(const std::string& path, Done done) = 0;
  // Ends the showing movie and reports it finished ("Filme original
  // interrompido com Esc").
  virtual void skip() = 0;
  // Ends the movie without reporting.
  virtual void cancel() = 0;
  // Lets go of the game view's held input: its mouse button, its
  // input-cancelled callback and every held key.
  virtual void release_input() = 0;
};

// The display library's movie player as the window's MovieOverView; the
// window gives the player (over its movie screen, queue and sound) and how
// its game view lets go of held input.
class PlayerOverView final : public MovieOverView {
 public:
  PlayerOverView(movies::MoviePlayer& player, std::function<void()> release_input)
      : player_(player), release_input_(std::move(release_input)) {}
  void play(const std::string& path, Done done) override { player_.play(path, std::move(done)); }
  void skip() override { player_.skip(); }
  void cancel() override { player_.cancel(); }
  void release_input() override {
    if (release_input_) release_input_();
  }

 private:
  movies::MoviePlayer& player_;
  std::function<void()> release_input_;
};

}  // namespace ostvar::live
