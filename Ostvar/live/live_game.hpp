// The live game: one engine session run on the serial live queue for the game
// window. It creates and resets the session from the installed data folder,
// paces its frames, publishes each picture to the presenter, pumps sound,
// hands open legacy screens to the front end, answers the window's commands
// with the status snapshot and keeps the stop report. The window (Qt) gives
// the main thread, the clock and the queue; the tests give their own.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Ostvar/live/live_context.hpp"

namespace ostvar::live {

using Snapshot = nlohmann::json;
using Completion = std::function<void(const Snapshot&)>;

// What one status delivery tells the main thread.
struct Delivery {
  Snapshot snapshot;  // empty for a periodic delivery without snapshots
  std::string label;  // the status label's text
  bool running = false;
  bool hide_cursor = false;  // running outside validation mode
  std::optional<std::string> stop_reason;
  std::uint64_t stop_frame = 1;  // the status frames + 1
  std::optional<ov_bridge::CampaignEnd> campaign_end;
  std::uint32_t shell_mode = 0;
};

class LiveGame {
 public:
  struct Setup {
    std::string data_folder;  // the installed data folder
    std::string save_folder;
    std::string sound_folder;  // effects (empty: no sound player)
    std::string events_mapping;  // the install folder the events table names
    std::string source_commit;   // "Versão: " of the stop report; empty: "desconhecida"
    bool validation = false;
    bool diagnostic = false;
    bool player_edition = true;
    CampaignSelection selection;
    MainThread* main = nullptr;
    LiveClock* clock = nullptr;
    LiveQueue* queue = nullptr;
    display::Presenter* presenter = nullptr;
  };

  explicit LiveGame(Setup setup);
  ~LiveGame();  // frees the session
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  // The window's parts; each may be left unset (nothing served).
  void set_front_end(FrontEndScreens* front_end);
  void set_movies(MoviesAndCredits* movies);
  void set_cd_music(CdMusic* music);

  // Window commands: "live-play", "live-pause", "live-menu", "live-step",
  // "live-reset"; any other text does nothing but still answers. Runs on the
  // live queue; the completion gets the snapshot on the main thread.
  void perform(const std::string& command, Completion completion = {});

  // The game view's input (main thread); `recording` is read on the main
  // thread when the event arrives.
  void input_event(const display::LiveInputEvent& event, bool recording = false);
  void input_cancelled();

  // Main thread: every status delivery; and each accepted input event with
  // its due frame while recording.
  std::function<void(const Delivery&)> on_delivery;
  std::function<void(std::uint64_t frame, const display::LiveInputEvent& event)> on_recorded_event;

  // Main thread: the report of the current stop ("" without one), kept until
  // a delivery without a stop reason clears it.
  const std::string& stop_report() const;

  // Live queue only.
  LiveContext& context();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ostvar::live
