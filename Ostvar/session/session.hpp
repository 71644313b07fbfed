// The application's live session: the one object that owns the bridge's
// session and calls the bridge. It keeps how the game stands beside it (the
// paced play running, the stop that ended it, the stage's end, the
// campaign selection, the mode), answers the status as one typed record,
// and offers the game's operations by name: advancing a frame, handing over
// input, the legacy front end's screens, event movies, CD music requests,
// saving and loading. Everything else of the application reaches the
// engine through it.
//
// A session is used from one thread, the live queue, but for the few
// values a method says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/input/view_input.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/session/threads.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/event_movie_table.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "bridge/options_screen.hpp"
#include "bridge/saved_games.hpp"
#include "common/expected.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::session {

// The stage a game starts on: a mission file name ("MENU" for the legacy main
// menu) and the difficulty (0 easy, 1 normal, 2 hard).
struct CampaignSelection {
  std::string mission = "MONDE01.ETA";
  std::uint32_t difficulty = 1;
  bool is_menu() const { return mission == "MENU"; }
  friend bool operator==(const CampaignSelection&, const CampaignSelection&) = default;
};

// The size of the buffers the bridge's error texts are read into.
inline constexpr std::size_t kErrorBytes = 512;

using ov_common::FrontEndScreen;

// Why an operation of the session failed: the bridge's status and the text
// the session gave with it (broken UTF-8 repaired; empty when it gave none).
struct Failure {
  int code = 0;
  std::string text;

  // The text, or `fallback` when the session gave none.
  std::string text_or(std::string_view fallback) const;
  // The text, or "Partida: erro <code>" when the session gave none.
  std::string what() const;
  friend bool operator==(const Failure&, const Failure&) = default;
};

// What an operation of the session answers: its value, or why it failed.
template <class T = void>
using Answer = ov_common::Expected<T, Failure>;

// The execution modes of a session, by the bridge's numbers: play (the
// player's input), validation (proofs, no input), neither (no host input).
enum class ExecutionMode : std::uint32_t { play = 0, validation = 1, neither = 2 };

// How the game stands.
enum class Standing {
  running,        // the paced play advances
  paused,         // a stage waits between two frames
  legacy_screen,  // a screen of the legacy front end is open
  stage_ended,    // the stage is over; the campaign's result is held
  stopped,        // the game stopped; the message says why
};
// "running", "paused", "legacy screen", "stage ended", "stopped".
std::string_view name(Standing standing);

// The status of the session: the bridge's record in typed fields and how
// the game stands.
struct Status {
  Standing standing = Standing::paused;
  std::uint64_t world = 0;
  std::uint64_t generation = 0;   // the renderer's generation
  std::uint64_t frames = 0;       // frames the session has run
  std::int32_t phase_index = -1;  // -1 before the first advance
  std::uint32_t disposition = 0;  // 2: the last picture was drawn in part
  bool engine_stopped = false;    // the engine stopped the session
  std::uint32_t stop_phase = 0;   // the phase the engine stopped in
  std::uint64_t surfaces_equal = 0;
  std::uint64_t phases_equal = 0;
  std::uint64_t checkpoints_equal = 0;
  std::uint64_t logic_ns = 0;
  std::uint64_t render_ns = 0;
  std::uint64_t proof_ns = 0;
  std::uint32_t counter = 0;
  std::array<std::uint8_t, 32> state_sha{};
  std::array<std::uint8_t, 32> surface_sha{};
  // The engine's message (broken UTF-8 repaired); empty while it has none.
  std::string message;
  // The message is the engine's stop at the legacy game's mission-end menu
  // set-up, from which a campaign may go on.
  bool mission_end = false;
  // The legacy front end's screen (none while a stage plays).
  FrontEndScreen front_end_screen = FrontEndScreen::None;
  // Why the game stopped (the application's reason, else the engine's
  // message); none while it goes on.
  std::optional<std::string> stop_reason;
  // The stage's end the game holds (its campaign result); none while the
  // stage goes on.
  std::optional<ov_bridge::CampaignEnd> campaign_end;

  // The first frame input sent now can take effect at.
  std::uint64_t next_frame() const { return frames + 1; }
};

// The picture of the session: 800 x 600 palette indices and the palette.
struct Picture {
  presentation::SurfaceView pixels;
  presentation::PaletteView palette;
};

// A saved game taken from the running session, to be written once (on any
// thread); freed with this object.
class SaveJob {
 public:
  SaveJob() = default;
  ~SaveJob();
  SaveJob(SaveJob&& other) noexcept;
  SaveJob& operator=(SaveJob&& other) noexcept;
  SaveJob(const SaveJob&) = delete;
  SaveJob& operator=(const SaveJob&) = delete;

