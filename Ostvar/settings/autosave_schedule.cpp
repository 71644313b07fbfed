/*
 * Keeps the count of eligible frames from passing the interval, both while counting and when the
 * interval shrinks: 500 counted frames under a new interval of 300 become 300.
 */
#include "Ostvar/settings/autosave_schedule.hpp"

namespace ostvar::settings {

bool AutosaveSchedule::frame(bool eligible) {
  if (interval_frames_ == 0 || !eligible) return false;
  if (elapsed_ < interval_frames_) ++elapsed_;
  return elapsed_ >= interval_frames_;
}

void AutosaveSchedule::set_interval(std::uint64_t interval_frames) {
  interval_frames_ = interval_frames;
  if (interval_frames_ == 0) {
    elapsed_ = 0;
  } else if (elapsed_ > interval_frames_) {
    elapsed_ = interval_frames_;
  }
}

}  // namespace ostvar::settings
