/*
 * Holds a single deadline, which delay() moves on only when it grants a frame.
 */
#include "Ostvar/settings/game_pacing.hpp"

#include <cmath>

namespace ostvar::settings {

FramePacer::FramePacer(double rate, double now) { set_rate(rate, now); }

void FramePacer::set_rate(double rate, double now) {
  rate_ = (std::isnan(rate) || rate < 0) ? 0.0 : rate;
  deadline_ = now;
}

void FramePacer::restart(double now) { deadline_ = now; }

double FramePacer::delay(double now) {
  // An unpaced run advances as fast as its caller asks.
  if (!(rate_ > 0)) return 0;
  if (now < deadline_) return deadline_ - now;
  const double step = 1.0 / rate_;
  // At rate 10 with the deadline at 5.0, a call at 5.08 moves it to 5.1, leaving a wait of 0.02; a
  // call at 5.3 is 0.3 behind, so it moves to 5.4.
  deadline_ = (now - deadline_ > kMaximumBacklog) ? now + step : deadline_ + step;
  return 0;
}

}  // namespace ostvar::settings
