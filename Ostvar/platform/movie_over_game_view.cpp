#include "Ostvar/platform/movie_over_game_view.hpp"

#include <utility>

namespace ostvar::platform {

MovieOverGameView::MovieOverGameView(QWidget& view)
    : screen_(new MovieScreenWidget(&view)), player_(host_, *screen_, sound_) {}

// A movie still showing stops with the view's player: no report after this.
MovieOverGameView::~MovieOverGameView() { player_.cancel(); }

}  // namespace ostvar::platform
