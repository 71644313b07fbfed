// An alert shown modal to one window, as a sheet: a message in bold, an
// informative text, an optional text field and its buttons, the first one
// the default. Escape and the close box answer as the last button (the
// cancelling one). It deletes itself once it ends.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostvar::windows {

class AlertSheet : public QDialog {
  Q_OBJECT

 public:
  enum class Style { informational, warning };

  AlertSheet(QWidget* parent, const std::string& message, const std::string& informative,
             const std::vector<std::string>& buttons, Style style = Style::informational);

  // Adds a text field of 320 × 24 holding `text`, the initial focus.
  QLineEdit* add_field(const std::string& text);

  // Shows it modal to its parent window; `answered` gets the index of the
  // button pressed (the last one for Escape or the close box).
  void present(std::function<void(int)> answered);
  // Presses button `index`, as the player would.
  void press(int index);

  std::string message() const;
  std::string informative() const;
  QLineEdit* field() const { return field_; }
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  Style style() const { return style_; }

 protected:
  void reject() override;

 private:
  void answer(int index);

  QLabel* message_ = nullptr;
  QLabel* informative_ = nullptr;
  QLineEdit* field_ = nullptr;
  std::vector<QPushButton*> buttons_;
  Style style_;
  std::function<void(int)> answered_;
  bool done_ = false;
};

}  // namespace ostvar::windows
