// Counts the game frames that count towards a periodic autosave (the window
// decides which do: paused time, menus and movies do not) until one is due.
// Once due it stays due on every further counted frame until the save is
// taken, so a save the session could not take just now is tried again.
#pragma once

#include <cstdint>

#include "Ostvar/settings/user_settings.hpp"

namespace ostvar::settings {

class AutosaveSchedule {
 public:
  // Counted frames between two autosaves; 0 is off.
  explicit AutosaveSchedule(std::uint64_t interval_frames = 0) : interval_frames_(interval_frames) {}
  explicit AutosaveSchedule(AutosaveInterval interval) : interval_frames_(frames(interval)) {}

  bool enabled() const { return interval_frames_ != 0; }
  bool due() const { return interval_frames_ != 0 && elapsed_ >= interval_frames_; }

  // Counts one game frame; true when an autosave is due.
  bool frame(bool eligible);
  // 0 clears the count; a shorter interval lowers it to the interval (so an
  // autosave may be due at the next counted frame).
  void set_interval(std::uint64_t interval_frames);
  // After an autosave was taken.
  void saved() { elapsed_ = 0; }
  // After a failed autosave, a load, a new stage or a reset.
  void restart() { elapsed_ = 0; }

  std::uint64_t interval_frames() const { return interval_frames_; }
  std::uint64_t elapsed() const { return elapsed_; }

 private:
  std::uint64_t interval_frames_ = 0;
  std::uint64_t elapsed_ = 0;  // never above interval_frames_
};

}  // namespace ostvar::settings
