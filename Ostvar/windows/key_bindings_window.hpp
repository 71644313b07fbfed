// The shortcuts editor, "Atalhos de teclado": every keyboard action with its
// chords, the recording of a new chord from a key press, removing and
// restoring them in a draft, and applying the draft (written to the
// shortcuts file and installed into the key router, or neither). The
// draft's own rules and sentences live in the settings library; this window
// shows them and turns Qt's events into their calls. Closing it throws the
// draft away; it is hidden, not destroyed, and keeps the applied table.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "Ostvar/input/bindings_draft.hpp"
#include "Ostvar/input/bindings_editor.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QKeyEvent;

namespace ostvar::windows {

class KeyBindingsWindow;

// The field that captures the key press of a new chord.
class ShortcutRecorder : public QWidget {
 public:
  explicit ShortcutRecorder(KeyBindingsWindow& editor, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  KeyBindingsWindow& editor_;
};

class KeyBindingsWindow : public QWidget {
  Q_OBJECT

 public:
  KeyBindingsWindow(input::KeyBindings applied, std::string file_path, input::KeyLabel key_label,
                    input::BindingsDraft::Prepare prepare, QWidget* parent = nullptr);
  // Removes the recorder while the editor it reports to is still whole.
  ~KeyBindingsWindow() override;

  // Shows the window, placed when it opens centred over the window it
  // belongs to (without one, over its screen) and within that screen;
  // without a capture running, with the opening sentence.
  void present();
  // Takes new key names (the keyboard layout changed) and redraws them.
  void set_key_label(input::KeyLabel key_label);
  // The sentence naming the shortcuts file and why it could not be read
  // (empty: it was read or is not there). It shows in red whenever the
  // window opens, and "Aplicar" writes the shortcuts over the file until an
  // apply succeeds.
  void set_file_notice(std::string notice);

  const input::BindingsDraft& draft() const { return draft_; }
  std::optional<input::Action> selected_action() const;
  // The line under the controls and whether it shows an error.
  QString feedback_text() const;
  bool feedback_is_error() const { return feedback_is_error_; }

  QTableWidget* table() const { return table_; }
  QComboBox* alternatives() const { return alternatives_; }
  ShortcutRecorder* recorder() const { return recorder_; }
  QPushButton* change_button() const { return change_; }
  QPushButton* add_button() const { return add_; }
  QPushButton* remove_button() const { return remove_; }
  QPushButton* cancel_capture_button() const { return cancel_capture_; }
  QPushButton* reset_button() const { return reset_; }
  QPushButton* apply_button() const { return apply_; }
  QPushButton* cancel_button() const { return cancel_; }

  // The recorder's part: a key press while a capture runs, and the focus
  // leaving the recorder.
  void record_key(const QKeyEvent& event);
  void recorder_left();
  bool capturing() const { return draft_.capture().has_value(); }

 Q_SIGNALS:
  // The draft was installed and written to the shortcuts file.
  void applied();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place_over_owner();
  void refresh(std::string_view message);
  void show_error(const input::DraftError& error);
  void show_in_red(const QString& text);
  void selection_changed();
  void alternative_chosen();
  void begin_capture(bool replacing);
  void remove_shortcut();
  void cancel_capture();
  void reset_defaults();
  void apply_changes();
  void cancel_changes();
  void end_capture_and_refresh(std::string_view message);

  input::BindingsDraft draft_;
  input::KeyLabel key_label_;
  QTableWidget* table_ = nullptr;
  QComboBox* alternatives_ = nullptr;
  QLabel* feedback_ = nullptr;
  ShortcutRecorder* recorder_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* cancel_capture_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::string file_notice_;
  bool refreshing_ = false;
  bool feedback_is_error_ = false;
};

}  // namespace ostvar::windows
