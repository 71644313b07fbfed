// The live window's AVI movies over its game view in Qt: the movie screen
// laid over the view, the movie queue with its frame timer, the movie's
// sound, and the display library's player over them, as the MovieOverView
// the live game's movies talk to.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "Ostvar/movies/movie_over_view.hpp"
#include "Ostvar/movies/movie_player.hpp"
#include "Ostvar/platform/movie_view.hpp"

namespace ostvar::platform {

class MovieOverGameView final : public live::MovieOverView {
 public:
  // Over `view` (the game view); `release_input` lets go of the view's held
  // mouse button and keys and calls its input-cancelled callback.
  MovieOverGameView(QWidget& view, std::function<void()> release_input);
  ~MovieOverGameView() override;
  MovieOverGameView(const MovieOverGameView&) = delete;
  MovieOverGameView& operator=(const MovieOverGameView&) = delete;

  void play(const std::string& path, Done done) override { player_.play(path, std::move(done)); }
  void skip() override { player_.skip(); }
  void cancel() override { player_.cancel(); }
  void release_input() override {
    if (release_input_) release_input_();
  }

  MovieScreenWidget& screen() { return *screen_; }
  const movies::MoviePlayer& player() const { return player_; }

 private:
  MovieScreenWidget* screen_;  // a child of the view
  QtMovieHost host_;
  QtAudioSink sound_;
  movies::MoviePlayer player_;
  std::function<void()> release_input_;
};

}  // namespace ostvar::platform
