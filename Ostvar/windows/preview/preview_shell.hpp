// The preview edition's application: the start-up from the command line
// (the research window, its page scripts, the research session's start, a
// game at once or the research page, and the scheduled self-check and
// benchmark modes), the preview menus over every window, their window and
// chooser actions and the CD music menu. The games themselves run in the
// application shell's game windows.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/settings/preview_launch.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/preview/research_session.hpp"
#include "Ostvar/windows/shell_ports.hpp"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace ostvar::self_checks {
class Scheduler;
}

namespace ostvar::windows {

class CampaignChooser;
class ResearchGameWindow;
class ResearchWindow;

// What the preview shell asks of the desktop around it; each does the
// desktop's own by default, and the tests replace what they watch.
class PreviewDesktop {
 public:
  virtual ~PreviewDesktop() = default;
  // Starts the research session's interpreter; its error, or none when it started.
  virtual std::optional<std::string> launch_engine(ResearchSession& session);
  // Runs `work` on the main thread `delay_ms` later on `clock` (the shell's
  // launch clock: the game's, self_checks/game_clock.hpp, while the shell lasts).
  virtual void schedule(ostvar::self_checks::Scheduler& clock, std::uint32_t delay_ms, std::function<void()> work);
  // A scheduled routine that no mode of this program starts: says so (on standard error).
  virtual void refuse(const std::string& routine);
  // Picks the CD image for the music (a file dialog over `window`); none when cancelled.
  virtual std::optional<std::string> choose_cd_image(QWidget* window);
};

class PreviewShell : public QObject, private ShellEdition, private ResearchSessionPort {
  Q_OBJECT

 public:
  inline static const char* const kEngineFailure = "Não foi possível iniciar o Python incluído: ";
  inline static const char* const kChooserFailure = "Não foi possível abrir a campanha: ";
  inline static const char* const kCdImagePrompt = "Selecione OSTVAR_BR_.BIN do CD brasileiro original";

  // `place` is the application's (its edition is set to the preview's);
  // `session_root` is the preview resource root the pages come from.
  PreviewShell(ShellPlace place, std::string session_root, settings::SettingsStore* store, QObject* parent = nullptr);
  ~PreviewShell() override;

  // The launch, in order: options, menus, the research window (shown
  // unless a game starts at once), the research session's start (its
  // failure ends the launch with the alert), the page, the game (for the
  // player's start, the first-use window in its place while the data folder
  // holds no complete import) and the scheduled modes.
  void launch();

  // The menus' actions.
  void show_game();
  void show_inspector();
  void show_original_menu();
  void show_campaign_chooser();
  void select_cd_music();
  void audition_cd_music(int track);
  void stop_cd_music();
  void mute_cd_music();

  // Who starts the interpreter, schedules the modes, refuses a routine no
  // mode starts and picks the CD image (none: the desktop's own). It outlives the shell.
  void set_desktop(PreviewDesktop* desktop) { desktop_ = desktop != nullptr ? desktop : &own_desktop_; }

  ApplicationShell& shell() { return *shell_; }
  ResearchWindow* research() const { return research_.get(); }
  // The research session, once the launch made it.
  ResearchSession* session() const { return session_.get(); }
  ResearchGameWindow* game_window() const { return game_window_.get(); }
  CampaignChooser* chooser() const { return chooser_.get(); }
  const settings::preview::PreviewLaunch& options() const { return launch_; }
  const std::vector<QMenu*>& menus() const { return menus_; }
  const std::optional<std::string>& cd_music_image() const { return cd_image_; }
  // The audition items, the stop and the mute item of "Música do CD".
  QAction* mute_item() const { return mute_; }

  // Puts the preview menus on a window's bar.
  void install(QMenuBar* bar) const;

 private:
  // ShellEdition: the preview menus on every window, the game window's
  // updates and recorded input to the page, and its record and export
  // buttons answered by the page's recording once the page is loaded.
  void install_menus(QMenuBar& bar) override;
  void snapshot_updated(const session::LiveSnapshot& snapshot) override;
  void input_recorded(std::uint64_t frame, const nlohmann::json& event) override;
  bool recording_asked() override;
  bool export_asked() override;
  void build_menus();
  ResearchSession::Place session_place() const;
  void start_play();
  void schedule_modes();
  // Starts a scheduled mode by its routine's name, or refuses it.
  void start_mode(const std::string& routine, const std::vector<std::string>& values);
  bool begin(const std::string& mission);
  void validate_music_menu();

  std::unique_ptr<ApplicationShell> shell_;
  PreviewDesktop own_desktop_;
  PreviewDesktop* desktop_ = &own_desktop_;
  std::string root_;
  settings::preview::PreviewLaunch launch_;
  // ResearchSessionPort: the failure report (the self-check's failed finish
  // while it runs, else the shell's alert) and the shell's quit.
  void fail(const std::string& message) override;
  void quit() override;

  double launched_ = 0;  // uptime at creation
  // The clock the modes are scheduled on after the launch: the game's
  // clock over the current game window, on Qt's timers while the shell lasts.
  std::unique_ptr<ostvar::self_checks::Scheduler> wall_;
  std::unique_ptr<ostvar::self_checks::Scheduler> launch_clock_;
  std::unique_ptr<ResearchWindow> research_;
  std::unique_ptr<ResearchGameWindow> game_window_;
  std::unique_ptr<ResearchSession> session_;  // goes before the window it serves
  std::unique_ptr<CampaignChooser> chooser_;
  std::vector<QMenu*> menus_;
  std::vector<QMenu*> own_menus_;  // the menus made here ("Editar" is the player menus')
  std::vector<QAction*> music_items_;
  QAction* select_cd_ = nullptr;
  QAction* mute_ = nullptr;
  std::optional<std::string> cd_image_;
  bool page_loaded_ = false;
};

}  // namespace ostvar::windows
