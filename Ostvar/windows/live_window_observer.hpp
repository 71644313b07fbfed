// What a game window tells the program around it (the application shell,
// the self-check modes, the tests).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

#include "Ostvar/input/view_input.hpp"
#include "Ostvar/session/live_snapshot.hpp"

namespace ostvar::windows {

// What the window tells the program around it (the application shell, the
// self-check modes, the tests), on the main thread; each may be left as it is.
class LiveWindowObserver {
 public:
  virtual ~LiveWindowObserver() = default;
  // Every snapshot a delivery carries without a command's completion.
  virtual void snapshot_updated(const session::LiveSnapshot& snapshot) { (void)snapshot; }
  // Each modern assistance command from the keyboard, after the window started it.
  virtual void modern_command_started(const input::ModernCommand& command) { (void)command; }
  // The stop panel's "Continuar campanha" pressed Enter on the open legacy screen.
  virtual void campaign_continued() {}
  // The player closed the window by its close box (it is hidden, paused).
  virtual void closed_by_player() {}
  // Each input event the window's recording took, with its due frame.
  virtual void input_recorded(std::uint64_t frame, const nlohmann::json& event) { (void)frame, (void)event; }
  // The record button asks for a recording to start or stop (the session
  // has run 128 frames, or one is going on): true when the observer's own
  // recording answers it (the research page's, which switches the window's
  // recording on and off); false leaves it to the window's recording.
  virtual bool recording_asked() { return false; }
  // The export button: true when the observer exports its own recording (the
  // research page's); false leaves it to the window's.
  virtual bool export_asked() { return false; }
  // The save folder changed (the menus refresh their lists).
  virtual void saves_changed() {}
  // The game's options screen opened the key-bindings editor.
  virtual void key_bindings_shown() {}
  // The game asked the application to quit: true when the observer quits
  // it; otherwise the window closes for good and the event loop ends.
  virtual bool quit_requested() { return false; }
};

}  // namespace ostvar::windows
