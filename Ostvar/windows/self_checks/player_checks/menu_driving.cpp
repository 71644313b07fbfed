/*
 * Searches the menu bar by exact item title and triggers what it finds, so checks can use menus
 * without a mouse.
 */
#include "Ostvar/windows/self_checks/player_checks/menu_driving.hpp"

#include <QAction>
#include <QMenu>

#include <algorithm>

#include "Ostvar/windows/menu_bar.hpp"

namespace ostvar::windows::player_checks {

namespace {

// Depth-first search, with an item compared before its own submenu. An item without a submenu
// passes null to the recursion, which ends it there.
QAction* find_in(const QMenu* menu, const QString& title) {
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == title) return action;
    if (QAction* found = find_in(action->menu(), title)) return found;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> all_menu_titles(const MenuBar& menus) {
  std::vector<std::string> titles;
  for (const QMenu* menu : menus.menus()) {
    titles.push_back(menu->title().toStdString());
    for (std::string& title : MenuBar::menu_titles(menu)) titles.push_back(std::move(title));
  }
  return titles;
}

QAction* find_item(const MenuBar& menus, const QString& title) {
  for (const QMenu* menu : menus.menus()) {
    if (QAction* found = find_in(menu, title)) return found;
  }
  return nullptr;
}

QAction* choose(MenuBar& menus, const QString& title) {
  // Validated first so that isEnabled() below is read from up-to-date items.
  menus.validate();
  QAction* item = find_item(menus, title);
  if (item == nullptr || !item->isEnabled()) return nullptr;
  item->trigger();
  // Validated again because callers read isChecked() from the returned item straight away.
  menus.validate();
  return item;
}

bool has_title(const std::vector<std::string>& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

}  // namespace ostvar::windows::player_checks
