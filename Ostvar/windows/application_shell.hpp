// The application as the player starts it: interrupted imports cleared
// away, the first-use import window when the data folder holds no complete
// import, else the game at the legacy main menu; the menus over every game
// window; a new game window for each game started (the old one paused,
// silenced and hidden); the application's one error alert; and, at quit,
// the pending saved games written and the CD music closed.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/import/first_use.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/edition.hpp"
#include "Ostvar/windows/live_window_observer.hpp"
#include "Ostvar/windows/shell_ports.hpp"
#include "common/expected.hpp"

class QMenuBar;

namespace ostvar::windows {

class ImportWindow;
class LiveWindow;
struct LiveWindowOptions;
class MenuBar;
class MenuPort;
class SaveMenus;

struct ShellPlace {
  std::vector<std::string> arguments;    // the command line, the program first
  ostvar::import::ImportPlace import;    // the import manifest's folder and the data folder
  std::string version;                   // the application's version
  std::string source_commit;             // the commit the program was built from
  bool player_edition = kPlayerEdition;  // false: the preview edition's game windows and About panel
  // The command line as the program's reader took it; none: `arguments`
  // read by the same reader (as ostvar-preview's when the edition is the
  // preview's or the first word names it, else as ostvar's).
  std::optional<ostvar::self_checks::CommandLine> line = std::nullopt;
};

class ApplicationShell : public QObject, private LiveWindowObserver {
  Q_OBJECT

 public:
  inline static const char* const kAlertTitle = "Ostvar-ptbr";
  inline static const char* const kStartFailure = "Não foi possível iniciar a fase: ";

  // `store` keeps the player's settings (none: nothing is stored).
  ApplicationShell(ShellPlace place, settings::SettingsStore* store, QObject* parent = nullptr);
  ~ApplicationShell() override;

  // The start-up: interrupted imports removed, then the game or the import window.
  void start();
  // The game at the legacy main menu, or the import window when the data are not ready.
  void begin_player();
  // The first-use import window (one for the life of the shell).
  void show_import();
  // A new game window for the selection replaces the current one; false
  // (after the alert) when it could not be made, the current one untouched.
  bool begin_game(const session::CampaignSelection& selection);
  // A new game window for the selection (in validation mode when asked)
  // made the current one as begin_game does, but sent no command: the
  // benchmark and the horizon run reset, step and play it themselves. Why
  // it could not be made, without an alert.
  ov_common::Expected<LiveWindow*, std::string> open_game(const session::CampaignSelection& selection, bool validation);
  // The application's error alert.
  void fail(const std::string& message);
  // Before the application ends: pending saved games written, CD music closed.
  void will_terminate();

  // The About panel; its texts.
  void show_about();
  struct AboutTexts {
    std::string name;
    std::string version;
    std::string commit;
    std::string credits;
  };
  AboutTexts about_texts() const;

  // Where the game windows keep saved games and shortcuts: the data folder's
  // "Partidas", the folder "--save-directory" names, or a self-check run's own.
  std::string save_folder() const;

  const ShellPlace& place() const { return place_; }
  // The command line the shell was started with, as its reader took it.
  const ostvar::self_checks::CommandLine& line() const { return line_; }
  LiveWindow* live() const { return live_; }
  ImportWindow* import_window() const { return import_.get(); }
  MenuBar& menus() { return *menus_; }
  SaveMenus& save_menus() { return *saves_; }
  int interrupted_imports_removed() const { return interrupted_removed_; }
  bool data_ready() const;
  settings::Difficulty initial_difficulty() const;

  // Who tells and asks the player, ends the application and sets up each
  // new game window (none: the player's desktop, modal). It outlives the shell.
  void set_desktop(DesktopPort* desktop);
  DesktopPort& desktop() const { return *desktop_; }
  // Ends the application through the desktop.
  void quit() { desktop_->quit(); }
  // The self-check mode that joins the start-up (none: no mode); it outlives the shell.
  void set_launch_mode(LaunchMode* mode) { mode_ = mode; }
  // The edition's menus and updates (none: the player menus and no updates
  // besides them); it outlives the shell or is unset before it goes.
  void set_edition(ShellEdition* edition) { edition_ = edition; }
  // The About panel once it was opened.
  QDialog* about_panel() const { return about_; }

 private:
  std::unique_ptr<LiveWindow> make_live(const session::CampaignSelection& selection, bool validation);
  void retire(LiveWindow* old);
  void install_menus(QMenuBar& bar);
  // LiveWindowObserver: what the current game window tells.
  void snapshot_updated(const session::LiveSnapshot& snapshot) override;
  void input_recorded(std::uint64_t frame, const nlohmann::json& event) override;
  bool recording_asked() override;
  bool export_asked() override;
  void saves_changed() override;
  void closed_by_player() override;
  bool quit_requested() override;

  ShellPlace place_;
  settings::SettingsStore* store_;
  std::unique_ptr<DesktopPort> player_desktop_;
  DesktopPort* desktop_;
  LaunchMode* mode_ = nullptr;
  ShellEdition* edition_ = nullptr;
  ostvar::self_checks::CommandLine line_;
  saves::CommandLineSaves line_saves_;
  bool diagnostic_;
  std::unique_ptr<MenuPort> menu_port_;
  std::unique_ptr<SaveMenus> saves_;
  std::unique_ptr<MenuBar> menus_;
  LiveWindow* live_ = nullptr;
  std::vector<QPointer<LiveWindow>> retired_;
  std::unique_ptr<ImportWindow> import_;
  QPointer<QDialog> about_;
  int interrupted_removed_ = 0;
};

}  // namespace ostvar::windows
