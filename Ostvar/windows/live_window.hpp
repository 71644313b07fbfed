// The live game window: the game view with its picture placed by the game
// layout, the stop panel under it when the game stops for a reason the
// player did not ask for, and in the preview edition a row of controls. It
// owns the live game (the session, the paced frame loop, the commands) and
// gives it the main thread, the clock, the live queue and the presenter; the
// game view's input goes to it, its deliveries come back here. Closing the
// window by its close box only pauses and hides it.
//
// It also offers the self-check modes what they drive a game with: engine
// memory, a capture of the picture, presentation diagnostics, counters, the
// players' alliances, input fed by the program, and clicks at picture pixels.
#pragma once

#include <QAudioDevice>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/input/input_recording.hpp"
#include "Ostvar/platform/effects_output.hpp"
#include "Ostvar/platform/game_view.hpp"
#include "Ostvar/platform/movie_over_game_view.hpp"
#include "Ostvar/presentation/game_layout.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/uptime_clock.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/live_window_observer.hpp"
#include "Ostvar/windows/main_thread.hpp"
#include "bridge/front_end_screens.hpp"

class QComboBox;
class QLabel;
class QTimer;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace ostvar::windows {

class KeyBindingsWindow;

// The window's content: the game view, placed by the layout rules, the stop
// panel and the controls row.
class GameLayout : public QWidget {
  Q_OBJECT

 public:
  explicit GameLayout(platform::GameView* game, QWidget* parent = nullptr);

  platform::GameView* game() const { return game_; }
  void set_stop_panel(QWidget* panel);
  QWidget* stop_panel() const { return stop_panel_; }
  // A widget of the controls row, placed at its frame and hidden with the row.
  void add_control(QWidget* widget, presentation::Control control);

  void set_scale_mode(ov_media::viewport::Mode mode);
  void set_immersive(bool immersive);
  void set_player(bool player);
  ov_media::viewport::Mode scale_mode() const { return scale_mode_; }
  bool immersive() const { return immersive_; }
  bool player() const { return player_; }
  bool controls_hidden() const;

  // Places everything for the current size and state.
  void lay_out();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  presentation::LayoutState state() const;

  platform::GameView* game_;
  QWidget* stop_panel_ = nullptr;
  std::vector<std::pair<QWidget*, presentation::Control>> controls_;
  ov_media::viewport::Mode scale_mode_ = ov_media::viewport::Mode::continuous_fit;
  bool immersive_ = false;
  bool player_ = false;
};

struct LiveWindowOptions {
  // The live game's set-up; the window fills in the main thread, the clock,
  // the live queue and the presenter, and has the live game make its parts:
  // the movies over the game view, a save queue of the window's, and the CD
  // music from the data folder when none is given. Without a sound folder
  // the effects come from the data folder's "audio"; without an effects
  // sink they play on the system's output (below), fed by the window.
  game::LiveGame::Setup setup;
  // The game speed and the picture's scaling and smoothing the window opens
  // with; none: the stored ones (normal speed and both off in a diagnostic
  // run or without a settings store).
  std::optional<settings::GameSpeed> speed;
  std::optional<settings::DisplayOptions> display;
  // The sound effects' output device; none: the system's default output.
  std::optional<QAudioDevice> effects_device;
};

class LiveWindow : public QMainWindow, private session::Host, private input::ViewInputListener {
  Q_OBJECT

 public:
  using Answer = std::function<void(const nlohmann::json&)>;

  explicit LiveWindow(LiveWindowOptions options, QWidget* parent = nullptr);
  ~LiveWindow() override;

  game::LiveGame& game() { return *game_; }
  platform::GameView& view() { return *view_; }
  input::HotkeyRouter& keys() { return *keys_; }
  GameLayout& content() { return *layout_; }
  bool player_edition() const { return player_edition_; }
  bool validation() const { return validation_; }

  // A window command; the completion gets the snapshot on the main thread.
  void perform(session::Command command, game::Completion completion = {});
  // Main thread: what the window tells (none: nobody); it outlives the window
  // or is set back to none first.
  void set_observer(LiveWindowObserver* observer) { observer_ = observer; }
  LiveWindowObserver* observer() const { return observer_; }

