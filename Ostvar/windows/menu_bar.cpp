/*
 * Builds the application's menus and turns each choice into a call on the game window, the
 * settings store or the port. Most items are registered with an action kind and an integer tag;
 * triggering one goes to a single dispatcher, which acts and then refreshes the registered items
 * from a fresh snapshot of the window, the save menus and the store. The same refresh runs
 * whenever a menu is about to open. The game window may be absent, so it is asked for anew each
 * time: some choices then go to the store instead, others do nothing.
 */
#include "Ostvar/windows/menu_bar.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/window_layout.hpp"

namespace ostvar::windows {

namespace {

using settings::MenuAction;

// The edit items act on the widget that has the keyboard (the stop report's text).
void edit_focus(const char* slot) {
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr) {
    // The slot is looked up by name at run time: a focused widget that has no such slot is left
    // alone, and the failed call is ignored.
    QMetaObject::invokeMethod(focus, slot, Qt::DirectConnection);
  }
}

}  // namespace

// The menus are built in the order they take on the bar: Ostvar, Editar, Jogo, Áudio, Janela. The
// actions added here directly, without add(), are not in items_, so validate() leaves them as they
// are.
MenuBar::MenuBar(MenuPort& port, Place place, QObject* parent) : QObject(parent), port_(port), place_(place) {
  // The application menu.
  QMenu* app = add_menu(QStringLiteral("Ostvar"));
  QAction* about = app->addAction(QStringLiteral("Sobre o Ostvar"));
  connect(about, &QAction::triggered, this, [this] { port_.show_about(); });
  app->addSeparator();
  // No desktop hides a whole application: its windows are minimised.
  QAction* hide = app->addAction(QStringLiteral("Minimizar o Ostvar"));
  hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  connect(hide, &QAction::triggered, this, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      // Open menus count as top-level widgets in Qt too, and must not be minimised as windows.
      if (window->isVisible() && window->isWindow() && qobject_cast<QMenu*>(window) == nullptr) {
        window->showMinimized();
      }
    }
  });
  QAction* quit = app->addAction(QStringLiteral("Encerrar o Ostvar"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, [this] { port_.quit(); });

  QMenu* edit = add_menu(QStringLiteral("Editar"));
  const struct {
    const char* title;
    QKeyCombination key;
    const char* slot;
  } edits[] = {{"Copiar", Qt::CTRL | Qt::Key_C, "copy"},
               {"Colar", Qt::CTRL | Qt::Key_V, "paste"},
               {"Selecionar tudo", Qt::CTRL | Qt::Key_A, "selectAll"}};
  for (const auto& e : edits) {
    QAction* a = edit->addAction(QString::fromUtf8(e.title));
    a->setShortcut(QKeySequence(e.key));
    // Copied out of the local table, which is gone by the time the action is triggered; the string
    // literal it points to stays.
    const char* slot = e.slot;
    connect(a, &QAction::triggered, this, [slot] { edit_focus(slot); });
  }

  build_game_menu();
  build_audio_menu();
  build_window_menu();
  // menus_ holds the top-level menus alone and is complete only now; the submenus connect their
  // own aboutToShow where they are built.
  for (QMenu* menu : menus_) connect(menu, &QMenu::aboutToShow, this, &MenuBar::validate);
  // A shortcut works without its menu ever having been opened, so the items need their right
  // enabled state from the start.
  validate();
}

// The menus are created without a parent and a menu bar does not take ownership of them, so they
// are deleted here. Their submenus and the actions made through them go with them.
MenuBar::~MenuBar() {
  for (QMenu* menu : menus_) delete menu;
}

QMenu* MenuBar::add_menu(const QString& title) {
  auto* menu = new QMenu(title);
  menus_.push_back(menu);
  return menu;
}

// Registers the item for validate() and binds it to perform(). The tag tells apart items that
// share an action kind: the raw value of a speed or difficulty, or a volume in percent. The action
// is returned so that the caller can give it a shortcut.
QAction* MenuBar::add(QMenu* menu, const QString& title, MenuAction what, std::int64_t tag, bool checkable) {
  QAction* action = menu->addAction(title);
  action->setCheckable(checkable);
  items_.push_back({action, what, tag});
  connect(action, &QAction::triggered, this, [this, what, tag] { perform(what, tag); });
  return action;
}