  explicit operator bool() const { return job_ != nullptr; }
  // Writes the saved game; the failure carries the job's error text.
  Answer<> commit();
  // The error text of a failed commit (broken UTF-8 repaired); empty without one.
  std::string error() const;

 private:
  friend class Session;
  ov_bridge::SaveJob* job_ = nullptr;
};

// A new bridge session, freed with its handle.
struct FreeSession {
  void operator()(ov_bridge::LiveSession* session) const;
};
using SessionHandle = std::unique_ptr<ov_bridge::LiveSession, FreeSession>;

// A slot of the legacy save list served: the saved game to write, or why the
// slot takes none (the screen's answer and the session's text); the paused
// game goes on either way.
struct SlotSave {
  SaveJob job;
  std::optional<Failure> refused;
};

// Who gives an input event: the player (the game view and its shortcuts),
// or the program (the modern assistance, the self-checks, the frame loop's
// own Escape).
enum class InputSource { player, program };

// Where an input event goes now.
enum class InputRoute {
  nowhere,        // dropped: no session, a stop, or the program's input while paused or validating
  game,           // to the game, due at the next frame
  front_end,      // to the open legacy screen (the player's only)
  recorded_only,  // validation mode plays no input: the player's is only noted by a recording
};

class Session {
 public:
  // Runs on `queue`, reading `clock` (both outlive it); no bridge session yet.
  Session(LiveClock& clock, LiveQueue& queue);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- Where it runs -------------------------------------------------------------------
  LiveClock& clock() const { return *clock_; }
  LiveQueue& queue() const { return *queue_; }
  // The clock's uptime in seconds.
  double now() const { return clock_->uptime_seconds(); }

  // --- The bridge session ----------------------------------------------------------------
  bool open() const { return handle_ != nullptr; }
  // Puts `handle` in place of the current session, which is freed; the
  // input waiting for the old one is dropped.
  void replace(SessionHandle handle);
  // Takes a session the caller made through the bridge (the tools and the
  // tests that start one by hand).
  void adopt(ov_bridge::LiveSession* session) { replace(SessionHandle(session)); }
  // The bridge's session, for the tools and the tests that read it directly;
  // null without one.
  ov_bridge::LiveSession* bridge() const { return handle_.get(); }

  // Capture of the engine's sound requests for the effects player, turned on
  // for a session not yet in place.
  static Answer<> capture_sound(ov_bridge::LiveSession& session);
  // The same for the session in place.
  Answer<> capture_sound();
  // The execution mode, chosen once before the first advance (a menu or
  // mission session only plays).
  Answer<> set_execution_mode(ExecutionMode mode);
  // The rules word the engine starts menus and missions with, for every
  // session made from now on (process-wide).
  static void set_default_rules(std::uint32_t rules);
  // Whether the engine is linked into the bridge (else loaded at run time).
  static bool engine_linked();

  // --- Fixed for the game --------------------------------------------------------------
  // The installed data folder the sessions read, and the save folder.
  const std::string& data_folder() const { return data_folder_; }
  void set_data_folder(std::string folder) { data_folder_ = std::move(folder); }
  const std::string& save_folder() const { return save_folder_; }
  void set_save_folder(std::string folder) { save_folder_ = std::move(folder); }
  // Validation mode (proofs, no input) and a diagnostic run; changed only by
  // a switch of mode, which then replaces the session.
  bool validation() const { return validation_; }
  void set_validation(bool on) { validation_ = on; }
  bool diagnostic() const { return diagnostic_; }
  void set_diagnostic(bool on) { diagnostic_ = on; }

  // --- How the game stands -----------------------------------------------------------------
  // The status: the bridge's record and how the game stands. The stop at
  // the legacy game's mission-end menu set-up is recognised here.
  Status status() const;
  // Readers of the record for the frame loop's hot path.
  std::uint64_t frames() const;
  std::int32_t phase_index() const;
  bool engine_stopped() const;
  // The legacy front end's screen (none while none is open).
  FrontEndScreen front_end_screen() const;

  // The campaign selection (the session's own, read back with read_selection).
  CampaignSelection& selection() { return selection_; }
  const CampaignSelection& selection() const { return selection_; }
  // The session's mission and difficulty into the selection; false when it
  // has none to tell.
  bool read_selection();

  // The paced play. stop_running() also notes the time play ended.
  bool running() const { return running_; }
  void set_running(bool running) { running_ = running; }
  void stop_running();
  double play_ended() const { return play_ended_; }
  void set_play_ended(double time) { play_ended_ = time; }

