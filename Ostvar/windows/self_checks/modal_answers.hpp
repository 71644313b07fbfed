// Answering the application's modal alerts, sheets and dialogs the way a
// player would, from a self-check: a modal dialog runs a nested event loop,
// so the answer comes from a timer that, every interval, finds the active
// modal widget and hands it to the mode, until the mode says it answered or
// the tries run out.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace ostvar::windows::self_checks {

class ModalAnswers : public QObject {
  Q_OBJECT

 public:
  // `answer` gets the active modal widget and says whether it answered it.
  using Answer = std::function<bool(QWidget& modal)>;
  // Whether the answer was given (false: the tries ran out).
  using Done = std::function<void(bool answered)>;

  explicit ModalAnswers(QObject* parent = nullptr);

  // Looks for the active modal widget now and then every `interval_ms`, at
  // most `tries` more times; `done` (may be empty) is called once. A new
  // call replaces a pending one, whose `done` is called with false.
  void answer_next(Answer answer, int tries, Done done = {}, int interval_ms = 50);
  // Drops a pending answer; its `done` is not called.
  void cancel();
  bool pending() const { return static_cast<bool>(answer_); }

 private:
  void look();

  QTimer timer_;
  Answer answer_;
  Done done_;
  int tries_ = 0;
  unsigned generation_ = 0;  // one more for each answer asked for
};

// The active modal widget (an alert, a sheet, a file chooser), or none.
QWidget* active_modal();
// Clicks the enabled button titled `title` inside `modal` (a message box's,
// an alert sheet's or a dialog's own); false when there is none.
bool press_button(QWidget& modal, const QString& title);
// Closes `modal` as Escape would (its reject); false when it is no dialog.
bool dismiss(QWidget& modal);

}  // namespace ostvar::windows::self_checks