void MenuBar::build_game_menu() {
  QMenu* game = add_menu(QStringLiteral("Jogo"));
  add(game, QString::fromUtf8(settings::kPauseTitle), MenuAction::toggle_pause)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  QMenu* speed = game->addMenu(QStringLiteral("Velocidade"));
  connect(speed, &QMenu::aboutToShow, this, &MenuBar::validate);
  for (const settings::GameSpeed s : settings::kAllGameSpeeds) {
    add(speed, qt_text(settings::menu_title(s)), MenuAction::select_speed, static_cast<std::int64_t>(s), true);
  }
  speed->addSeparator();
  add(speed, QString::fromUtf8("Mais rápido"), MenuAction::faster_speed)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  add(speed, QStringLiteral("Mais devagar"), MenuAction::slower_speed)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  QMenu* difficulty = game->addMenu(QStringLiteral("Dificuldade"));
  connect(difficulty, &QMenu::aboutToShow, this, &MenuBar::validate);
  for (const settings::Difficulty d : settings::kAllDifficulties) {
    add(difficulty, qt_text(std::string(settings::title(d))), MenuAction::select_difficulty,
        static_cast<std::int64_t>(d), true);
  }
  difficulty->addSeparator();
  // A note to the player rather than a command. It stays disabled because it is not in items_,
  // where validate() could enable it.
  difficulty->addAction(QStringLiteral("Vale a partir do próximo início de fase"))->setEnabled(false);
  game->addSeparator();
  if (place_.saves != nullptr) {
    place_.saves->add_save_items(game);
    place_.saves->add_autosave_menu(game);
  }
  game->addSeparator();
  add(game, QString::fromUtf8("Opções…"), MenuAction::show_options)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  add(game, QString::fromUtf8("Configurar teclas…"), MenuAction::show_hotkeys)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  add(game, QStringLiteral("Atalhos modernos"), MenuAction::toggle_modern_hotkeys, 0, true);
  add(game, QStringLiteral("Caminhos melhores"), MenuAction::toggle_modern_paths, 0, true);
  add(game, QString::fromUtf8(kReimportItem), MenuAction::reimport_cd);
  if (place_.saves != nullptr) place_.saves->refresh();
}

void MenuBar::build_audio_menu() {
  QMenu* audio = add_menu(QString::fromUtf8("Áudio"));
  const struct {
    const char* mute;
    MenuAction mute_action;
    const char* volume;
    MenuAction volume_action;
  } groups[] = {
      {"Silenciar efeitos", MenuAction::toggle_effects_mute, "Volume dos efeitos", MenuAction::select_effects_volume},
      {"Silenciar música", MenuAction::toggle_music_mute, "Volume da música", MenuAction::select_music_volume}};
  bool first = true;
  for (const auto& g : groups) {
    if (!first) audio->addSeparator();
    first = false;
    add(audio, QString::fromUtf8(g.mute), g.mute_action, 0, true);
    QMenu* levels = audio->addMenu(QString::fromUtf8(g.volume));
    connect(levels, &QMenu::aboutToShow, this, &MenuBar::validate);
    for (const double level : settings::kVolumeLevels) {
      // The tag is the level in whole percent. Rounding matters because a product can fall just
      // under the whole number: 0.29 * 100 gives 28.999… in a double, which truncation would turn
      // into 28 instead of 29.
      add(levels, qt_text(settings::volume_title(level)), g.volume_action, std::llround(level * 100), true);
    }
  }
}

void MenuBar::build_window_menu() {
  QMenu* window = add_menu(QStringLiteral("Janela"));
  QAction* minimize = window->addAction(QStringLiteral("Minimizar"));
  minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  connect(minimize, &QAction::triggered, this, [] {
    // Acts on whichever of the application's windows is active, not on the game window in
    // particular; with none active nothing happens.
    if (QWidget* active = QApplication::activeWindow(); active != nullptr) active->showMinimized();
  });
  QAction* close = window->addAction(QStringLiteral("Fechar"));
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  connect(close, &QAction::triggered, this, [] {
    if (QWidget* active = QApplication::activeWindow(); active != nullptr) active->close();
  });
  add(window, QStringLiteral("Tela cheia"), MenuAction::toggle_full_screen)->setShortcut(QKeySequence(Qt::Key_F11));
  add(window, QStringLiteral("Escala proporcional"), MenuAction::fit_game, 0, true);
  add(window, QStringLiteral("Escala inteira"), MenuAction::integer_game, 0, true);
  add(window, QStringLiteral("Suavizar imagem"), MenuAction::toggle_smooth_filter, 0, true);
}

