// The live window's settings while a game runs: speed, play or validation
// mode, difficulty, the picture's scaling and smoothing, the sound levels and
// full screen, and what the window does when it becomes or ceases to be the
// active window or its screen changes. Each setting applies to the running
// window at once and, outside a diagnostic run, is kept in the user settings
// in the same call; nothing is kept in a diagnostic run. Work on the session,
// the pacer and the sound player goes to the live queue through the live game.
#include <QComboBox>
#include <QEvent>
#include <QTabBar>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "Ostvar/front_end/front_end_driver.hpp"
#include "Ostvar/music/game_music.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows {

namespace {

namespace vp = ov_media::viewport;

constexpr int kValidationSegment = 1;

}  // namespace

// --- Initial values and wiring ---------------------------------------------------------------

settings::GameSpeed LiveWindow::initial_speed(const LiveWindowOptions& options) {
  if (options.speed) return *options.speed;
  const bool diagnostic = options.setup.diagnostic || options.setup.command_line.diagnostic;
  if (diagnostic || options.setup.settings == nullptr) return settings::GameSpeed::normal;
  return settings::load_game_speed(*options.setup.settings);
}

void LiveWindow::wire_settings(const std::optional<settings::DisplayOptions>& display) {
  // The live game paces at the window's speed from its first frame.
  game_->set_frame_rate(game_fps_);

  settings::DisplayOptions initial;
  if (display) {
    initial = *display;
  } else if (settings_ != nullptr && !diagnostic_) {
    initial = settings::load_display_options(*settings_);
  }
  apply_display(initial);
  rate_->setEnabled(!validation_);
  connect(rate_, &QComboBox::activated, this, [this](int) { change_rate(); });
  connect(mode_, &QTabBar::tabBarClicked, this, [this](int index) {
    // A click on the segment already chosen changes nothing.
    if (index >= 0 && index != mode_->currentIndex()) {
      mode_->setCurrentIndex(index);
      change_mode();
    }
  });

  // The picture is placed in backing pixels: a new screen may bring a new
  // scale. The window is made now (it is shown at once) to be watched.
  (void)winId();
  if (QWindow* handle = windowHandle(); handle != nullptr) {
    connect(handle, &QWindow::screenChanged, this, [this](QScreen*) { layout_->lay_out(); });
  }
}

// --- Speed and mode --------------------------------------------------------------------------

void LiveWindow::set_speed(settings::GameSpeed speed) {
  speed_ = speed;
  if (settings_ != nullptr && !diagnostic_) settings::store_game_speed(*settings_, speed);
  rate_->setCurrentIndex(static_cast<int>(speed));
  game_fps_ = settings::frame_rate(speed);
  game_->set_speed(speed);
}

void LiveWindow::set_game_fps(double fps) {
  game_fps_ = fps;
  game_->set_frame_rate(fps);
}

void LiveWindow::change_rate() {
  if (const auto speed = settings::game_speed_from_raw(rate_->currentIndex())) set_speed(*speed);
}

void LiveWindow::change_mode() {
  release_keys();
  const bool validation = mode_->currentIndex() == kValidationSegment;
  rate_->setEnabled(!validation);
  validation_ = validation;
  game_->set_mode(validation);
}

// --- Difficulty ------------------------------------------------------------------------------

void LiveWindow::set_difficulty(settings::Difficulty difficulty) {
  if (settings_ != nullptr && !diagnostic_) settings::store_difficulty(*settings_, difficulty);
  const auto raw = static_cast<std::uint32_t>(difficulty);
  selection_.difficulty = raw;
  game_->set_difficulty(raw);
}

settings::Difficulty LiveWindow::difficulty() const {
  return settings::difficulty_from_raw(selection_.difficulty).value_or(settings::Difficulty::normal);
}

// --- The picture -----------------------------------------------------------------------------

void LiveWindow::set_scale_mode(vp::Mode mode) {
  layout_->set_scale_mode(mode);
  store_display();
}

vp::Mode LiveWindow::scale_mode() const { return layout_->scale_mode(); }

void LiveWindow::set_smooth_filter(bool on) {
  // The view hands the value to its presenter under the presenter's lock.
  view_->set_smooth_filter(on);
  store_display();
  game_->redraw_still();
}

bool LiveWindow::smooth_filter() const { return view_->smooth_filter(); }

void LiveWindow::store_display() {
  if (settings_ == nullptr || diagnostic_) return;
  settings::store_display_options(*settings_, {scale_mode() == vp::Mode::integer_fit, smooth_filter()});
}

void LiveWindow::apply_display(const settings::DisplayOptions& options) {
  layout_->set_scale_mode(options.integer_scale ? vp::Mode::integer_fit : vp::Mode::continuous_fit);
  view_->set_smooth_filter(options.smooth_filter);
}

// --- Sound -----------------------------------------------------------------------------------

void LiveWindow::set_audio(const settings::AudioSettings& audio) {
  audio_ = audio;
  if (settings_ != nullptr && !diagnostic_) settings::store_audio_settings(*settings_, audio);
  if (music::GameMusic* music = game_->cd_music(); music != nullptr) music->apply_music_level(audio);
  game_->set_effects_gain(audio.effects_gain());
}

// --- Full screen and the window's notifications ------------------------------------------------

void LiveWindow::toggle_full_screen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void LiveWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  switch (event->type()) {
    case QEvent::ActivationChange:
      if (isActiveWindow()) {
        window_activated();
      } else {
        window_deactivated();
      }
      break;
    case QEvent::WindowStateChange: {
      const bool was_full = (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen) != 0;
      const bool full = isFullScreen();
      if (full == was_full) break;
      layout_->set_immersive(full);
      if (!full) {
        view_->setFocus(Qt::OtherFocusReason);
        view_->input().activate_keys();
      }
      break;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
      layout_->lay_out();
      break;
#endif
    default:
      break;
  }
}

void LiveWindow::window_activated() {
  if (QWidget* focus = focusWidget(); focus == nullptr || focus == this) view_->setFocus(Qt::ActiveWindowFocusReason);
  view_->input().activate_keys();
  game_->window_activated();
}

void LiveWindow::window_deactivated() {
  // The held button and keys go up in the game and edge scrolling stops.
  input::ViewInput& input = view_->input();
  input.cancel_input();
  input.leave_scroll_edge();
  keys_->set_active(false);
}

// --- The legacy options screen ---------------------------------------------------------------

void LiveWindow::open_options() {
  if (front_end::FrontEndDriver* host = game_->front_end(); host != nullptr) host->open_options();
}

}  // namespace ostvar::windows
