#include "Ostvar/windows/self_checks/modal_answers.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <utility>

namespace ostvar::windows::self_checks {

ModalAnswers::ModalAnswers(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &ModalAnswers::look);
}

void ModalAnswers::answer_next(Answer answer, int tries, Done done, int interval_ms) {
  if (answer_) {
    Done replaced = std::move(done_);
    cancel();
    if (replaced) replaced(false);
  }
  ++generation_;
  answer_ = std::move(answer);
  done_ = std::move(done);
  tries_ = tries;
  timer_.setInterval(interval_ms);
  // The first look is after one turn of the event loop: the alert the caller
  // is about to open is then up.
  timer_.start(0);
}

void ModalAnswers::cancel() {
  ++generation_;
  timer_.stop();
  answer_ = nullptr;
  done_ = nullptr;
}

void ModalAnswers::look() {
  if (!answer_) return;
  QWidget* modal = active_modal();
  bool answered = false;
  if (modal != nullptr) {
    // The answer may open another alert and so run this object again.
    const unsigned asked = generation_;
    Answer answer = answer_;
    answered = answer(*modal);
    if (asked != generation_) return;  // it asked for another answer meanwhile
  }
  if (!answered && tries_ > 0) {
    --tries_;
    timer_.start(timer_.interval() > 0 ? timer_.interval() : 50);
    return;
  }
  Done done = std::move(done_);
  answer_ = nullptr;
  done_ = nullptr;
  if (done) done(answered);
}

QWidget* active_modal() { return QApplication::activeModalWidget(); }

bool press_button(QWidget& modal, const QString& title) {
  for (QAbstractButton* button : modal.findChildren<QAbstractButton*>()) {
    if (button->isEnabled() && button->text().remove(QLatin1Char('&')) == title) {
      button->click();
      return true;
    }
  }
  return false;
}

bool dismiss(QWidget& modal) {
  auto* dialog = qobject_cast<QDialog*>(&modal);
  if (dialog == nullptr) return false;
  dialog->reject();
  return true;
}

}  // namespace ostvar::windows::self_checks