void MenuBar::install(QMenuBar* bar) const {
  for (QMenu* menu : menus_) bar->addMenu(menu);
}

// The running window's levels come first, then the stored ones. A diagnostic run without a window
// gets the defaults, so the player's own settings do not reach it.
settings::AudioSettings MenuBar::current_audio() const {
  if (LiveWindow* w = port_.game_window(); w != nullptr) return w->audio_settings();
  if (place_.diagnostic || place_.store == nullptr) return {};
  return settings::load_audio_settings(*place_.store);
}

// Takes one snapshot for validate() to judge the items by. The window part stays empty without a
// game window, and the save part keeps its defaults without save menus.
settings::MenuState MenuBar::state() const {
  settings::MenuState s;
  if (LiveWindow* w = port_.game_window(); w != nullptr) {
    settings::GameWindowState g;
    g.validation = w->validation();
    g.visible = w->isVisible();
    g.running = w->running();
    g.at_main_menu = w->at_main_menu();
    g.recording = w->recording();
    g.speed = w->speed();
    g.game_fps = w->game_fps();
    g.difficulty = w->difficulty();
    g.scale_mode = w->scale_mode();
    g.smooth_filter = w->smooth_filter();
    g.audio = w->audio_settings();
    s.window = g;
  }
  if (place_.saves != nullptr) {
    s.manager_open = place_.saves->manager_open();
    s.manager_available = place_.saves->manager_available();
    s.operation_in_progress = place_.saves->operation_in_progress();
  }
  if (place_.store != nullptr) {
    s.modern_hotkeys = settings::modern_hotkeys_enabled(*place_.store);
    s.modern_paths = settings::modern_paths_enabled(*place_.store);
    // Unlike the two switches above, the autosave interval is not read in a diagnostic run.
    if (!place_.diagnostic) s.stored_autosave = settings::load_autosave_interval(*place_.store);
  }
  // With a game window open these are that window's levels, not a fresh reading of the store.
  s.stored_audio = current_audio();
  return s;
}

void MenuBar::validate() {
  const settings::MenuState s = state();
  for (const Item& item : items_) {
    const settings::ItemState v = settings::validate_item(item.what, item.tag, s);
    item.action->setEnabled(v.enabled);
    // setChecked() does not emit triggered, so refreshing a check mark cannot start perform()
    // again.
    if (item.action->isCheckable()) item.action->setChecked(v.checked);
    if (v.title) item.action->setText(QString::fromUtf8(*v.title));
  }
  // The save items are the save menus' own.
  if (place_.saves != nullptr) place_.saves->validate();
}