  // --- What the menus and the controls change while the game runs. Outside
  // a diagnostic run each change is kept in the user settings at once.
  void set_speed(settings::GameSpeed speed);
  settings::GameSpeed speed() const { return speed_; }
  // The frames per second the game is paced at (15, 30, 60 or 120 at the four speeds).
  double game_fps() const { return game_fps_; }
  // Any rate, not stored (0: the frame loop runs without a limit).
  void set_game_fps(double fps);
  // The speed pop-up's and the "Jogar"/"Validar" control's actions.
  void change_rate();
  void change_mode();
  // From the next stage start; the stage being played keeps its difficulty.
  void set_difficulty(settings::Difficulty difficulty);
  settings::Difficulty difficulty() const;
  void set_scale_mode(ov_media::viewport::Mode mode);
  ov_media::viewport::Mode scale_mode() const;
  void set_smooth_filter(bool on);
  bool smooth_filter() const;
  // The display options the window opens with; nothing is stored.
  void apply_display(const settings::DisplayOptions& options);
  void set_audio(const settings::AudioSettings& audio);
  const settings::AudioSettings& audio_settings() const { return audio_; }
  void toggle_full_screen();
  // Plays when paused and pauses when playing, as the play button; whether
  // the game ran at the last delivery.
  void toggle();
  bool running() const { return running_; }
  // The legacy front end's screen at the last delivery (none while a stage plays).
  ov_common::FrontEndScreen front_end_screen() const { return front_end_screen_; }
  // The game reported the legacy main menu last (no stage to pause or save).
  bool at_main_menu() const { return front_end_screen_ == ov_common::FrontEndScreen::MainMenu; }
  // The status of the last delivery (none before the first), and the frame
  // rate the game is paced at (0: unpaced): what the self-checks' clock reads.
  const std::optional<session::Status>& delivered_status() const { return delivered_status_; }
  double paced_frame_rate() const { return validation_ ? 0 : game_fps_; }
  // The modern assistance's two switches (kept in the user settings).
  void set_modern_hotkeys(bool on);
  void set_modern_paths(bool on);
  // The key-bindings editor (made on first use and kept), and the legacy
  // options screen over the game.
  void show_key_bindings();
  // The shortcuts file: "atalhos.json" in the saved games' folder.
  std::string key_bindings_path() const;
  // The editor once it was opened (none before), and the modern assistance.
  KeyBindingsWindow* key_bindings_window() const { return hotkey_preferences_; }
  assistance::GameAssistance& assistance() { return *game_->assistance(); }
  void open_options();
  // Lets go of the keys and the button held in the game view.
  void release_keys();
  bool diagnostic() const { return diagnostic_; }

  // Shows the stop panel with `report` (hidden when the report is empty,
  // unless a campaign end is held and no legacy screen is open) and enables
  // play and step only while it is hidden and no legacy screen is open.
  void display_stop(const std::string& report, bool campaign_end, ov_common::FrontEndScreen front_end_screen);
  void build_notice();
  void show_notice();
  // The settings and shortcuts files the window could not use, with why;
  // empty when it uses both.
  std::string unusable_files() const;
  // Shows them over the game for a while when what they say changed (the
  // player edition, which has no status line).
  void tell_unusable_files();
  // Puts the stop report on the clipboard; nothing without one.
  void copy_stop_report();
  // The title again from the game's selection.
  void update_title();
  static std::string title_for(const session::CampaignSelection& selection, bool player_edition);
  const std::string& stop_report() const { return shown_report_; }

