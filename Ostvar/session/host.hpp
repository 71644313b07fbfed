// What a live game asks of the program that shows it: the main thread, the
// picture, the sound player, the status and stop report, the save folder's
// changes, and the few things the window around the game does for its parts
// (a sheet, the title, held input let go, quitting). The game window
// implements it with Qt; a stepped host (stepped_threads.hpp) presents
// nothing, for the tools and the tests.
//
// The live game calls each method on the main thread unless it says
// otherwise; every one but post and run_and_wait may be left as it is (it
// does nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Ostvar/input/view_input.hpp"
#include "Ostvar/presentation/markers.hpp"
#include "Ostvar/presentation/presenter.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/session/session.hpp"
#include "audio/effect_playback.hpp"

namespace ostvar::session {

// What one status delivery tells the main thread.
struct Delivery {
  // The full snapshot; none for a periodic delivery without snapshots.
  std::optional<LiveSnapshot> snapshot;
  // The status it was built from.
  Status status;
  std::string label;         // the status label's text
  bool hide_cursor = false;  // running outside validation mode
  // The last save or load notice ("" without one): the window shows it at
  // the end of the status label after " · ".
  std::string save_notice;
  std::uint64_t save_notices = 0;  // how many notices the game gave so far
  // A command's completion takes the snapshot (else it is an update).
  bool answered = false;
};

// The options screen's rows the application keeps in its settings.
enum class OptionRow : std::uint32_t { modern_hotkeys = 0, better_paths = 2, difficulty = 3, speed = 4 };

class Host {
 public:
  virtual ~Host() = default;

  // --- The main thread.
  // Runs `work` on the main thread later; never waits.
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on the main thread and waits for it. Only the live queue and
  // the save queue call it; the main thread never waits for the live queue.
  virtual void run_and_wait(std::function<void()> work) = 0;

  // --- The picture.
  // The presenter that shows play (any thread; none: nothing is presented).
  virtual presentation::Presenter* presenter() { return nullptr; }
  // The game view shown (also the window's focus) or hidden.
  virtual void show_view(bool visible) { (void)visible; }
  // Draws one picture at once (validation mode, "live-step", the front end
  // over a movie); a failure's text.
  virtual std::optional<std::string> present(const Picture& picture) {
    (void)picture;
    return std::nullopt;
  }
  // Draws the picture once more as it is, only while the game view is shown
  // (the display options changed while nothing else draws).
  virtual void redraw_still(const Picture& picture) { (void)picture; }
  // The direct presentations' figures for a time window (the live queue).
  virtual std::optional<presentation::DirectMetrics> direct_metrics(double start, double end, bool detailed) {
    (void)start, (void)end, (void)detailed;
    return std::nullopt;
  }
  virtual bool window_visible() { return false; }
  // The order-queue markers over the map.
  virtual void show_markers(const presentation::OrderQueueMarkers& markers) { (void)markers; }

  // --- Sound: the effects player was made (it lives as long as the game);
  // the CD music's label changed.
  virtual void sound_player(ov_audio::EffectPlayback* player) { (void)player; }
  virtual void music_label(const std::string& text) { (void)text; }

  // --- What the game reports.
  // Every status delivery (the stop report is kept by the game).
  virtual void delivered(const Delivery& delivery) { (void)delivery; }
  // Each input event accepted while recording, with its due frame.
  virtual void recorded(std::uint64_t frame, const input::LiveInputEvent& event) { (void)frame, (void)event; }
  // A saved game or an autosave was written.
  virtual void saves_changed() {}

  // --- What the game's parts ask of the window.
  // The game view lets go of its mouse button and held keys (and, with
  // `focus`, becomes the window's focus).
  virtual void release_input(bool focus) { (void)focus; }
  // The modern assistance drives the pointer until this uptime (0: given back).
  virtual void pointer_driven_until(double until) { (void)until; }
  // Whether the key router sends modern commands.
  virtual void set_modern_routing(bool enabled) { (void)enabled; }
  // A stage begins (the stop panel cleared and hidden), or the selection
  // changed otherwise: the title from the selection.
  virtual void stage_shown(const CampaignSelection& selection) { (void)selection; }
  virtual void title_changed(const CampaignSelection& selection) { (void)selection; }
  // A saved game was loaded and shown: the stop panel cleared (its next
  // frame), the title set, the window brought to the front.
  virtual void loaded_shown(std::uint64_t next_frame, const CampaignSelection& selection) {
    (void)next_frame, (void)selection;
  }
  // A sheet over the window; `closed` (may be empty) runs once when the
  // player closes it.
  virtual void show_sheet(const std::string& message, const std::string& detail, std::function<void()> closed) {
    (void)message, (void)detail;
    if (closed) closed();
  }
  // The options screen changed a row the application keeps (a valid
  // difficulty or speed only); the key-bindings editor asked for; an
  // options request refused (the alert sound).
  virtual void option_changed(OptionRow row, std::uint32_t value) { (void)row, (void)value; }
  virtual void open_key_bindings() {}
  virtual void refuse() {}
  // The game asked to quit (the movie player and the CD music are stopped).
  virtual void quit() {}
};

}  // namespace ostvar::session
