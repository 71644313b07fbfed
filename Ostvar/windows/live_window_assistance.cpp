// The live window's key bindings and modern assistance: the shortcuts
// file, the key-bindings editor, the modern switches.
#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows {

void LiveWindow::set_modern_hotkeys(bool on) {
  if (settings_ != nullptr) settings::store_modern_hotkeys(*settings_, on);
}

void LiveWindow::set_modern_paths(bool on) {
  if (settings_ != nullptr) settings::store_modern_paths(*settings_, on);
}

void LiveWindow::show_key_bindings() {
  if (show_hotkeys) show_hotkeys();
}

}  // namespace ostvar::windows