// Carries out one registered item. Both the window and the store may be null, and each case checks
// for what it uses.
void MenuBar::perform(MenuAction what, std::int64_t tag) {
  LiveWindow* w = port_.game_window();
  settings::SettingsStore* store = place_.store;
  switch (what) {
    case MenuAction::toggle_pause:
      if (w != nullptr) w->toggle();
      break;
    case MenuAction::select_speed:
    case MenuAction::faster_speed:
    case MenuAction::slower_speed:
      if (w == nullptr) break;
      // One path for a chosen speed and for a step up or down, worked out from the window's
      // present speed; an empty result leaves the speed alone.
      if (const auto speed = settings::speed_after(what, tag, w->speed())) w->set_speed(*speed);
      break;
    case MenuAction::select_difficulty:
      if (w == nullptr) break;
      if (const auto difficulty = settings::difficulty_from_raw(tag)) w->set_difficulty(*difficulty);
      break;
    case MenuAction::show_options:
      if (w != nullptr) {
        w->open_options();
      } else {
        QApplication::beep();
      }
      break;
    case MenuAction::show_hotkeys:
      if (w != nullptr) w->show_key_bindings();
      break;
    case MenuAction::toggle_modern_hotkeys: {
      // The new value is the reverse of the stored one, not the action's check mark, which Qt has
      // already flipped by now.
      const bool on = store == nullptr || !settings::modern_hotkeys_enabled(*store);
      if (w != nullptr) {
        w->set_modern_hotkeys(on);
      } else if (store != nullptr) {
        settings::store_modern_hotkeys(*store, on);
      }
      break;
    }
    case MenuAction::toggle_modern_paths: {
      const bool on = store == nullptr || !settings::modern_paths_enabled(*store);
      if (w != nullptr) {
        w->set_modern_paths(on);
      } else if (store != nullptr) {
        settings::store_modern_paths(*store, on);
      }
      break;
    }
    case MenuAction::reimport_cd:
      if (!port_.confirm_reimport()) break;
      if (w != nullptr) {
        // Done before the import window opens: held keys are released and the game is told to
        // pause, so it does not play on behind the import.
        w->release_keys();
        w->perform(session::Command::pause);
      }
      port_.show_import();
      break;
    case MenuAction::toggle_effects_mute:
    case MenuAction::toggle_music_mute:
    case MenuAction::select_effects_volume:
    case MenuAction::select_music_volume: {
      // Starts from the levels in force, so that changing one group builds on the present state of
      // the other.
      const auto audio = settings::audio_after(what, tag, current_audio());
      if (!audio) break;
      if (w != nullptr) {
        // The window stores the levels itself outside a diagnostic run, so the store is written
        // here only when there is no window.
        w->set_audio(*audio);
      } else if (store != nullptr && !place_.diagnostic) {
        settings::store_audio_settings(*store, *audio);
      }
      break;
    }
    case MenuAction::toggle_full_screen:
      if (w != nullptr) w->toggle_full_screen();
      break;
    case MenuAction::fit_game:
      if (w != nullptr) w->set_scale_mode(ov_media::viewport::Mode::continuous_fit);
      break;
    case MenuAction::integer_game:
      if (w != nullptr) w->set_scale_mode(ov_media::viewport::Mode::integer_fit);
      break;
    case MenuAction::toggle_smooth_filter:
      if (w != nullptr) w->set_smooth_filter(!w->smooth_filter());
      break;
    default:
      break;
  }
  // Qt flips a checkable item's mark before triggered arrives, even if the choice then changed
  // nothing. This sets the marks again from the actual state.
  validate();
}

QAction* MenuBar::item(MenuAction action, std::int64_t tag) const {
  for (const Item& i : items_) {
    if (i.what == action && i.tag == tag) return i.action;
  }
  return nullptr;
}

// Triggers an item of the Jogo menu as a click would: pause without a speed tag, otherwise the
// matching speed, so a tag of 2 finds the select_speed item tagged 2. Returns false when the item
// is not found, is disabled, or does not carry the expected title. True means that it was
// triggered, not that the game changed.
bool MenuBar::perform_game_menu(const std::optional<std::string>& title, std::optional<int> speed_tag) {
  QMenu* game = nullptr;
  for (QMenu* menu : menus_) {
    // Found by its visible title, which must stay the same as in build_game_menu(); the same holds
    // for Velocidade below.
    if (menu->title() == QStringLiteral("Jogo")) game = menu;
  }
  if (game == nullptr) return false;
  QAction* chosen = nullptr;
  if (!speed_tag) {
    chosen = item(MenuAction::toggle_pause);
  } else {
    for (QAction* a : game->actions()) {
      if (a->menu() == nullptr || a->text() != QStringLiteral("Velocidade")) continue;
      for (const Item& i : items_) {
        // The registered item must also really sit in this submenu, so the check covers the menu
        // as the player sees it.
        if (i.what == MenuAction::select_speed && i.tag == *speed_tag && a->menu()->actions().contains(i.action)) {
          chosen = i.action;
          break;
        }
      }
      break;
    }
  }
  if (chosen == nullptr) return false;
  // Brings the enabled state and the text up to date before both are tested, since they may date
  // from an earlier refresh.
  validate();
  if (!chosen->isEnabled()) return false;
  if (title && chosen->text().toStdString() != *title) return false;
  chosen->trigger();
  return true;
}

// Lists the titles depth first: a submenu's title is followed by those of its own entries, and a
// separator gives an empty string. An entry without a submenu passes null to the inner call, which
// ends the recursion.
std::vector<std::string> MenuBar::menu_titles(const QMenu* menu) {
  std::vector<std::string> titles;
  if (menu == nullptr) return titles;
  for (const QAction* a : menu->actions()) {
    titles.push_back(a->isSeparator() ? std::string() : a->text().toStdString());
    for (std::string& inner : menu_titles(a->menu())) titles.push_back(std::move(inner));
  }
  return titles;
}

}  // namespace ostvar::windows
