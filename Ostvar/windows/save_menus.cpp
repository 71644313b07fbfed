/*
 * Builds the save, load and autosave items of the menus and carries out what they ask of the game
 * in the window. Quick, named, stage-start and periodic commands all end in save_slot() or
 * load_slot(), which allow one operation at a time through `in_progress_` and refresh the menus as
 * it begins and ends. Naming a save and managing the saved games also pause a running game and set
 * it going again afterwards. Titles and enabled states are worked out anew from the folder and the
 * window, so no copy of them has to be kept in step.
 */
#include "Ostvar/windows/save_menus.hpp"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include <filesystem>

#include "Ostvar/saves/autosaves.hpp"
#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/saves/save_library.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/alert_sheet.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/saved_games_window.hpp"
#include "Ostvar/windows/window_layout.hpp"

namespace ostvar::windows {

namespace {}  // namespace

SaveMenus::SaveMenus(MenuPort& port, QObject* parent) : QObject(parent), port_(port) {}

SaveMenus::~SaveMenus() = default;

// The diagnostic flag matters only to select_autosave(), which then leaves the stored interval
// alone.
void SaveMenus::set_settings(settings::SettingsStore* store, bool diagnostic) {
  settings_ = store;
  diagnostic_ = diagnostic;
}

LiveWindow* SaveMenus::window() const {
  LiveWindow* w = port_.game_window();
  // A window without its saved games cannot save or load.
  return w != nullptr && w->game().saves() != nullptr ? w : nullptr;
}

std::string SaveMenus::save_directory() const {
  LiveWindow* w = window();
  if (w == nullptr) return {};
  // The folder is derived from the path of the quick save, which need not exist; only its parent
  // is used. Without a usable window the result is empty, and slot_names() takes that as no names.
  return std::filesystem::path(w->game().saves()->path_of(saves::kQuickSaveStem)).parent_path().string();
}

bool SaveMenus::exists(const std::string& stem) const {
  LiveWindow* w = window();
  if (w == nullptr) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(w->game().saves()->path_of(stem), ec);
}

// Gives nothing when there is no window, no such file or no valid date, and the title functions
// receive that absence as it is. The autosave format is made from day, month, hour and minute; the
// other follows the player's locale.
std::optional<std::string> SaveMenus::modification(const std::string& stem, bool autosave_format) const {
  LiveWindow* w = window();
  if (w == nullptr) return std::nullopt;
  const QFileInfo info(qt_text(w->game().saves()->path_of(stem)));
  if (!info.isFile()) return std::nullopt;
  const QDateTime date = info.lastModified();
  if (!date.isValid()) return std::nullopt;
  if (autosave_format) {
    return saves::autosave_date(date.date().day(), date.date().month(), date.time().hour(), date.time().minute());
  }
  return QLocale().toString(date, QLocale::ShortFormat).toStdString();
}

saves::SlotNames SaveMenus::slot_names() const {
  const std::string folder = save_directory();
  if (folder.empty()) return {};
  return saves::SaveLibrary(folder).names();
}

// A snapshot taken at each call. Without a usable window its flags are all false except
// `in_progress`, which does not depend on the window.
saves::MenuState SaveMenus::menu_state() const {
  saves::MenuState state;
  LiveWindow* w = window();
  state.window = w != nullptr;
  state.validation = w != nullptr && w->validation();
  state.recording = w != nullptr && w->recording();
  state.in_progress = operation_in_progress();
  state.at_main_menu = w != nullptr && w->at_main_menu();
  return state;
}

std::string SaveMenus::slot_title(int position) const {
  const auto p = static_cast<saves::u32>(position);
  return saves::slot_title(slot_names(), p, modification(saves::position_stem(p), false));
}

std::string SaveMenus::autosave_title() const {
  return saves::autosave_title(modification(saves::kPeriodicStem, true));
}

// --- Menus ------------------------------------------------------------------------------------

void SaveMenus::add_save_items(QMenu* game_menu) {
  quick_save_ = game_menu->addAction(QStringLiteral("Salvar rápido"));
  quick_save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(quick_save_, &QAction::triggered, this, [this] { quick_save(); });
  quick_load_ = game_menu->addAction(QStringLiteral("Carregar rápido"));
  quick_load_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  connect(quick_load_, &QAction::triggered, this, [this] { quick_load(); });
  saving_ = game_menu->addMenu(QString::fromUtf8("Salvar partida…"));
  loading_ = game_menu->addMenu(QStringLiteral("Carregar partida"));
  // Saves change on disk while the menu is closed, so both submenus are rebuilt each time they are
  // about to show, to bring titles, dates and enabled states up to date.
  connect(saving_, &QMenu::aboutToShow, this, [this] { refresh(); });
  connect(loading_, &QMenu::aboutToShow, this, [this] { refresh(); });
  manage_ = game_menu->addAction(QString::fromUtf8("Gerenciar partidas salvas…"));
  connect(manage_, &QAction::triggered, this, [this] { manage_saves(); });
  connect(game_menu, &QMenu::aboutToShow, this, [this] { validate(); });
  // Fills the submenus at once, so they have their items even before they are first opened.
  refresh();
}

void SaveMenus::add_autosave_menu(QMenu* menu) {
  autosave_ = menu->addMenu(QString::fromUtf8("Salvamento automático"));
  for (const settings::AutosaveInterval interval : settings::kAllAutosaveIntervals) {
    QAction* item = autosave_->addAction(qt_text(settings::title(interval)));
    const int minutes = settings::minutes(interval);
    // The minutes are kept on the item because validate() compares them with the current interval
    // to place the check mark.
    item->setData(minutes);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, minutes] { select_autosave(minutes); });
  }
  autosave_->addSeparator();
  // A line of text for the player, not a choice: it is not checkable, so validate() passes over it
  // and it stays disabled.
  autosave_->addAction(QString::fromUtf8(saves::kAutosaveHint))->setEnabled(false);
  connect(autosave_, &QMenu::aboutToShow, this, [this] { validate(); });
  validate();
}

