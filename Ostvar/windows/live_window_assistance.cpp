// The live window's key bindings and modern assistance: the shortcuts file
// loaded into the key router, the key-bindings editor, the modern commands
// played into the game, the queued-order markers on the map and the two
// modern switches.
#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/input/key_names.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/windows/key_bindings_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "common/player_words.hpp"

namespace ostvar::windows {

namespace {

constexpr const char* kEditorUnavailable = "Não foi possível abrir os atalhos";

void on_main_thread_only() {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) std::abort();
}

// Key names after the keyboard layout the desktop names (US without one).
input::KeyLabel key_label() {
  const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
  auto names = input::KeyNames::from_layout(layout != nullptr && *layout != '\0' ? layout : "us");
  auto kept = std::make_shared<const input::KeyNames>(names ? *names : input::KeyNames());
  return [kept](input::u16 code) { return kept->label(code); };
}

}  // namespace

void LiveWindow::wire_assistance() {
  // The router's modern commands go through the view, which holds them back
  // while the left button is down, and come back here to be played.
  keys_->set_modern_enabled(settings_ == nullptr || settings::modern_hotkeys_enabled(*settings_));
  keys_->set_modern_sink([this](const input::ModernCommand& command) { view_->input().request_modern(command); });
  load_key_bindings();
}

void LiveWindow::modern_command(const input::ModernCommand& command) {
  if (!game_) return;
  start_modern(command);
  if (observer_ != nullptr) observer_->modern_command_started(command);
}

void LiveWindow::pointer(input::Pixel at) {
  if (game_ && game_->assistance() != nullptr)
    game_->assistance()->pointer().set(static_cast<int>(at.x), static_cast<int>(at.y));
}

std::string LiveWindow::key_bindings_path() const {
  const std::string& folder = game_->session().save_folder();
  return folder.empty() ? std::string() : input::bindings_file_path(folder);
}

void LiveWindow::load_key_bindings() {
  on_main_thread_only();
  const std::string path = key_bindings_path();
  if (path.empty()) return;
  bindings_notice_.clear();
  if (auto error = assistance::load_key_bindings(*keys_, path)) {
    bindings_notice_ = *error;
    status_->setText(QString::fromStdString(*error));
  }
  tell_unusable_files();
}

void LiveWindow::show_key_bindings() {
  on_main_thread_only();
  const std::string path = key_bindings_path();
  std::error_code failed;
  if (path.empty()) {
    failed = std::make_error_code(std::errc::no_such_file_or_directory);
  } else {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failed);
  }
  if (failed) {
    show_sheet(kEditorUnavailable,
               (path.empty() ? std::string() : path + ": ") + ov_common::player_words::system_error(failed.value()),
               {});
    return;
  }
  if (hotkey_preferences_ == nullptr) {
    hotkey_preferences_ = new KeyBindingsWindow(keys_->bindings(), path, key_label(),
                                                assistance::editor_installation(alive_, keys_.get()), this);
    // A shortcuts file the game could not read is named here too, until the
    // editor has written the shortcuts over it.
    hotkey_preferences_->set_file_notice(bindings_notice_);
    connect(hotkey_preferences_, &KeyBindingsWindow::applied, this, [this] {
      bindings_notice_.clear();
      tell_unusable_files();
    });
  }
  hotkey_preferences_->present();
}

void LiveWindow::start_modern(const input::ModernCommand& command) {
  on_main_thread_only();
  game_->assistance()->start(command);
}

void LiveWindow::set_modern_hotkeys(bool on) {
  on_main_thread_only();
  game_->assistance()->set_modern_hotkeys(on);
}

void LiveWindow::set_modern_paths(bool on) {
  on_main_thread_only();
  game_->assistance()->set_modern_paths(on);
}

}  // namespace ostvar::windows
