// The live window's AVI movies over its game view in Qt: the movie screen
// laid over the view, the movie queue with its frame timer, the movie's
// sound, and the display library's player over them, as the MovieOverView
// the live game's movies talk to.
#pragma once

#include <QWidget>

#include <string>

#include "Ostvar/movies/movie_over_view.hpp"
#include "Ostvar/movies/movie_player.hpp"
#include "Ostvar/platform/movie_view.hpp"

namespace ostvar::platform {

class MovieOverGameView final : public movies::MovieOverView {
 public:
  // Over `view` (the game view).
  explicit MovieOverGameView(QWidget& view);
  ~MovieOverGameView() override;
  MovieOverGameView(const MovieOverGameView&) = delete;
  MovieOverGameView& operator=(const MovieOverGameView&) = delete;

  void play(const std::string& path, Done done) override { player_.play(path, std::move(done)); }
  void skip() override { player_.skip(); }
  void cancel() override { player_.cancel(); }

  MovieScreenWidget& screen() { return *screen_; }
  const movies::MoviePlayer& player() const { return player_; }

 private:
  MovieScreenWidget* screen_;  // a child of the view
  QtMovieThreads host_;
  QtAudioSink sound_;
  movies::MoviePlayer player_;
};

}  // namespace ostvar::platform