// Both submenus share the numbered positions. The loading one goes on with the stage start and the
// periodic autosave, which the player can load but not save to from here.
void SaveMenus::rebuild(QMenu* menu, bool loading) {
  // clear() deletes the items the menu owns, so a QAction pointer taken from either submenu must
  // not be kept across a refresh.
  menu->clear();
  const saves::MenuState state = menu_state();
  for (saves::u32 position = 1; position <= saves::kMenuPositions; ++position) {
    QAction* item = menu->addAction(qt_text(slot_title(static_cast<int>(position))));
    item->setData(static_cast<int>(position));
    const int n = static_cast<int>(position);
    if (loading) {
      // Loading needs a file at the position; saving below does not, as it may fill an empty one.
      item->setEnabled(state.load_enabled(exists(saves::position_stem(position))));
      connect(item, &QAction::triggered, this, [this, n] { named_load(n); });
    } else {
      item->setEnabled(state.save_enabled());
      connect(item, &QAction::triggered, this, [this, n] { named_save(n); });
    }
  }
  if (!loading) return;
  menu->addSeparator();
  QAction* start = menu->addAction(QString::fromUtf8(saves::kStageStartItem));
  start->setEnabled(state.load_enabled(exists(saves::kStageStartStem)));
  connect(start, &QAction::triggered, this, [this] { load_stage_start(); });
  QAction* periodic = menu->addAction(qt_text(autosave_title()));
  periodic->setEnabled(state.load_enabled(exists(saves::kPeriodicStem)));
  connect(periodic, &QAction::triggered, this, [this] { load_autosave(); });
}

// Either submenu may still be null, since this also runs from commands and callbacks that do not
// depend on the menus having been added.
void SaveMenus::refresh() {
  if (saving_ != nullptr) rebuild(saving_, false);
  if (loading_ != nullptr) rebuild(loading_, true);
  validate();
}

// Updates enabled states and check marks without rebuilding, so existing items stay valid.
void SaveMenus::validate() {
  if (quick_save_ != nullptr) quick_save_->setEnabled(quick_save_enabled());
  if (quick_load_ != nullptr) quick_load_->setEnabled(quick_load_enabled());
  if (manage_ != nullptr) manage_->setEnabled(manager_available());
  if (autosave_ != nullptr) {
    settings::AutosaveInterval current = settings::AutosaveInterval::off;
    LiveWindow* w = port_.game_window();
    // The open game's own interval comes first, then the stored setting. With neither, the mark
    // goes to the item for `off`.
    if (w != nullptr && w->game().saves() != nullptr) {
      current = w->game().saves()->autosaves().interval();
    } else if (settings_ != nullptr) {
      current = settings::load_autosave_interval(*settings_);
    }
    for (QAction* item : autosave_->actions()) {
      if (!item->isCheckable()) continue;
      item->setEnabled(true);
      item->setChecked(item->data().toInt() == settings::minutes(current));
    }
  }
}

// --- Commands ---------------------------------------------------------------------------------

bool SaveMenus::quick_save_enabled() const { return menu_state().save_enabled(); }
bool SaveMenus::quick_load_enabled() const { return menu_state().load_enabled(exists(saves::kQuickSaveStem)); }

