// The player edition's menus as a self-check drives them: every item title
// of the menu bar, depth first, and choosing an item by its title as a click
// would (the menus validated before and after).
#pragma once

#include <QString>

#include <string>
#include <vector>

class QAction;

namespace ostvar::windows {
class MenuBar;
}

namespace ostvar::windows::player_checks {

// Each top menu's title followed by its items' titles, their submenus' depth first.
std::vector<std::string> all_menu_titles(const MenuBar& menus);
// The first item titled so, an item before its submenu; none when missing.
QAction* find_item(const MenuBar& menus, const QString& title);
// Performs the item titled so when it exists and is enabled; the item, or none.
QAction* choose(MenuBar& menus, const QString& title);
bool has_title(const std::vector<std::string>& titles, const std::string& title);

}  // namespace ostvar::windows::player_checks
