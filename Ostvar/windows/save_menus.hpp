// The save and load commands of the "Jogo" menu: quick save and quick load,
// the "Salvar partida…" and "Carregar partida" submenus with each position's
// label and date, the autosave loads, the named save with its naming dialog,
// the autosave interval, and the saved-games window ("Gerenciar partidas
// salvas…"). Every command goes to the current live game window, which
// saves and loads on its own queues; at most one save, load or saved-games
// window runs at a time.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QMenu;

namespace ostvar::windows {

class LiveWindow;

class SaveMenus : public QObject {
  Q_OBJECT

 public:
  // `window` gives the current live game window (none: no game).
  explicit SaveMenus(std::function<LiveWindow*()> window, QObject* parent = nullptr);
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
                 std::function<void(bool)> completion = {});
  void load_slot(const std::string& stem, std::function<void(bool)> completion = {});
  bool operation_in_progress() const { return in_progress_; }

  // The saved-games window.
  bool manager_available() const;
  bool manager_open() const;
  void manage_saves();

  // The actions, for the menu bar's tests.
  QAction* quick_save_action() const { return quick_save_; }
  QAction* quick_load_action() const { return quick_load_; }
  QMenu* saving_menu() const { return saving_; }
  QMenu* loading_menu() const { return loading_; }
  QAction* manage_action() const { return manage_; }

 private:
  std::function<LiveWindow*()> window_;
  bool in_progress_ = false;
  QAction* quick_save_ = nullptr;
  QAction* quick_load_ = nullptr;
  QMenu* saving_ = nullptr;
  QMenu* loading_ = nullptr;
  QAction* manage_ = nullptr;
};

}  // namespace ostvar::windows
