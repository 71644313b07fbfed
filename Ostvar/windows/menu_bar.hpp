// The application's menus, built once and put on the menu bar of every game
// window: the application menu (About, minimise, quit), "Editar", "Jogo"
// (pause, speed, difficulty, the save items, options, shortcuts, the modern
// switches, importing the CD again), "Áudio" and "Janela". Each action goes
// to the game window that is current, or without one to the stored
// settings; the items' enabling, ticks and the pause item's title follow
// the menus' rules each time a menu opens and each time the game reports
// its status, so the shortcuts are enabled as the items are.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/settings/menu_rules.hpp"
#include "Ostvar/settings/settings_store.hpp"

class QAction;
class QMenu;
class QMenuBar;

namespace ostvar::windows {

class LiveWindow;
class SaveMenus;

// What the menus ask of the application around them (the application shell).
class MenuPort {
 public:
  virtual ~MenuPort() = default;
  // The current game window (none: no game).
  virtual LiveWindow* game_window() = 0;
  virtual void show_about() = 0;
  // Asks whether the CD is imported again; true to import.
  virtual bool confirm_reimport() = 0;
  virtual void show_import() = 0;
  virtual void quit() = 0;
};

class MenuBar : public QObject {
  Q_OBJECT

 public:
  // What the menus hold besides the port.
  struct Place {
    settings::SettingsStore* store = nullptr;  // the stored settings (none: nothing is stored)
    bool diagnostic = false;                   // a self-check run: full sound, nothing stored
    SaveMenus* saves = nullptr;                // adds and validates the save items
  };

  inline static const char* const kReimportItem = "Importar o CD novamente…";
  inline static const char* const kReimportQuestion = "Importar o CD novamente?";
  inline static const char* const kReimportDetail =
      "Os dados do CD serão conferidos e copiados de novo. As partidas salvas não são alteradas.";

  // `port` outlives the menus.
  MenuBar(MenuPort& port, Place place, QObject* parent = nullptr);
  ~MenuBar() override;

  // Puts the menus on a window's menu bar (the same menus on every bar).
  void install(QMenuBar* bar) const;
  // The top-level menus in order: the application menu, "Editar", "Jogo", "Áudio", "Janela".
  const std::vector<QMenu*>& menus() const { return menus_; }

  // Enables, ticks and titles every item for the current game window.
  void validate();
  settings::MenuState state() const;

  // Runs an item's action as a click would (the item's tag where it has one).
  void perform(settings::MenuAction action, std::int64_t tag = 0);
  // The first item of "Jogo" with the pause action, or with `speed_tag` the
  // speed item of that tag in "Velocidade": validated, then performed when
  // it is enabled and (with `title`) titled so. Whether it was performed.
  bool perform_game_menu(const std::optional<std::string>& title, std::optional<int> speed_tag = std::nullopt);
  // Each item's title followed by its submenu's, depth first; separators
  // give an empty title; no menu, no titles.
  static std::vector<std::string> menu_titles(const QMenu* menu);
  // The item of an action (and tag); none when the menus have no such item.
  QAction* item(settings::MenuAction action, std::int64_t tag = 0) const;

 private:
  struct Item {
    QAction* action;
    settings::MenuAction what;
    std::int64_t tag;
  };
  QMenu* add_menu(const QString& title);
  QAction* add(QMenu* menu, const QString& title, settings::MenuAction what, std::int64_t tag = 0,
               bool checkable = false);
  void build_game_menu();
  void build_audio_menu();
  void build_window_menu();
  settings::AudioSettings current_audio() const;

  MenuPort& port_;
  Place place_;
  std::vector<QMenu*> menus_;
  std::vector<Item> items_;
};

}  // namespace ostvar::windows
