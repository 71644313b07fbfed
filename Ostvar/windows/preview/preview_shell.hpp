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

class QAction;
class QMenu;
class QMenuBar;

namespace ostvar::windows {

class CampaignChooser;
class ResearchGameWindow;
class ResearchWindow;

class PreviewShell : public QObject {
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
  // failure ends the launch with the alert), the page, the game and the
  // scheduled modes.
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

  // Starts the research session's interpreter; its error, or none when it
  // started (the default: the session's own start).
  std::function<std::optional<std::string>()> launch_engine;
  // Runs `work` on the main thread `delay_ms` later (the default: a
  // single-shot timer); the tests record instead.
  std::function<void(std::uint32_t delay_ms, std::function<void()> work)> schedule;
  // A mode or a page routine that is not part of this build: says so (the
  // default: on stderr).
  std::function<void(const std::string& routine)> refuse;
  // Picks the CD image for the music (the default: a file dialog over the
  // game window); none when cancelled.
  std::function<std::optional<std::string>()> choose_cd_image;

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
  void build_menus();
  ResearchSession::Place session_place() const;
  void start_play();
  void schedule_modes();
  // Starts a scheduled mode by its routine's name, or refuses it.
  void start_mode(const std::string& routine, const std::vector<std::string>& values);
  bool begin(const std::string& mission);
  void validate_music_menu();

  std::unique_ptr<ApplicationShell> shell_;
  std::string root_;
  settings::preview::PreviewLaunch launch_;
  // The failure report: the self-check's failed finish while it runs, else the shell's alert.
  void fail(const std::string& message);

  double launched_ = 0;  // uptime at creation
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