// An empty label and position 0 mean that no name is added to the folder's list.
void SaveMenus::quick_save() { save_slot(saves::kQuickSaveStem, {}, 0); }
void SaveMenus::quick_load() { load_slot(saves::kQuickSaveStem); }
void SaveMenus::named_load(int position) {
  // Positions count from 1, so 0 and anything past the last named slot are dropped here, before a
  // stem is made of them.
  if (position < 1 || position > static_cast<int>(saves::kNamedSlots)) return;
  load_slot(saves::position_stem(static_cast<saves::u32>(position)));
}
void SaveMenus::load_stage_start() { load_slot(saves::kStageStartStem); }
void SaveMenus::load_autosave() { load_slot(saves::kPeriodicStem); }

// Answers its completion with false at once when there is no usable window or another operation is
// running; otherwise the completion follows the game's answer. It is not called if this object has
// gone by then.
void SaveMenus::save_slot(const std::string& stem, const std::string& label, int position,
                          const std::function<void(bool)>& completion) {
  LiveWindow* w = window();
  if (w == nullptr || operation_in_progress()) {
    if (completion) completion(false);
    return;
  }
  begin(w);
  // The label goes into the folder's list on the save queue, once the game
  // is written.
  std::optional<saves::PositionLabel> named;
  // Both parts are needed: position 2 with the label "Ponte" gives the pair {2, "Ponte"}, while a
  // quick save, with {} and 0, gives none.
  if (!label.empty() && position > 0) named = saves::PositionLabel{static_cast<saves::u32>(position), label};
  QPointer<SaveMenus> self(this);
  w->game().saves()->save_slot(
      stem,
      [self, completion](const std::optional<saves::SaveFailure>& failure) {
        if (self == nullptr) return;
        // The flag falls before the completion is called, so the completion may start the next
        // operation without being refused.
        self->in_progress_ = false;
        if (failure) self->report_error(failure->description);
        if (completion) completion(!failure);
        self->refresh();
      },
      named);
}

// The flag is raised before the refresh, because rebuilt items take their state from it. Whoever
// calls this must see that the flag falls again on every way out, or later saves and loads are
// refused.
void SaveMenus::begin(LiveWindow* window) {
  in_progress_ = true;
  busy_window_ = window;
  refresh();
}

// Refuses and reports like save_slot(), but refreshes the menus before the completion, so the
// completion finds them already showing the result.
void SaveMenus::load_slot(const std::string& stem, const std::function<void(bool)>& completion) {
  LiveWindow* w = window();
  if (w == nullptr || operation_in_progress()) {
    if (completion) completion(false);
    return;
  }
  begin(w);
  QPointer<SaveMenus> self(this);
  w->game().saves()->load_slot(stem, [self, completion](const std::optional<saves::SaveFailure>& failure) {
    if (self == nullptr) return;
    self->in_progress_ = false;
    self->refresh();
    if (failure) self->report_error(failure->description);
    if (completion) completion(!failure);
  });
}

// The dialog only asks for the name; the save itself starts from its answer. No operation is
// marked meanwhile, so `naming_` is what keeps a second dialog from opening.
void SaveMenus::named_save(int position) {
  LiveWindow* w = window();
  if (w == nullptr || operation_in_progress() || naming_ != nullptr) return;
  if (position < 1 || position > static_cast<int>(saves::kNamedSlots)) return;
  const auto n = static_cast<saves::u32>(position);
  // A key held down now would be let go while the dialog has the keyboard, and the game window
  // would not hear of it.
  w->release_keys();
  // The game waits while the player names the save, as it does behind the
  // saved-games window: the save is the frame at which the dialog opened.
  const bool was_running = w->running();
  if (was_running) send(w, session::Command::pause);
  const saves::SlotNames names = slot_names();
  auto* dialog = new AlertSheet(w, saves::naming_message(n), saves::naming_informative(exists(saves::position_stem(n))),
                                {"Salvar", "Cancelar"});
  QLineEdit* field = dialog->add_field(saves::naming_default(names, n, w->game().selection().mission));
  naming_ = dialog;
  w->set_hold_notice(LiveWindow::kNamingNotice);
  QPointer<SaveMenus> self(this);
  // The window and this object can each go while the dialog is open, so the answer checks them
  // separately: the notice is cleared even if the menus are gone.
  QPointer<LiveWindow> target(w);
  dialog->present([self, field, n, target, was_running](int response) {
    if (target != nullptr) target->set_hold_notice({});
    if (self == nullptr) return;
    self->naming_ = nullptr;
    // Responses count the buttons in the order given above, so 0 is "Salvar". Any other answer
    // saves nothing but still lets the game go on.
    if (response == 0) {
      const std::string label = saves::naming_label(field->text().toStdString(), n);
      self->save_slot(saves::position_stem(n), label, static_cast<int>(n));
    }
    // Then it goes on as it was: the live queue takes the save first, and
    // the pause went before both, so the play resumes a paused game.
    if (was_running && target != nullptr) self->send(target, session::Command::play);
  });
}

