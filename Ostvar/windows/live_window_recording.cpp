// The live window's input recording: the record and export buttons, switching
// recording on and off, the input barrier, and the window's own recording
// that collects the items and exports them to the save folder.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Ostvar/platform/key_translation.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows {

void LiveWindow::wire_recording() {
  keyboard_modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
  connect(record_, &QPushButton::clicked, this, [this] { toggle_recording(); });
  connect(export_, &QPushButton::clicked, this, [this] { export_recording(); });
  recorded_event = [this](std::uint64_t frame, const nlohmann::json& event) { input_recording_.add(frame, event); };
  recording_action = [this] {
    if (recording) {
      set_recording(false);
      input_recording_.stop();
    } else {
      input_recording_.start();
      set_recording(true);
    }
  };
  // The save folder is the live queue's; the file is written on the main
  // thread, where the recording lives.
  export_action = [this] {
    queue_->post([this] {
      const std::string folder = game_->context().save_folder;
      main_->post([this, folder] {
        if (folder.empty()) {
          status_->setText(QStringLiteral("Exportação da entrada: sem pasta de partidas"));
          return;
        }
        std::error_code failed;
        std::filesystem::create_directories(folder, failed);
        const std::string path = (std::filesystem::path(folder) / live::kRecordingFileName).string();
        const auto error = input_recording_.export_to(path);
        status_->setText(
            QString::fromStdString(error ? "Exportação da entrada: " + *error : "Entrada exportada: " + path));
      });
    });
  };
}

void LiveWindow::input_barrier(std::function<void(std::uint64_t frame)> completion) {
  // The live game calls nothing once it is gone, and it goes with the window.
  game_->input_barrier(std::move(completion));
}

void LiveWindow::toggle_recording() {
  input_barrier([this](std::uint64_t frame) {
    if (live::record_button_acts(frame, recording)) {
      if (recording_action) recording_action();
    } else {
      status_->setText(QString::fromUtf8(live::kRecordingLaterText));
    }
  });
}

void LiveWindow::export_recording() {
  if (export_action) export_action();
}

void LiveWindow::set_recording(bool on) {
  const bool starts = on && !recording;
  if (on) {
    // Shift, Control and Alt held now become held legacy keys, sent before
    // recording is on: the recording opens with them below.
    if (starts && keyboard_modifiers) keys_->synchronize_modifiers(platform::modifiers_of(keyboard_modifiers()));
    game_->set_periodic_snapshots(true);
  }
  recording = on;
  game_->set_recording(on);
  show_recording(on);
  if (!starts) return;
  raise();
  activateWindow();
  view_->setFocus(Qt::OtherFocusReason);
  std::vector<int> held = keys_->held_keys();
  std::sort(held.begin(), held.end());
  input_barrier([this, held](std::uint64_t frame) {
    if (!recorded_event) return;
    for (const auto& item : live::held_key_items(held, frame)) recorded_event(item.frame, item.event);
  });
}

void LiveWindow::show_recording(bool on) {
  // A recording runs in the session it began in: no mode switch, no reset.
  mode_->setEnabled(!on);
  reset_->setEnabled(!on);
  record_->setText(QString::fromUtf8(on ? live::kRecordingButtonTitle : live::kRecordButtonTitle));
  // Red while recording; otherwise the palette the button inherits.
  QPalette tint;
  if (on) tint.setColor(QPalette::ButtonText, QColor(Qt::red));
  record_->setPalette(tint);
}

}  // namespace ostvar::windows
