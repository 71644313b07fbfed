// The legacy front-end screens in the live window: while the session has a
// screen open (the main menu, the pause menu, the save and load lists, the
// briefings, the result screen, the credits), the window keeps it alive
// with a tick chain, turns the game view's input into front-end inputs
// (pointer moves coalesced to one per 1/60 s, keys acting on release, the
// briefings' objectives paged with Up and Down) and serves every request a
// screen raises: screens shown with the save slots, a new game, a stage
// started, the paused game resumed, a slot saved or loaded, movies and the
// credits handed to their part, the network game refused, quitting.
//
// Everything runs on the live queue except where a method says otherwise;
// the delayed work (ticks, move flushes) carries the front-end generation it was
// started under and does nothing once it has changed or the driver is gone.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/session/session.hpp"

namespace ostvar::front_end {

// Request codes of the legacy screens (the kind of an OvShellEvent).
enum class FrontEndRequest : std::uint32_t {
  none = 0,
  show = 1,          // the screen in the value word
  menu = 2,          // a main-menu item that opens another screen
  load_stage = 3,    // the stage a briefing chose, or the next stage
  prepare = 4,       // the next briefing
  resume = 5,        // back to play from the pause menu
  show_again = 6,    // as show, keeping the credits movie
  introduction = 7,  // the introduction movie
  credits = 8,       // the credits screen
  network_game = 9,  // not offered by this version
  quit = 10,
  defeat_movie = 11,  // a movie of the screen
  load_slot = 12,     // the slot of the load list (0-based value)
  save_slot = 13,     // the slot of the save list (0-based value)
  end_movie = 14,     // the campaign's end movie
};

// The front-end input words the window touches.
inline constexpr std::uint32_t kKeyEnter = OV_SHELL_ATIVAR;
inline constexpr std::uint32_t kOptionsLeft = 16, kOptionsRight = 32;

class FrontEndDriver final : public session::FrontEndScreens {
 public:
  FrontEndDriver(session::Session& session, session::Host& host, session::GameLoop& loop);
  ~FrontEndDriver() override;
  FrontEndDriver(const FrontEndDriver&) = delete;
  FrontEndDriver& operator=(const FrontEndDriver&) = delete;

  void start() override;
  void show_picture() override;
  void input_event(const input::LiveInputEvent& event) override;
  // Posts to the live queue: callable from any thread.
  void input_cancelled() override;
  // Posts to the live queue: callable from any thread.
  void continue_campaign() override;
  session::FrontEndCounters counters() const override;
  void open_options() override;
  void show_options_now() override;
  void pause_menu_opened() override;
  void frame_advanced(const session::Status& status) override;
  void wait_options(bool open, int tries, std::function<void(bool)> completion) override;

  // The generation of the front end's delayed work, for the parts that must
  // end it (the movies, the saved games, the live game).
  session::FrontEndRun& run() { return run_; }
  // The movies and credits; without them (null) movie and credits requests
  // are refused.
  void set_movies(session::MoviesAndCredits* movies) { movies_ = movies; }

  // The window's saved games: slots saved from the legacy save list are
  // written on its save queue while play goes on, and loads and quitting
  // wait for them. Without it (null) a slot is written before play resumes.
  void set_saves(saves::GameSaves* saves) { saves_ = saves; }

  // The session's screen (none while a stage plays).
  session::FrontEndScreen screen() const;
  // Serves one request an open screen raised (the event the session gave
  // for an input); `options_keys` as the input was sent.
  void serve(const OvShellEvent& event);
  // Gives the session the save slots of the save folder.
  session::Answer<> publish_slots();

  // Counters and state the window's self-checks and the tests read.
  std::uint64_t moves_received() const { return moves_received_; }
  std::uint64_t moves_applied() const { return moves_applied_; }
  std::uint64_t pictures() const { return picture_; }
  bool mouse_down() const { return mouse_down_; }
  // The front end waits on the application (a sheet, a load) and takes no
  // input until it starts again.
  bool host_request() const { return host_request_; }
  // An options request made during play waits for the pause menu until
  // this frame (then its Escape is let go).
  const std::optional<std::uint64_t>& options_after_pause() const { return options_after_pause_; }
  const std::set<int>& held_keys() const { return held_; }
  std::uint64_t inputs_sent() const { return inputs_sent_; }
  // The options values (hotkeys, paths, difficulty, speed) last given to or
  // taken from the options screen.
  const std::optional<std::array<std::uint32_t, 4>>& options_synced() const { return options_synced_; }
  // Brings the options screen's values up to the application's.
  void sync_options();

 private:
  void tick(std::uint64_t run);
  void schedule_move();
  void flush_move();
  void page_objectives(bool next);
  void key_event(int vkey, bool down);
  void pointer_event(const input::LiveInputEvent& event);
  // Hands one input to the screen and serves its request; `options_keys`
  // are the keys of a key press (nothing for pointer input and ticks).
  void send_input(OvShellInput input, std::optional<std::uint32_t> options_keys);
  // The session's error text as a stop reason, the picture and the status.
  void stop_with_session_error();
  void stop_with(const std::string& reason);
  void end_held_input();
  std::optional<OvShellInput> screen_input() const;
  bool can_send() const;
  // A movie plays over the game view.
  bool movie_playing() const;
  double now() const;

  OvOpcoesValores options_values() const;
  // Offers one input to the options screen; true when it took it.
  bool send_options(const OvShellInput& input, std::uint32_t keys);
  void options_apply(const OvOpcoesEvento& event);
  void refuse_options();
  void serve_movie(const OvShellEvent& event);
  void serve_credits(session::Answer<>& status);
  session::Answer<bool> credits_frame();
  void quit();
  void unavailable_menu_item(const std::string& title, const std::string& detail);
  // On the main thread: the sheet, and the main menu rebuilt once it closes
  // (at once without a sheet); the view's held input released first when asked.
  void sheet_then_menu(const std::string& title, const std::string& detail, bool release_input);
  void begin_slot_load(std::uint32_t slot);
  void load_slot(std::uint32_t slot);
  void slot_load_failed(const std::string& error);
  void save_slot(std::uint32_t slot);
  void report_slot_save(const std::optional<std::string>& error);
  void finish_stage_start();
  // On the main thread: held input let go, the stage shown, the saves'
  // lists refreshed.
  void show_stage_begun();
  void finish_resume();
  std::string session_error() const;
  // Work on the main thread, if there is one.
  void on_main(std::function<void()> work);
  void on_main_and_wait(std::function<void()> work);

  session::Session& session_;
  session::Host& host_;
  session::GameLoop& loop_;
  session::MoviesAndCredits* movies_ = nullptr;
  saves::GameSaves* saves_ = nullptr;
  session::FrontEndRun run_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  std::set<int> held_;
  bool mouse_down_ = false;
  bool host_request_ = false;
  std::optional<std::uint64_t> options_after_pause_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_move_;
  bool move_scheduled_ = false;
  double last_move_ = 0;
  std::uint64_t moves_received_ = 0;
  std::uint64_t moves_applied_ = 0;
  std::map<std::uint32_t, std::vector<std::int32_t>> zones_;
  std::uint64_t picture_ = 0;
  std::uint64_t inputs_sent_ = 0;
  std::optional<std::array<std::uint32_t, 4>> options_synced_;
  // Changes taken from the options screen whose settings the main thread
  // has not stored yet: until then the screen keeps its own values.
  int options_applying_ = 0;
};

}  // namespace ostvar::front_end
