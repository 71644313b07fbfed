// The save and load commands of the "Jogo" menu: quick save and quick load,
// the "Salvar partida…" and "Carregar partida" submenus with each position's
// label and date, the autosave loads, the named save with its naming dialog,
// the autosave interval, and the saved-games window ("Gerenciar partidas
// salvas…"). Every command goes to the current live game window, which
// saves and loads on its own queues; at most one save, load or saved-games
// window runs at a time.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/saves/save_menu_rules.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/alert_sheet.hpp"
#include "Ostvar/windows/saved_games_window.hpp"

class QAction;
class QMenu;

namespace ostvar::windows {

class LiveWindow;
class MenuPort;

class SaveMenus : public QObject {
  Q_OBJECT

 public:
  // `port` gives the current live game window (none: no game); it outlives the menus.
  explicit SaveMenus(MenuPort& port, QObject* parent = nullptr);
  ~SaveMenus() override;

  // Appends "Salvar rápido" (Ctrl+S), "Carregar rápido" (Ctrl+L), "Salvar
  // partida…", "Carregar partida" and "Gerenciar partidas salvas…" to the
  // game menu.
  void add_save_items(QMenu* game_menu);
  // Appends "Salvamento automático" with its interval submenu.
  void add_autosave_menu(QMenu* menu);
  // Rebuilds both submenus (a game started, a save was written, ...).
  void refresh();
  // Enables and ticks the items this object added, for the current window.
  void validate();

  void quick_save();
  void quick_load();
  bool quick_save_enabled() const;
  bool quick_load_enabled() const;
  // Saves or loads a slot stem ("rapido", "posicao-3", ...); the completion
  // gets whether it worked, once any failure was shown.
  void save_slot(const std::string& stem, const std::string& label, int position,
                 const std::function<void(bool)>& completion = {});
  void load_slot(const std::string& stem, const std::function<void(bool)>& completion = {});
  // A save, load or saved-games window runs (an operation of a window that
  // has gone since never ends: it no longer counts).
  bool operation_in_progress() const { return in_progress_ && !busy_window_.isNull(); }

  // The saved-games window.
  bool manager_available() const;
  bool manager_open() const;
  void manage_saves();

  // Where the autosave interval is kept when it is chosen without a game
  // window; a diagnostic run never stores it.
  void set_settings(settings::SettingsStore* store, bool diagnostic);

  // The menu items' commands: the naming dialog of position n, the loads of
  // a position and of the two autosaves, and the autosave interval of a
  // number of minutes (anything but 0, 5, 10 and 15 is ignored).
  void named_save(int position);
  void named_load(int position);
  void load_stage_start();
  void load_autosave();
  void select_autosave(int minutes);

  // The failure alert over the game window (nothing without one).
  void report_error(const std::string& description);

  // What the enabling reads now.
  saves::MenuState menu_state() const;
  // The titles of a position and of the periodic autosave for the current window.
  std::string slot_title(int position) const;
  std::string autosave_title() const;
  // The labels of the save folder ("nomes.plist"; empty without a window or
  // on any failure).
  saves::SlotNames slot_names() const;

  // For the tests: the open naming dialog, the open saved-games window, the
  // failure alerts shown (their texts), the window commands sent.
  AlertSheet* naming_dialog() const { return naming_.data(); }
  SavedGamesWindow* manager() const { return manager_.data(); }
  const std::vector<std::string>& failures() const { return failures_; }
  const std::vector<session::Command>& sent_commands() const { return sent_; }

  // The actions, for the menu bar's tests.
  QAction* quick_save_action() const { return quick_save_; }
  QAction* quick_load_action() const { return quick_load_; }
  QMenu* saving_menu() const { return saving_; }
  QMenu* loading_menu() const { return loading_; }
  QAction* manage_action() const { return manage_; }
  QMenu* autosave_menu() const { return autosave_; }

 private:
  LiveWindow* window() const;
  bool exists(const std::string& stem) const;
  std::optional<std::string> modification(const std::string& stem, bool autosave_format) const;
  std::string save_directory() const;
  void rebuild(QMenu* menu, bool loading);
  void send(LiveWindow* window, session::Command command);
  void open_manager(LiveWindow* window, bool was_running);
  void begin(LiveWindow* window);

  MenuPort& port_;
  settings::SettingsStore* settings_ = nullptr;
  bool diagnostic_ = false;
  bool in_progress_ = false;
  QPointer<LiveWindow> busy_window_;
  QPointer<AlertSheet> naming_;
  QPointer<SavedGamesWindow> manager_;
  std::vector<std::string> failures_;
  std::vector<session::Command> sent_;
  QMenu* autosave_ = nullptr;
  QAction* quick_save_ = nullptr;
  QAction* quick_load_ = nullptr;
  QMenu* saving_ = nullptr;
  QMenu* loading_ = nullptr;
  QAction* manage_ = nullptr;
};

}  // namespace ostvar::windows
