/*
 * Takes a game window's single observer place and passes each call on to the observer found there,
 * which must outlive the tap. Snapshots alone also reach the mode, after the former observer has
 * had them.
 */
#include "Ostvar/windows/self_checks/preview_checks/status_tap.hpp"

#include <utility>

namespace ostvar::windows::preview_checks {

StatusTap::StatusTap(LiveWindow& window, Heard heard)
    : window_(&window), previous_(window.observer()), heard_(std::move(heard)) {
  window.set_observer(this);
}

StatusTap::~StatusTap() {
  // A window already gone is skipped, and an observer set after this tap stays in place.
  if (window_ && window_->observer() == this) window_->set_observer(previous_);
}

void StatusTap::snapshot_updated(const session::LiveSnapshot& snapshot) {
  if (previous_ != nullptr) previous_->snapshot_updated(snapshot);
  if (heard_) heard_(snapshot);
}

void StatusTap::modern_command_started(const input::ModernCommand& command) {
  if (previous_ != nullptr) previous_->modern_command_started(command);
}

void StatusTap::campaign_continued() {
  if (previous_ != nullptr) previous_->campaign_continued();
}

void StatusTap::closed_by_player() {
  if (previous_ != nullptr) previous_->closed_by_player();
}

void StatusTap::saves_changed() {
  if (previous_ != nullptr) previous_->saves_changed();
}

void StatusTap::key_bindings_shown() {
  if (previous_ != nullptr) previous_->key_bindings_shown();
}

bool StatusTap::quit_requested() { return previous_ != nullptr && previous_->quit_requested(); }

}  // namespace ostvar::windows::preview_checks