  // Self-check services. Answers come on the main thread; they never come
  // once the window is gone.
  void read_memory(std::uint32_t address, std::uint32_t length, Answer answer);
  void capture(const std::string& path, Answer answer);
  std::string presentation_diagnostics(double since) const;
  // The legacy movies' player over the game view (main thread).
  const movies::MoviePlayer& movie_player() const { return movie_view_->player(); }
  std::vector<double> presented_times(double since) const;
  void counters(Answer answer);
  void alliance_state(Answer answer);
  // Live queue only: a self-check's event, handed in through the game's
  // door as the program's own (LiveGame::program_input); true when the game
  // took it. Recorded like the player's while recording.
  bool deliver_synthetic(const input::LiveInputEvent& event);
  // Runs `work` on the live queue (where deliver_synthetic and the game's
  // session may be used).
  void on_live_queue(std::function<void()> work);
  // Main thread: a click or a pointer move at a pixel of the picture.
  bool benchmark_click(double x, double y, bool right, int click_count,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  bool benchmark_pointer(double x, double y);

  // --- Input recording (main thread).
  // Switches recording on or off. Starting mirrors the keyboard's held
  // modifiers as held legacy keys, turns on full periodic snapshots, brings
  // the window to the front with the game view taking the keys, and opens the
  // recording with a press of every key already held, at the input barrier's
  // frame. While on, saves and loads are refused, autosaves wait, every input
  // event handed to the game goes to the window's recording and the
  // observer (input_recorded), and the reset
  // button (and the play/validation control) stay disabled.
  void set_recording(bool on);
  bool recording() const { return recording_; }
  // The record button: starting needs a session that has run 128 frames
  // ("Gravação disponível após o quadro 128" before), stopping is always
  // possible. The observer's recording answers when it takes the request
  // (the research page's, which switches this window's recording through
  // set_recording); otherwise the window's own starts or stops.
  void toggle_recording();
  // The export button: the observer's recording exported when it takes the
  // request (the research page's); otherwise the window's own written as
  // "entrada-gravada.json" in the save folder.
  void export_recording();
  // `completion` gets the status frames + 1 read on the live queue: the first
  // frame at which input sent after this call can take effect. Nothing is
  // called once the window is gone.
  void input_barrier(std::function<void(std::uint64_t frame)> completion);
  // The window's own recording: started and stopped by the record button,
  // exported by the export button.
  input::InputRecording& input_recording() { return input_recording_; }
  // Where the window reads the keyboard's held modifiers when a recording
  // starts (the system's; the tests give their own).
  using ModifiersNow = Qt::KeyboardModifiers (*)();
  void set_modifiers_source(ModifiersNow source) { modifiers_now_ = source; }

  // A sheet over the window, modal to it alone; `closed` (may be empty) runs
  // once when the player closes it.
  void show_sheet(const std::string& message, const std::string& detail, std::function<void()> closed) override;

  // The program closes the window for good (the close box only hides it):
  // held input is released and the frame loop and front-end steps end.
  void close_window();

  // The widgets, for the tests.
  QPushButton* play_button() const { return play_; }
  QPushButton* step_button() const { return step_; }
  QPushButton* reset_button() const { return reset_; }
  QPushButton* record_button() const { return record_; }
  QPushButton* export_button() const { return export_; }
  QLabel* status_label() const { return status_; }
  QTabBar* mode_control() const { return mode_; }
  QComboBox* rate_control() const { return rate_; }
  QLabel* music_label() const { return music_; }
  // The player edition's notice over the game (pause, saves and loads);
  // none in the preview edition, whose status line says the same.
  QLabel* notice_label() const { return notice_; }
  // The player edition's notice for a paused stage.
  inline static const char* const kPausedNotice = "Pausado — Ctrl+P para continuar";
  // The notice while the naming dialog of a save holds the game.
  inline static const char* const kNamingNotice = "Em espera — o jogo aguarda o nome da partida salva";
  // What holds a paused stage when it is not the player's pause (the naming
  // dialog): its notice shows instead of the pause's while it holds; an
  // empty text gives the pause's back.
  void set_hold_notice(std::string notice);
  // How long a save's or load's notice stays, in milliseconds.
  static constexpr int kNoticeMilliseconds = 3000;
  // The save's or load's notice goes (as its timer ends it).
  void end_save_notice();
  // The system output the effects play on (none when the set-up gave a sink
  // or in validation mode) and whether its feed is attached to the player.
  const platform::SystemSink* effects_output() const { return effects_sink_.get(); }
  bool effects_fed() const { return effects_feed_ != nullptr; }
  QWidget* stop_panel() const { return stop_panel_; }
  QLabel* stop_title() const { return stop_title_; }
  QPlainTextEdit* stop_text() const { return stop_text_; }
  QLabel* stop_guidance() const { return stop_guidance_; }
  QPushButton* copy_stop_button() const { return copy_stop_; }
  QPushButton* continue_button() const { return continue_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Becoming or ceasing to be the active window, entering or leaving full screen.
  void changeEvent(QEvent* event) override;

 private:
  void build_controls(settings::GameSpeed speed);
  void build_stop_panel();
  void wire_view_input();
  // input::ViewInputListener: what the game view tells the modern
  // assistance (its input events go straight to the game).
  void modern_command(const input::ModernCommand& command) override;
  void pointer(input::Pixel at) override;
  // session::Host: what the live game asks of the window.
  void post(std::function<void()> work) override;
  void run_and_wait(std::function<void()> work) override;
  presentation::Presenter* presenter() override;
  void show_view(bool visible) override;
  std::optional<std::string> present(const session::Picture& picture) override;
  void redraw_still(const session::Picture& picture) override;
  std::optional<presentation::DirectMetrics> direct_metrics(double start, double end, bool detailed) override;
  bool window_visible() override;
  void show_markers(const presentation::OrderQueueMarkers& markers) override;
  void sound_player(ov_audio::EffectPlayback* player) override;
  void music_label(const std::string& text) override;
  void delivered(const session::Delivery& delivery) override;
  void recorded(std::uint64_t frame, const input::LiveInputEvent& event) override;
  void saves_changed() override;
  void release_input(bool focus) override;
  void pointer_driven_until(double until) override;
  void set_modern_routing(bool enabled) override;
  void stage_shown(const session::CampaignSelection& selection) override;
  void title_changed(const session::CampaignSelection& selection) override;
  void loaded_shown(std::uint64_t next_frame, const session::CampaignSelection& selection) override;
  void option_changed(session::OptionRow row, std::uint32_t value) override;
  void open_key_bindings() override;
  void refuse() override;
  void quit() override;
  void wire_parts();
  void closing();
  // The settings' initial values and the controls and notifications that change them.
  static settings::GameSpeed initial_speed(const LiveWindowOptions& options);
  void wire_settings(const std::optional<settings::DisplayOptions>& display);
  void store_display();
  void window_activated();
  void window_deactivated();
  // The modern assistance wired to the view, the router and the frame loop,
  // and the shortcuts file loaded into the router.
  void wire_assistance();
  void load_key_bindings();
  void start_modern(const input::ModernCommand& command);
  void wire_recording();
  void show_recording(bool on);
  // An item of the recording going on: to the window's recording and the observer.
  void keep_recorded(std::uint64_t frame, const nlohmann::json& event);

  bool player_edition_;
  bool validation_;
  session::CampaignSelection selection_;
  std::unique_ptr<QtMainThread> main_;
  session::UptimeClock clock_;
  std::unique_ptr<session::LiveQueue> queue_;
  std::unique_ptr<session::LiveQueue> save_queue_;
  settings::SettingsStore* settings_ = nullptr;
  std::unique_ptr<input::HotkeyRouter> keys_;
  platform::GameView* view_ = nullptr;
  GameLayout* layout_ = nullptr;
  std::unique_ptr<platform::MovieOverGameView> movie_view_;
  // The effects' output outlives the live game, whose sound player mixes
  // into it; the feed goes before the game, whose player it mixes.
  std::unique_ptr<platform::SystemSink> effects_sink_;
  std::unique_ptr<game::LiveGame> game_;
  std::unique_ptr<platform::EffectsFeed> effects_feed_;
  KeyBindingsWindow* hotkey_preferences_ = nullptr;  // a window of its own, destroyed with this one
  // Held while the window exists: the editor installs tables only then.
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);

  QPushButton* play_ = nullptr;
  QPushButton* step_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* record_ = nullptr;
  QPushButton* export_ = nullptr;
  QLabel* status_ = nullptr;
  QTabBar* mode_ = nullptr;
  QComboBox* rate_ = nullptr;
  QLabel* music_ = nullptr;
  QLabel* notice_ = nullptr;
  QTimer* notice_timer_ = nullptr;
  std::string save_notice_shown_;  // the save's or load's notice while it stays
  std::uint64_t save_notices_seen_ = 0;
  std::string files_notice_seen_;  // the files the window could not use, as last told
  bool paused_in_stage_ = false;
  std::string hold_notice_;  // what holds the paused stage, when not the pause

  QWidget* stop_panel_ = nullptr;
  QLabel* stop_title_ = nullptr;
  QPlainTextEdit* stop_text_ = nullptr;
  QLabel* stop_guidance_ = nullptr;
  QPushButton* copy_stop_ = nullptr;
  QPushButton* continue_ = nullptr;

  bool diagnostic_ = false;
  bool running_ = false;
  ov_common::FrontEndScreen front_end_screen_ = ov_common::FrontEndScreen::None;
  std::optional<session::Status> delivered_status_;
  settings::GameSpeed speed_ = settings::GameSpeed::normal;
  double game_fps_ = 30;
  settings::AudioSettings audio_;
  bool closing_ = false;
  double display_fps_ = 0;       // the picture's rate in the last snapshot that had it
  std::string bindings_notice_;  // why the shortcuts file was not taken, kept in the status line
  std::string shown_report_;
  std::optional<std::string> stop_reason_;
  input::InputRecording input_recording_;
  bool recording_ = false;
  ModifiersNow modifiers_now_ = nullptr;
  LiveWindowObserver* observer_ = nullptr;
};

}  // namespace ostvar::windows