  // The application's stop reason (the engine's message comes with the status).
  const std::optional<std::string>& stop_reason() const { return stop_reason_; }
  void set_stop_reason(std::optional<std::string> reason) { stop_reason_ = std::move(reason); }

  // The stage's end the game holds.
  const std::optional<ov_bridge::CampaignEnd>& campaign_end() const { return campaign_end_; }
  void set_campaign_end(std::optional<ov_bridge::CampaignEnd> end) { campaign_end_ = end; }

  // Where input from `source` goes now: nowhere without a session or after
  // a stop; to the open legacy screen (the player's only); in validation
  // mode nowhere (the player's only recorded); else to the game, the
  // program's only while the paced play runs.
  InputRoute accepts(InputSource source) const;

  // --- Playing ---------------------------------------------------------------------------
  // One frame (the load phase first), the input waiting for it handed to
  // the engine before; a failure carries the engine's message.
  Answer<> advance();
  // Hands one input event from `source` to the game, due at the next frame;
  // false when accepts(source) does not send it to the game, or when the
  // engine refuses the event, which stops the game ("Entrada recusada: " and
  // the engine's reason). The event waits here, in order, and goes to the engine with
  // the next frame (of the paced play, or a step): a game paused between two
  // frames has nothing in flight in the engine and is saved as it stands,
  // whenever the pause came. Moves made while it is paused wait as their last.
  bool send(const input::LiveInputEvent& event, InputSource source = InputSource::player);
  // The input waiting for the next frame, in order.
  const std::vector<input::LiveInputEvent>& waiting_input() const { return waiting_; }
  // Straight to the engine's queue, whatever the game does (the tools'
  // scripted input); a refusal (a full queue stops the session with its
  // reason) carries the engine's message.
  Answer<> deliver(const input::LiveInputEvent& event);
  // The order tags of the last step's orders into `out`; kOrderTagFailure
  // when they cannot be read (the session then stops).
  std::uint32_t order_tags(std::uint32_t* out, std::uint32_t capacity);
  // Moves up to `max` sound requests of the engine into `out`; how many.
  std::uint32_t sound_events(ov_bridge::SoundEvent* out, std::uint32_t max);
  // The engine's CD music requests of the last step into `out`; how many.
  Answer<std::uint32_t> cd_events(OvFrameEvent* out, std::uint32_t capacity);
  // The difficulty of the next stage start (refused in validation mode).
  Answer<> set_difficulty(std::uint32_t difficulty);
  // The world's rules word (0 without a world or in validation mode).
  std::uint32_t rules() const;
  Answer<> set_rules(std::uint32_t rules);
  // In validation mode, the state proofs compared from now on: the first
  // `phases` phases, at most as many as the proof table holds. Nothing
  // without a session.
  void limit_state_proofs(std::uint32_t phases);

  // --- Reading the game ----------------------------------------------------------------------
  // The session's picture; none without one.
  std::optional<Picture> picture() const;
  // The SHA-256 of the session's surface; none without a session.
  std::optional<std::array<std::uint8_t, 32>> surface_digest() const;
  // The world's image digest (its memory projection after the block count);
  // none when the world cannot be projected.
  std::optional<std::array<std::uint8_t, 32>> image_digest();
  // The player's input events the game took, those waiting for the next
  // frame included.
  std::uint64_t human_events() const;
  std::uint64_t declared_frames() const;
  // Input not yet taken by a frame: events waiting for the next frame here
  // and records in the engine's input queue.
  std::uint32_t pending_input() const;
  // The session's last error text (saves, loads, the campaign, the front
  // end), broken UTF-8 repaired; empty without one.
  std::string error_text() const;
  // Engine memory: a range of the proved image (validation mode), several
  // ranges appended (play), the size of the memory image.
  Answer<> read_memory(std::uint32_t address, std::uint32_t length, std::uint8_t* out);
  Answer<> peek(const std::uint32_t* addresses, const std::uint32_t* lengths, std::uint32_t count, std::uint8_t* out);
  std::size_t memory_size() const;
  // The legacy players table (80 bytes).
  Answer<> players(std::uint8_t* out, std::uint32_t size);
  // The cells queued for one unit into `out`; how many the unit has.
  Answer<std::uint32_t> order_queue(std::uint32_t unit, std::uint16_t* out, std::uint32_t capacity);

  // --- The campaign ---------------------------------------------------------------------------
  // The legacy screen the world asks for over play (the pause menu,
  // the stage result, or another); none when the session cannot tell.
  std::optional<FrontEndScreen> campaign_screen();
  // How the stage ended.
  Answer<ov_bridge::CampaignEnd> read_campaign_end();

