#include "Ostvar/movies/event_movie.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostvar::movies {

namespace {

// A movie's name opens a file in the events folder only: 1 to 15 letters,
// digits or underscores, as the engine's table declares them.
bool safe_name(const std::string& name) {
  return !name.empty() && name.size() <= 15 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

EventMoviePlayback::EventMoviePlayback(std::string folder) : folder_(std::move(folder)) {}

const std::vector<std::uint8_t>& EventMoviePlayback::palette() const {
  static const std::vector<std::uint8_t> kBlack(presentation::kPaletteBytes, 0);
  return flc_ ? flc_->palette() : kBlack;
}

bool EventMoviePlayback::fail(std::string text) {
  failure_ = std::move(text);
  finished_ = true;
  return false;
}

bool EventMoviePlayback::update(const EventMovieState& state, double now, const NameOf& name,
                                presentation::SurfaceView engine_pixels, const Finish& finish,
                                const std::function<void()>& tick) {
  // No movie wanted: back to idle.
  if (state.active == 0) {
    flc_.reset();
    index_ = kNoMovie;
    finished_ = false;
    return false;
  }
  // Over (ended or failed): nothing more until the engine reports inactive.
  if (finished_) return false;
  bool opening = false;
  if (!flc_ || index_ != state.index) {
    // A new request: open the movie and decode its first frame.
    flc_.reset();
    index_ = state.index;
    started_ = now;
    failure_.reset();
    const auto movie = name ? name(index_) : std::nullopt;
    if (!movie) return fail("Evento FLC " + std::to_string(index_) + " sem nome");
    if (!safe_name(*movie)) return fail("Evento FLC " + std::to_string(index_) + ": nome fora da pasta de eventos");
    auto opened = ov_media::flc::Decoder::open_file(folder_ + "/" + *movie + ".FLC");
    if (!opened) return fail("Evento " + *movie + ": " + opened.error().description);
    if (static_cast<std::uint32_t>(opened->frames()) != state.frames ||
        static_cast<std::uint32_t>(opened->width()) != state.width ||
        static_cast<std::uint32_t>(opened->height()) != state.height) {
      return fail("Evento " + *movie + ": cabeçalho diferente do declarado");
    }
    if (auto first = opened->next(); !first) return fail("Evento " + *movie + ": " + first.error().description);
    flc_ = std::move(*opened);
    opening = true;
  }
  // Every frame due by now, in order; frame k (from 1) is due (k - 1) delays after the opening.
  const double delay = std::max(flc_->delay_ms(), 1.0);
  const double ran_ms = (now - started_) * 1000;
  const double elapsed = std::max(std::trunc(ran_ms / delay), 0.0);
  const int target = static_cast<int>(std::min(elapsed + 1, static_cast<double>(flc_->frames())));
  while (flc_->shown() < target) {
    if (auto next = flc_->next(); !next) return fail("Evento FLC: " + next.error().description);
  }
  if (!opening && flc_->shown() < flc_->frames() && tick) tick();
  // The last frame has had its full time: tell the engine, while it still waits in its mode.
  if (flc_->shown() >= flc_->frames() && state.mode22 != 0 && delay * flc_->frames() <= ran_ms) {
    ++terminations_;
    if (finish() != 0) failure_ = "ov_evento_flc_terminar_v1 recusado";
    finished_ = true;
    return false;
  }
  std::copy(engine_pixels.begin(), engine_pixels.end(), surface_.begin());
  flc_->composite(std::span<std::uint8_t, presentation::kSurfaceBytes>(surface_.data(), presentation::kSurfaceBytes));
  return true;
}

}  // namespace ostvar::movies
