// What the preview edition's save, pause and menu-trace self-checks add to
// the shared self-check run: the run set up over the application shell's
// game window, work read on the game window's live queue, the Escape key's
// downs and ups sent one by one with the game view's held keys followed, the
// application's options action, a slot's path in the save folder.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Ostvar/windows/self_checks/self_check_run.hpp"

namespace ostvar::windows {
class ApplicationShell;
class LiveWindow;
}  // namespace ostvar::windows

namespace ostvar::windows::save_checks {

namespace sc = ostvar::self_checks;
using Json = sc::Json;
using sc::LiveSnapshot;
using sc::Reply;
using Run = ostvar::windows::self_checks::SelfCheckRun;
using ostvar::windows::self_checks::KeyCode;

// The legacy virtual key the game view holds while Escape is down.
inline constexpr int kEscapeVirtualKey = 27;
// The stage the checks play, and the largest saved game they read.
inline constexpr const char* kStage = "MONDE01.ETA";
inline constexpr std::uint64_t kSaveLimit = 256ull << 20;

// The run of `mode` over the shell's game window, writing its report at
// `report`, with the final capture `capture` (to `screenshot` when given);
// the shell owns it.
Run* begin_run(sc::Mode mode, ApplicationShell& shell, std::string report,
               ostvar::windows::self_checks::FinalCapture capture = ostvar::windows::self_checks::FinalCapture::none,
               std::optional<std::string> screenshot = std::nullopt);

// Keeps a mode's steps as long as its run lives (the shell's).
template <class Steps>
void hold(Run& run, std::shared_ptr<Steps> steps) {
  QObject::connect(&run, &QObject::destroyed, [steps] {});
}

// `read` runs on the game window's live queue (where the session may be
// used) and gives the work that follows on the main thread; nothing follows
// once the window is gone or the run finished.
void on_live_queue(Run& run, std::function<std::function<void()>(LiveWindow& window)> read);
// The same with `read`'s answer handed to `then` on the main thread.
template <class Read, class Then>
void on_live_queue(Run& run, Read read, Then then) {
  on_live_queue(run, [read = std::move(read), then = std::move(then)](LiveWindow& window) -> std::function<void()> {
    return [then, answer = read(window)] { then(answer); };
  });
}

// Key-downs (true) and key-ups (false) of `code`, in the order given, sent
// at once to the game view as the player's own: the game window is made
// active and brought to the front and its view given the keys first. False
// when the window does not take them or the key table lacks the code; with
// `held`, also when after a key-down the view's held keys lack that legacy
// key, or after a key-up still hold it.
bool send_key_states(LiveWindow* window, KeyCode code, std::initializer_list<bool> states,
                     std::optional<int> held = std::nullopt);
// The same for Escape, whose held key is the legacy key 27.
inline bool escape(LiveWindow* window, std::initializer_list<bool> states) {
  return send_key_states(window, KeyCode::escape, states, kEscapeVirtualKey);
}

// The application's options action ("Opções…") performed; whether it was.
bool show_options(ApplicationShell& shell);

// The path of a slot's saved game in the game window's save folder; empty without one.
std::string save_path(LiveWindow* window, const std::string& stem);

}  // namespace ostvar::windows::save_checks