  // --- The legacy front end ------------------------------------------------------------------
  // Opens the screen the world asked for over play (the pause menu, the result).
  Answer<> begin_front_end();
  // The open screen's input record; none when it cannot be read.
  std::optional<OvShellInput> front_end_input() const;
  // Hands one input to the open screen; the request it raised.
  Answer<OvShellEvent> send_front_end(const OvShellInput& input);
  // Draws the open screen at `time`.
  Answer<> draw_front_end(std::uint32_t time);
  // The requests a screen raises, served: show the screen asked for, open
  // the menu item's screen, start the stage chosen, prepare the next
  // briefing, end a movie (1 shown), give the save slots.
  Answer<> show_screen();
  Answer<> request_screen();
  Answer<> load_stage();
  Answer<> prepare_briefing();
  Answer<> finish_movie(std::uint32_t shown);
  Answer<> publish_slots(const std::uint8_t* table, std::uint32_t size);
  // A clickable zone of the open screen (left, top, right, bottom).
  Answer<std::array<std::int32_t, 4>> screen_zone(std::uint32_t index);
  // The credits: one step after `elapsed` ms, and a decoded frame put in.
  Answer<OvShellCredits> credits_frame(std::uint32_t elapsed);
  Answer<> present_credits(const OvShellCredits& credits, const std::uint8_t* pixels, const std::uint8_t* palette);
  // The front-end flag of a virtual key (0: the key is none of the screens').
  static std::uint32_t key_flag(std::uint32_t virtual_key);
  // The options screen's flag of a virtual key (0: none of its keys).
  static std::uint32_t options_key_flag(std::uint32_t virtual_key);
  // The clock a screen counts a click with.
  static std::uint32_t click_clock(FrontEndScreen screen, std::uint32_t time, bool press);
  // The options screen over the main or pause menu.
  bool options_open() const;
  Answer<> sync_options(const OvOpcoesValores& values);
  // Hands one input to the options screen; what it did with it.
  Answer<OvOpcoesEvento> send_options(const OvShellInput& input, std::uint32_t keys);
  Answer<> show_options();

  // --- Event movies ---------------------------------------------------------------------------
  Answer<OvEventFlcState> event_movie_state();
  // The file name of the event movie at `index`.
  Answer<std::string> event_movie_name(std::uint32_t index);
  Answer<> finish_event_movie();

  // --- Saves and loads ------------------------------------------------------------------------
  // Takes a saved game of the running session to write later at `path`.
  // Input given while the paced play runs goes in first, so the engine
  // refuses the save until a frame has taken it; while the game is paused
  // the save is the paused frame and that input waits for the next. A
  // session that gives no job refuses (ov_bridge::kRefused).
  Answer<SaveJob> begin_save(const std::string& path);
  // The slot of the legacy save list.
  Answer<SlotSave> begin_slot_save(const std::string& path);
  // Takes the stage-start autosave (the stage as it began) to write later at
  // `path`, as begin_save does.
  Answer<SaveJob> begin_autosave(const std::string& path);
  // Writes the stage-start autosave at once.
  Answer<> autosave(const std::string& path);
  // Writes a saved game of the running session at once, with its view
  // companion (refused while a screen is open); waiting input as begin_save.
  Answer<> save(const std::string& path);
  // Loads a saved game in place of the running one, then resumes it; the
  // input waiting for the old game's next frame is dropped with it.
  Answer<> load(const std::string& path);
  Answer<> resume_loaded();

 private:
  ov_bridge::LiveStatus record() const;
  // The bridge's status as an answer: a failure carries the session's error text.
  Answer<> answer(int status) const;
  // A failure carrying the engine's message.
  Failure engine_failure(int status) const;
  // The waiting input into the engine's queue, in order.
  Answer<> hand_over_waiting();
  // Before a save: the waiting input goes in while the paced play runs.
  Answer<> input_before_save();
  // A refused event stops the game with the engine's reason.
  void input_refused();

  LiveClock* clock_;
  LiveQueue* queue_;
  SessionHandle handle_;
  std::string data_folder_;
  std::string save_folder_;
  bool validation_ = false;
  bool diagnostic_ = false;
  CampaignSelection selection_;
  bool running_ = false;
  double play_ended_ = 0;
  std::optional<std::string> stop_reason_;
  std::optional<ov_bridge::CampaignEnd> campaign_end_;
  // Input for the next frame.
  std::vector<input::LiveInputEvent> waiting_;
};

// Bytes as UTF-8 text: every invalid sequence becomes U+FFFD.
std::string repaired_utf8(std::string_view bytes);

}  // namespace ostvar::session
