#include "Ostvar/windows/save_menus.hpp"

#include <QAction>
#include <QMenu>

#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows {

SaveMenus::SaveMenus(std::function<LiveWindow*()> window, QObject* parent)
    : QObject(parent), window_(std::move(window)) {}

SaveMenus::~SaveMenus() = default;

void SaveMenus::add_save_items(QMenu* game_menu) {
  quick_save_ = game_menu->addAction(QStringLiteral("Salvar rápido"));
  quick_load_ = game_menu->addAction(QStringLiteral("Carregar rápido"));
  saving_ = game_menu->addMenu(QString::fromUtf8("Salvar partida…"));
  loading_ = game_menu->addMenu(QStringLiteral("Carregar partida"));
  manage_ = game_menu->addAction(QString::fromUtf8("Gerenciar partidas salvas…"));
  validate();
}

void SaveMenus::add_autosave_menu(QMenu* menu) { menu->addMenu(QString::fromUtf8("Salvamento automático")); }

void SaveMenus::refresh() {}

void SaveMenus::validate() {
  for (QAction* action : {quick_save_, quick_load_, manage_}) {
    if (action != nullptr) action->setEnabled(false);
  }
}

void SaveMenus::quick_save() {}
void SaveMenus::quick_load() {}
bool SaveMenus::quick_save_enabled() const { return false; }
bool SaveMenus::quick_load_enabled() const { return false; }

void SaveMenus::save_slot(const std::string&, const std::string&, int, std::function<void(bool)> completion) {
  if (completion) completion(false);
}

void SaveMenus::load_slot(const std::string&, std::function<void(bool)> completion) {
  if (completion) completion(false);
}

bool SaveMenus::manager_available() const { return false; }
bool SaveMenus::manager_open() const { return false; }
void SaveMenus::manage_saves() {}

}  // namespace ostvar::windows
