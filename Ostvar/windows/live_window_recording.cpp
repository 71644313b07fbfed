// The live window's input recording: the record and export buttons (which
// the observer's recording answers when it has one: the research page's),
// switching recording on and off, the input barrier, and the window's own
// recording that collects the items and exports them to the save folder.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <filesystem>
#include <system_error>

#include "Ostvar/platform/key_translation.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows {

void LiveWindow::wire_recording() {
  modifiers_now_ = [] { return QGuiApplication::queryKeyboardModifiers(); };
  connect(record_, &QPushButton::clicked, this, [this] { toggle_recording(); });
  connect(export_, &QPushButton::clicked, this, [this] { export_recording(); });
}

void LiveWindow::input_barrier(std::function<void(std::uint64_t frame)> completion) {
  // The live game calls nothing once it is gone, and it goes with the window.
  game_->input_barrier(std::move(completion));
}

void LiveWindow::toggle_recording() {
  input_barrier([this](std::uint64_t frame) {
    if (!input::record_button_acts(frame, recording_)) {
      status_->setText(QString::fromUtf8(input::kRecordingLaterText));
    } else if (observer_ != nullptr && observer_->recording_asked()) {
      // The observer's recording switches this window's through set_recording.
    } else if (recording_) {
      set_recording(false);
      input_recording_.stop();
    } else {
      input_recording_.start();
      set_recording(true);
    }
  });
}

void LiveWindow::export_recording() {
  if (observer_ != nullptr && observer_->export_asked()) return;
  // The save folder is the live queue's; the file is written on the main
  // thread, where the recording lives.
  queue_->post([this] {
    const std::string folder = game_->session().save_folder();
    main_->post([this, folder] {
      if (folder.empty()) {
        status_->setText(QStringLiteral("Exportação da entrada: sem pasta de partidas"));
        return;
      }
      std::error_code failed;
      std::filesystem::create_directories(folder, failed);
      const std::string path = (std::filesystem::path(folder) / input::kRecordingFileName).string();
      const auto error = input_recording_.export_to(path);
      status_->setText(
          QString::fromStdString(error ? "Exportação da entrada: " + *error : "Entrada exportada: " + path));
    });
  });
}

void LiveWindow::set_recording(bool on) {
  const bool starts = on && !recording_;
  if (on) {
    // Shift, Control and Alt held now become held legacy keys, sent before
    // recording is on: the recording opens with them below.
    if (starts && modifiers_now_ != nullptr) keys_->synchronize_modifiers(platform::modifiers_of(modifiers_now_()));
    game_->set_periodic_snapshots(true);
  }
  recording_ = on;
  game_->set_recording(on);
  show_recording(on);
  if (!starts) return;
  raise();
  activateWindow();
  view_->setFocus(Qt::OtherFocusReason);
  // In ascending order, the set's own.
  const std::vector<int> held(keys_->held_keys().begin(), keys_->held_keys().end());
  input_barrier([this, held](std::uint64_t frame) {
    for (const auto& item : input::held_key_items(held, frame)) keep_recorded(item.frame, item.event);
  });
}

void LiveWindow::keep_recorded(std::uint64_t frame, const nlohmann::json& event) {
  input_recording_.add(frame, event);
  if (observer_ != nullptr) observer_->input_recorded(frame, event);
}

void LiveWindow::show_recording(bool on) {
  // A recording runs in the session it began in: no mode switch, no reset.
  mode_->setEnabled(!on);
  reset_->setEnabled(!on);
  record_->setText(QString::fromUtf8(on ? input::kRecordingButtonTitle : input::kRecordButtonTitle));
  // Red while recording; otherwise the palette the button inherits.
  QPalette tint;
  if (on) tint.setColor(QPalette::ButtonText, QColor(Qt::red));
  record_->setPalette(tint);
}

}  // namespace ostvar::windows
