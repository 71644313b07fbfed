// Turns the game speed into frame deadlines: frames stay on a fixed grid of
// 1/rate seconds while the caller keeps up (a late frame is made up by
// shorter waits), and a caller more than a quarter of a second behind drops
// the backlog instead of racing to catch up. Times are seconds on one
// monotonic clock that the caller reads and passes in.
#pragma once

namespace ostvar::settings {

class FramePacer {
 public:
  // A backlog beyond this is dropped.
  static constexpr double kMaximumBacklog = 0.25;

  // A negative or not-a-number rate is 0 (unpaced); the first frame is due now.
  FramePacer(double rate, double now);
  // The same on a running pacer: the new grid starts now.
  void set_rate(double rate, double now);
  // The next frame is due now; the rate is kept.
  void restart(double now);
  // The seconds to wait before the next frame; 0 means advance one frame now
  // and ask again (the deadline then moves one step on).
  double delay(double now);

  double rate() const { return rate_; }
  double deadline() const { return deadline_; }

 private:
  double rate_ = 0;
  double deadline_ = 0;
};

}  // namespace ostvar::settings
