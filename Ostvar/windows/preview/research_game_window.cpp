/*
 * Lets the research session work the shell's current game window: open it, run commands, send
 * simulated keys and clicks, record, capture and read memory. The window is looked up on each call
 * and not kept, so it may be missing at any call. Simulated input takes three steps: take_focus()
 * brings the window and its view into focus, the events are sent, and an input barrier then hands
 * the caller a frame number.
 */
#include "Ostvar/windows/preview/research_game_window.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include "Ostvar/platform/key_translation.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows {

namespace {

constexpr const char* kFirstStage = "MONDE01.ETA";
// The key codes of the modifier keys, which the key table leaves out.
constexpr std::uint16_t kShiftCode = 56;
constexpr std::uint16_t kOptionCode = 58;
constexpr std::uint16_t kControlCode = 59;
constexpr std::uint16_t kRightShiftCode = 60;
constexpr std::uint16_t kRightOptionCode = 61;
constexpr std::uint16_t kRightControlCode = 62;
constexpr std::uint16_t kCommandCode = 55;

double uptime() { return presentation::uptime_seconds(); }

void send_key(QWidget& view, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent event(type, key, modifiers);
  // Delivered before the call returns, which is why the event can live on the stack.
  QApplication::sendEvent(&view, &event);
}

// A change of the held modifiers as the Control key going down (with the
// control flag) or up (without it).
void send_control_change(QWidget& view, bool control) {
  send_key(view, control ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
           control ? Qt::ControlModifier : Qt::NoModifier);
}

}  // namespace

// Reverses the key table by trying keys until one gives the code. Left and right modifiers fall
// together, so 59 and 62 both give Key_Control.
std::optional<int> qt_key_of_code(std::uint16_t code) {
  switch (code) {
    case kControlCode:
    case kRightControlCode:
      return Qt::Key_Control;
    case kShiftCode:
    case kRightShiftCode:
      return Qt::Key_Shift;
    case kOptionCode:
    case kRightOptionCode:
      return Qt::Key_Alt;
    case kCommandCode:
      return Qt::Key_Meta;
    default:
      break;
  }
  // The printable keys, then the named ones, as the key table gives their codes.
  for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key) {
    if (platform::key_code_of_qt_key(key, false) == code) return key;
  }
  for (int key = Qt::Key_Escape; key <= Qt::Key_F12; ++key) {
    if (platform::key_code_of_qt_key(key, false) == code) return key;
  }
  return std::nullopt;
}

ResearchGameWindow::ResearchGameWindow(ApplicationShell& shell, QObject* parent) : QObject(parent), shell_(shell) {}

LiveWindow* ResearchGameWindow::live() const { return shell_.live(); }

research::GameWindowState ResearchGameWindow::state() const {
  const LiveWindow* window = live();
  if (window == nullptr) return {};
  return {true, window->isVisible()};
}

std::optional<std::string> ResearchGameWindow::open(bool validation, bool benchmark_input) {
  const auto made =
      shell_.open_game({kFirstStage, static_cast<std::uint32_t>(settings::Difficulty::normal)}, validation);
  if (!made) return made.error();
  LiveWindow* window = *made;
  // Both settings are made before `opened` is called, so its listener gets a window that is
  // already set up.
  window->game().set_benchmark_input(benchmark_input);
  window->game().set_periodic_snapshots(true);
  if (opened) opened(*window);
  return std::nullopt;
}

void ResearchGameWindow::bring_to_front() {
  LiveWindow* window = live();
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->activateWindow();
}

void ResearchGameWindow::perform(session::Command command, Answer status) {
  LiveWindow* window = live();
  // Without a window `status` is not called, so a caller must not wait for an answer. The same
  // holds for input_barrier(), capture() and read().
  if (window == nullptr) return;
  window->perform(command, [status = std::move(status)](const session::LiveSnapshot& snapshot) {
    if (status) status(session::to_json(snapshot));
  });
}

void ResearchGameWindow::set_recording(bool on) {
  if (LiveWindow* window = live(); window != nullptr) window->set_recording(on);
}

void ResearchGameWindow::input_barrier(std::function<void(std::uint64_t)> done) {
  if (LiveWindow* window = live(); window != nullptr) window->input_barrier(std::move(done));
}

bool ResearchGameWindow::window_active(const LiveWindow& window) { return QApplication::activeWindow() == &window; }

bool ResearchGameWindow::view_focused(LiveWindow& window) { return QApplication::focusWidget() == &window.view(); }

