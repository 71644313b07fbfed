// A mode listening to a game window's own status deliveries: every
// snapshot the window delivers outside a command's reply goes to the mode,
// and everything the window tells goes
// on to the observer it had (the application shell), which gets it back
// when the tap goes.
#pragma once

#include <QPointer>

#include <functional>

#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/live_window_observer.hpp"

namespace ostvar::windows::preview_checks {

class StatusTap final : public LiveWindowObserver {
 public:
  using Heard = std::function<void(const session::LiveSnapshot& status)>;
  StatusTap(LiveWindow& window, Heard heard);
  ~StatusTap() override;
  StatusTap(const StatusTap&) = delete;
  StatusTap& operator=(const StatusTap&) = delete;

  void snapshot_updated(const session::LiveSnapshot& snapshot) override;
  void modern_command_started(const input::ModernCommand& command) override;
  void campaign_continued() override;
  void closed_by_player() override;
  void saves_changed() override;
  void key_bindings_shown() override;
  bool quit_requested() override;

 private:
  QPointer<LiveWindow> window_;
  LiveWindowObserver* previous_;
  Heard heard_;
};

}  // namespace ostvar::windows::preview_checks
