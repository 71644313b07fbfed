/*
 * Builds a window-modal sheet and turns the ways of ending it into one button index. A click,
 * press() and reject() all arrive at answer(), which ends the dialog and then calls the function
 * given to present(). The index follows the caller's order of buttons, not their order on screen.
 * Since the sheet deletes itself when it closes, it has to be created with new, and a pointer to
 * it must not be used after the answer.
 */
#include "Ostvar/windows/alert_sheet.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ostvar::windows {

AlertSheet::AlertSheet(QWidget* parent, const std::string& message, const std::string& informative,
                       const std::vector<std::string>& buttons, Style style)
    : QDialog(parent), style_(style) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setWindowTitle(parent != nullptr ? parent->window()->windowTitle() : QString());
  auto* row = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  const QStyle::StandardPixmap pixmap =
      style == Style::warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  icon->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon);
  auto* column = new QVBoxLayout();
  row->addLayout(column);
  message_ = new QLabel(QString::fromStdString(message), this);
  QFont bold = message_->font();
  bold.setBold(true);
  message_->setFont(bold);
  message_->setWordWrap(true);
  column->addWidget(message_);
  informative_ = new QLabel(QString::fromStdString(informative), this);
  informative_->setWordWrap(true);
  informative_->setMinimumWidth(320);
  informative_->setHidden(informative.empty());
  column->addWidget(informative_);
  auto* button_row = new QHBoxLayout();
  button_row->addStretch(1);
  column->addLayout(button_row);
  // The first button is the default, at the right; the others to its left.
  buttons_.resize(buttons.size(), nullptr);
  // Filled from the last button to the first, after the stretch, so button 0 ends up at the far
  // right. With {"OK", "Cancel"} the loop runs i = 1, then 0, and the row reads Cancel, OK, while
  // buttons_ keeps OK at 0.
  for (std::size_t i = buttons.size(); i-- > 0;) {
    auto* button = new QPushButton(QString::fromStdString(buttons[i]), this);
    // Push buttons in a dialog are auto-default, so one with the focus would take Return away from
    // button 0.
    button->setAutoDefault(false);
    button->setDefault(i == 0);
    button_row->addWidget(button);
    buttons_[i] = button;
    connect(button, &QPushButton::clicked, this, [this, i] { answer(static_cast<int>(i)); });
  }
}

QLineEdit* AlertSheet::add_field(const std::string& text) {
  // A second call keeps the same field and replaces its text.
  if (field_ == nullptr) {
    field_ = new QLineEdit(this);
    field_->setFixedSize(320, 24);
    // Relies on the constructor's order: item 0 of the row is the icon, item 1 the column.
    // Position 2 in the column falls below both labels and above the buttons.
    auto* column = static_cast<QVBoxLayout*>(layout()->itemAt(1)->layout());
    column->insertWidget(2, field_);
  }
  field_->setText(QString::fromStdString(text));
  field_->selectAll();
  field_->setFocus();
  return field_;
}

void AlertSheet::present(std::function<void(int)> answered) {
  answered_ = std::move(answered);
  open();
  if (field_ != nullptr) field_->setFocus();
}

void AlertSheet::press(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < buttons_.size())
    buttons_[static_cast<std::size_t>(index)]->click();
}

std::string AlertSheet::message() const { return message_->text().toStdString(); }
std::string AlertSheet::informative() const { return informative_->text().toStdString(); }

// With three buttons Escape answers 2; with none it answers 0, so that -1 is not sent.
void AlertSheet::reject() { answer(buttons_.empty() ? 0 : static_cast<int>(buttons_.size()) - 1); }

void AlertSheet::answer(int index) {
  // Ending the dialog can lead back here; the flag keeps the callback to one call.
  if (done_) return;
  done_ = true;
  // The dialog ends first, so that whatever the answer does next sees no
  // alert attached.
  done(index);
  if (answered_) answered_(index);
}

}  // namespace ostvar::windows
