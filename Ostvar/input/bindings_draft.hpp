// The model behind the shortcuts editor: the applied table and a draft of it,
// the capture of a new key combination, removing and resetting chords in the
// draft, and applying the draft (installed into the key router and written
// to the shortcuts file, or neither), with the sentence the editor shows for
// each failure. Runs on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/input/key_bindings.hpp"

namespace ostvar::input {

enum class EditorError : u8 { invalid_selection, finish_capture, busy };

// "Selecione um atalho da lista." ...
std::string_view description(EditorError error);

using DraftError = std::variant<EditorError, BindingError>;

// The sentence the editor shows for an error.
std::string message_for(const DraftError& error);
// The file and what went wrong with it, "PATH: why", for a file's error
// that names them; empty otherwise.
std::string file_detail(const DraftError& error);
// The sentence for a failure that is neither (the platform's own).
inline constexpr std::string_view kOtherFailureMessage =
    "Não foi possível aplicar os atalhos. As alterações não foram aplicadas.";

// A capture in progress: the action being edited and the position of the
// chord to replace, or none to add an alternative at the end.
struct Capture {
  Action action = Action::enter;
  std::optional<std::size_t> position;
  friend bool operator==(const Capture&, const Capture&) = default;
};

class BindingsDraft {
 public:
  // Gives the installer of a table, or the reason it cannot be installed
  // (the window answers with its router's prepare_installation, and with
  // write_failed once the game window is gone).
  using Prepare = std::function<Result<HotkeyRouter::Installer, BindingError>(const KeyBindings&)>;

  BindingsDraft(KeyBindings applied, std::string file_path, Prepare prepare);

  bool has_changes() const { return !(draft_ == applied_); }
  // The shortcuts file could not be read: applying writes the draft even
  // unchanged, so the editor mends the file. A successful apply clears it.
  void set_file_unusable(bool unusable) { file_unusable_ = unusable; }
  bool file_unusable() const { return file_unusable_; }
  // Whether applying would do anything: changes, or a file to mend.
  bool can_apply() const { return has_changes() || file_unusable_; }
  const KeyBindings& applied() const { return applied_; }
  const KeyBindings& draft() const { return draft_; }
  const std::optional<Capture>& capture() const { return capture_; }
  bool applying() const { return applying_; }
  const std::string& file_path() const { return file_path_; }

  // Starts capturing for the action; a position must name one of its chords
  // in the draft. Replaces any capture running.
  Result<void, DraftError> begin_capture(Action action, std::optional<std::ptrdiff_t> position);
  // Stores the key press as an exact chord of the captured action: true when
  // stored (the capture ends), false with no capture or for a repeat. A
  // refused chord leaves the draft and the capture as they were.
  Result<bool, DraftError> record(u16 key_code, Modifiers modifiers, bool is_repeat);
  void cancel_capture();
  // Removes one chord of the action; any capture ends.
  Result<void, DraftError> remove_alias(Action action, std::ptrdiff_t position);
  // The draft becomes the default table; any capture ends.
  Result<void, DraftError> reset_defaults();
  // The draft becomes the applied table again; any capture ends.
  void cancel();
  // Installs and writes the draft; on any failure the router, the file and
  // the applied table keep the old table and the draft keeps the edits.
  Result<void, DraftError> apply();

 private:
  KeyBindings applied_;
  KeyBindings draft_;
  std::optional<Capture> capture_;
  bool applying_ = false;
  bool file_unusable_ = false;
  std::string file_path_;
  Prepare prepare_;
};

}  // namespace ostvar::input