void SaveMenus::select_autosave(int minutes) {
  const auto interval = settings::autosave_interval_from_raw(minutes);
  // The round trip refuses a number that came back as an interval of another length, so only exact
  // values are accepted.
  if (!interval || settings::minutes(*interval) != minutes) return;
  LiveWindow* w = port_.game_window();
  // An open game takes the interval itself. Only with no window at all is it written to the
  // settings here, and not in a diagnostic run. A window without saved games changes nothing, and
  // validate() puts the check mark back where it was.
  if (w != nullptr && w->game().saves() != nullptr) {
    w->game().saves()->autosaves().set_interval(*interval);
  } else if (w == nullptr && settings_ != nullptr && !diagnostic_) {
    settings::store_autosave_interval(*settings_, *interval);
  }
  validate();
}

void SaveMenus::report_error(const std::string& description) {
  LiveWindow* w = port_.game_window();
  if (w == nullptr) return;
  // The description is also kept in a list, but only when there is a window to show the alert
  // over.
  failures_.push_back(description);
  auto* alert = new AlertSheet(w, saves::kOperationFailed, description, {"OK"}, AlertSheet::Style::warning);
  alert->present({});
}

// --- The saved-games window -------------------------------------------------------------------

bool SaveMenus::manager_available() const {
  LiveWindow* w = window();
  saves::ManagerState state;
  state.menus = menu_state();
  state.manager_open = manager_ != nullptr;
  if (w != nullptr) {
    state.window_visible = w->isVisible();
    // Any visible dialog belonging to the window counts as its sheet, the naming dialog and error
    // alerts included.
    for (const QDialog* dialog : w->findChildren<QDialog*>())
      if (dialog->isVisible()) state.window_has_sheet = true;
    state.front_end_screen = ov_common::screen_number(w->front_end_screen());
  }
  return saves::manager_available(state);
}

bool SaveMenus::manager_open() const { return manager_ != nullptr; }

// Records each command before passing it on, so `sent_` holds the pauses and plays sent from here
// in order.
void SaveMenus::send(LiveWindow* window, session::Command command) {
  sent_.push_back(command);
  window->perform(command);
}

// Works in two halves: the game is paused and its pending saves are waited for on the live queue,
// then open_manager() runs back on this object's thread. The wait therefore does not block the
// windows.
void SaveMenus::manage_saves() {
  LiveWindow* w = window();
  if (!manager_available()) {
    QApplication::beep();
    return;
  }
  w->release_keys();
  const bool was_running = w->running();
  if (was_running) send(w, session::Command::pause);
  // The operation stays marked until the manager closes, not just until it opens, so no save or
  // load from the menus can change the folder under it.
  begin(w);
  // Every save the player started reaches the disk before the folder is
  // listed: the live queue waits for the save queue, then answers here.
  QPointer<SaveMenus> self(this);
  QPointer<LiveWindow> target(w);
  saves::GameSaves* saves = w->game().saves();
  w->on_live_queue([self, target, saves, was_running] {
    saves->wait_for_saves();
    // Queued, because this runs on the live queue, while widgets may only be touched on their own
    // thread.
    QMetaObject::invokeMethod(
        self.data(),
        [self, target, was_running] {
          if (self == nullptr) return;
          // The game window may have closed or been replaced during the wait. The flag must fall
          // here as well, as no manager will open to lower it.
          if (target == nullptr || self->window() != target) {
            self->in_progress_ = false;
            self->refresh();
            return;
          }
          self->open_manager(target, was_running);
        },
        Qt::QueuedConnection);
  });
}

void SaveMenus::open_manager(LiveWindow* w, bool was_running) {
  auto* manager = new SavedGamesWindow(saves::SaveLibrary(save_directory()), w);
  // The manager deletes itself when closed, so `closed` below has to clear `manager_`.
  manager->setAttribute(Qt::WA_DeleteOnClose);
  manager_ = manager;
  QPointer<SaveMenus> self(this);
  // Changes made to the folder in the manager reach the menu titles at once, without waiting for
  // it to close.
  manager->changed = [self] {
    if (self != nullptr) self->refresh();
  };
  QPointer<LiveWindow> target(w);
  // Undoes what manage_saves() set up. The pointer and the flag are cleared before the refresh,
  // since the manager item and the others are enabled from them.
  manager->closed = [self, target, was_running] {
    if (self == nullptr) return;
    self->manager_ = nullptr;
    self->in_progress_ = false;
    self->refresh();
    if (target == nullptr) return;
    target->view().setFocus();
    // Play is sent only if the game ran before the manager opened and is not running now: one
    // paused beforehand stays paused, and one already going again gets no second command.
    if (was_running && !target->running()) self->send(target, session::Command::play);
  };
  manager->show_over();
}

}  // namespace ostvar::windows
