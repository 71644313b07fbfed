// The live window's settings while a game runs: speed, difficulty, the
// picture's scaling and smoothing, the sound levels and full screen. Each applies to the running window at once
// and, outside a diagnostic run, is kept in the user settings.
#include <QComboBox>

#include "Ostvar/live/cd_music_in_window.hpp"
#include "Ostvar/live/front_end_host.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "bridge/live_session.hpp"

namespace ostvar::windows {

void LiveWindow::set_speed(settings::GameSpeed speed) {
  speed_ = speed;
  if (settings_ != nullptr && !diagnostic_) settings::store_game_speed(*settings_, speed);
  rate_->setCurrentIndex(static_cast<int>(speed));
  game_fps_ = settings::frame_rate(speed);
  game_->set_frame_rate(game_fps_);
}

void LiveWindow::set_difficulty(settings::Difficulty difficulty) {
  if (settings_ != nullptr && !diagnostic_) settings::store_difficulty(*settings_, difficulty);
  selection_.difficulty = static_cast<std::uint32_t>(difficulty);
  const auto raw = static_cast<std::uint32_t>(difficulty);
  queue_->post([this, raw] {
    live::LiveContext& c = game_->context();
    c.selection.difficulty = raw;
    if (c.session != nullptr) (void)ov_bridge::live_set_difficulty(c.session, raw);
  });
}

settings::Difficulty LiveWindow::difficulty() const {
  return settings::difficulty_from_raw(selection_.difficulty).value_or(settings::Difficulty::normal);
}

void LiveWindow::set_scale_mode(ov_media::viewport::Mode mode) {
  layout_->set_scale_mode(mode);
  layout_->lay_out();
  if (settings_ != nullptr && !diagnostic_) {
    settings::store_display_options(*settings_, {mode == ov_media::viewport::Mode::integer_fit, smooth_filter()});
  }
}

ov_media::viewport::Mode LiveWindow::scale_mode() const { return layout_->scale_mode(); }

void LiveWindow::set_smooth_filter(bool on) {
  view_->set_smooth_filter(on);
  if (settings_ != nullptr && !diagnostic_) {
    settings::store_display_options(*settings_, {scale_mode() == ov_media::viewport::Mode::integer_fit, on});
  }
}

bool LiveWindow::smooth_filter() const { return view_->smooth_filter(); }

void LiveWindow::set_audio(const settings::AudioSettings& audio) {
  audio_ = audio;
  if (settings_ != nullptr && !diagnostic_) settings::store_audio_settings(*settings_, audio);
  if (live::CdMusicInWindow* music = game_->cd_music(); music != nullptr) music->apply_music_level(audio);
}

void LiveWindow::toggle_full_screen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void LiveWindow::open_options() {
  if (live::FrontEndHost* host = game_->front_end_host(); host != nullptr) host->open_options();
}

}  // namespace ostvar::windows