// Activation is up to the desktop and may take a while, so this tries again every kFocusRetryMs.
// The deadline is a point in uptime, not a duration, so retries do not extend it. Each try looks
// the window up again and ends with kNoWindowFocus if it has closed.
void ResearchGameWindow::take_focus(double deadline, std::function<void(std::optional<std::string>)> done) {
  LiveWindow* window = live();
  if (window == nullptr) {
    done(std::string(kNoWindowFocus));
    return;
  }
  bring_to_front();
  if (!window_active(*window)) {
    if (uptime() < deadline) {
      // With this object as the timer's context, a pending retry is dropped when the object is
      // destroyed, and `done` is then not called. The lambda is mutable so that `done` can be
      // moved on to the next try.
      QTimer::singleShot(kFocusRetryMs, this,
                         [this, deadline, done = std::move(done)]() mutable { take_focus(deadline, std::move(done)); });
    } else {
      done(std::string(kNoWindowFocus));
    }
    return;
  }
  // Only asked for once the window is active, and tried a single time: a view that does not take
  // the focus is reported at once.
  window->view().setFocus(Qt::OtherFocusReason);
  if (!view_focused(*window)) {
    done(std::string(kNoViewFocus));
    return;
  }
  done(std::nullopt);
}

void ResearchGameWindow::gesture(const research::Gesture& gesture,
                                 std::function<void(std::optional<std::uint64_t>)> done) {
  take_focus(uptime() + kFocusDeadline, [this, gesture, done = std::move(done)](std::optional<std::string> error) {
    // Looked up again because focus may arrive several retries later, when the earlier window may
    // have closed.
    LiveWindow* window = live();
    if (error || window == nullptr) {
      done(std::nullopt);
      return;
    }
    const Qt::KeyboardModifiers flags = gesture.control ? Qt::ControlModifier : Qt::NoModifier;
    platform::GameView& view = window->view();
    // A click needs both coordinates and goes before a key. `down` is tested for being present,
    // not for being true: a key code with down = false is a key release. Whatever is left, such as
    // a code without `down`, becomes a change of the Control key.
    if (gesture.x && gesture.y) {
      window->benchmark_click(*gesture.x, *gesture.y, gesture.right, gesture.double_click ? 2 : 1, flags);
    } else if (gesture.key_code && gesture.down) {
      const auto key = qt_key_of_code(*gesture.key_code);
      // A code no key has reaches the game as no key at all.
      send_key(view, *gesture.down ? QEvent::KeyPress : QEvent::KeyRelease, key.value_or(Qt::Key_unknown), flags);
    } else {
      send_control_change(view, gesture.control);
    }
    // Asked for after the input was sent, so the frame handed to `done` belongs to a point behind
    // it.
    window->input_barrier([done](std::uint64_t frame) { done(frame); });
  });
}

void ResearchGameWindow::record_native_smoke(const std::string& stage,
                                             std::function<void(nlohmann::json, std::optional<std::string>)> done) {
  take_focus(uptime() + kFocusDeadline, [this, stage, done = std::move(done)](std::optional<std::string> error) {
    LiveWindow* window = live();
    if (error || window == nullptr) {
      done(nlohmann::json::object(), error.value_or(kNoWindowFocus));
      return;
    }
    // Noted before any event is sent, since handling the events could move the focus.
    const nlohmann::json focus = {{"appActive", QApplication::activeWindow() != nullptr},
                                  {"windowKey", window_active(*window)},
                                  {"gameFirstResponder", view_focused(*window)}};
    platform::GameView& view = window->view();
    if (stage == "press") {
      // The position is a share of the view's size, so it follows the window's size: a share of
      // 0.5 in a view 800 wide would be 400.
      const QPointF at(kPressX * view.width(), kPressY * view.height());
      QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::ControlModifier);
      QApplication::sendEvent(&view, &press);
      // The button released is the left one, but the set of buttons still held is empty, whereas
      // the press names the left button in both places.
      QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::ControlModifier);
      QApplication::sendEvent(&view, &release);
    } else {
      // Any stage other than "press" lets go of Control, which the press had as its modifier.
      send_control_change(view, false);
    }
    // The barrier answers later, when the window may be gone; the indicator is then reported as
    // empty text.
    QPointer<LiveWindow> held(window);
    window->input_barrier([held, focus, done](std::uint64_t frame) {
      const std::string indicator = held ? held->record_button()->text().toStdString() : std::string();
      done({{"frame", frame}, {"recordingIndicator", indicator}, {"inputFocus", focus}}, std::nullopt);
    });
  });
}

void ResearchGameWindow::capture(const std::string& path, Answer answer) {
  if (LiveWindow* window = live(); window != nullptr) window->capture(path, std::move(answer));
}

void ResearchGameWindow::read(std::uint32_t address, std::uint32_t size, Answer answer) {
  if (LiveWindow* window = live(); window != nullptr) window->read_memory(address, size, std::move(answer));
}

void ResearchGameWindow::pause_and_hide() {
  LiveWindow* window = live();
  if (window == nullptr) return;
  // Paused before it is hidden, so that the game does not play on unseen.
  window->perform(session::Command::pause);
  window->hide();
}

}  // namespace ostvar::windows
