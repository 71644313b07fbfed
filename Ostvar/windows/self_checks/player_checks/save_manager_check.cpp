/*
 * Drives the saved-games window through one scripted session and records a named result for each
 * expectation. `start` makes the run and then control passes from step to step through callbacks:
 * each step waits for a condition, acts, checks, and calls the next, from the main menu through
 * saving, listing, renaming and deleting to closing and loading. The order matters, because the
 * later steps expect exactly the slots that the earlier ones left. Steps read the window again
 * through the shell on entry, and the paths moved to the Trash gather in one list, which the run's
 * final hook clears from there.
 */
#include "Ostvar/windows/self_checks/player_checks/save_manager_check.hpp"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Ostvar/saves/desktop_trash.hpp"
#include "Ostvar/saves/save_library.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/alert_sheet.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/self_checks/player_checks/legacy_menu_walk.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"

namespace ostvar::windows::player_checks {

namespace {

namespace fs = std::filesystem;
namespace sc = ostvar::self_checks;
using self_checks::Json;
using self_checks::LiveSnapshot;
using self_checks::Reply;

// The titles from here to kOptions are the keys that `watched` turns into actions. kManage is also
// searched for among the texts of the game menu, so it has to equal that item's text to the last
// character, the single ellipsis character included.
constexpr const char* kManage = "Gerenciar partidas salvas…";
constexpr const char* kQuickSave = "Salvar rápido";
constexpr const char* kPause = "Pausar";
const char* const kReimport = MenuBar::kReimportItem;
constexpr const char* kOptions = "Opções…";
constexpr const char* kRenamed = "Base renomeada";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads the status of the entry itself without following a symbolic link, so a link to a regular
// file gives false. An entry that is missing or cannot be read gives false too, without an
// exception.
bool regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

// Finds the menu by its shown title; null when no menu has it, in which case `start` records an
// empty list of titles.
QMenu* game_menu(const MenuBar& menus) {
  for (QMenu* menu : menus.menus()) {
    if (menu->title() == QStringLiteral("Jogo")) return menu;
  }
  return nullptr;
}

}  // namespace

// Sorts every path given into removed or kept, so the report accounts for each one. Only a direct
// child of the files folder qualifies: with the root "/t", "/t/files/a" may go, while
// "/t/files/d/a" and "/t/a" are kept.
TrashCleanUp remove_from_trash(const std::string& trash_root, const std::vector<std::string>& trashed) {
  TrashCleanUp done;
  // Both sides of the later comparison are normalized as text, so "/t/files/../files/a" still
  // counts as lying in "/t/files", and "/t/files/../a" does not.
  const fs::path files = (fs::path(trash_root) / "files").lexically_normal();
  const fs::path info = fs::path(trash_root) / "info";
  for (const std::string& item : trashed) {
    const fs::path path = fs::path(item).lexically_normal();
    std::error_code error;
    // The order of the tests matters: the file is removed only after the place and the kind have
    // passed. An empty root has to be ruled out first, since it would make the folder the relative
    // path "files" and match relative items.
    if (!trash_root.empty() && path.parent_path() == files && regular_file(path) && fs::remove(path, error) && !error) {
      // The information file carries the item's full name plus a suffix: "a.ovs" has
      // "a.ovs.trashinfo". It goes only after its item went, and the item counts as removed
      // whether or not this second removal succeeds.
      const fs::path record = info / (path.filename().string() + ".trashinfo");
      if (regular_file(record)) fs::remove(record, error);
      done.removed.push_back(item);
    } else {
      done.kept.push_back(item);
    }
  }
  return done;
}

SaveManagerCheck::SaveManagerCheck(ApplicationShell& shell, std::string report_path, QObject* parent)
    : QObject(parent), shell_(shell), report_path_(std::move(report_path)) {}

// Maps a title to its live action, comparing the characters and not the pointers. A title outside
// the five gives null, which `enabled` reports as not enabled.
QAction* SaveManagerCheck::watched(const char* title) const {
  const std::string_view t(title);
  SaveMenus& saves = shell_.save_menus();
  MenuBar& menus = shell_.menus();
  if (t == kManage) return saves.manage_action();
  if (t == kQuickSave) return saves.quick_save_action();
  if (t == kPause) return menus.item(settings::MenuAction::toggle_pause);
  if (t == kReimport) return menus.item(settings::MenuAction::reimport_cd);
  if (t == kOptions) return menus.item(settings::MenuAction::show_options);
  return nullptr;
}

// Validates both menu owners before reading, so the answer reflects the state at this moment and
// not the one left by the last time a menu was refreshed.
bool SaveManagerCheck::enabled(const char* title) {
  shell_.menus().validate();
  shell_.save_menus().validate();
  const QAction* action = watched(title);
  return action != nullptr && action->isEnabled();
}

// Counts the files named slot, ".ovs.", anything, ".view". For "posicao-1", the file
// "posicao-1.ovs.a.view" counts, while "posicao-1.ovs" does not, nor does "posicao-10.ovs.a.view",
// because the prefix includes the dot after the slot. A folder that cannot be read ends the loop,
// and the count so far is returned.
int SaveManagerCheck::companions(const std::string& slot) const {
  const std::string prefix = slot + ".ovs.";
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (starts_with(name, prefix) && name.size() >= 5 && name.compare(name.size() - 5, 5, ".view") == 0) ++count;
  }
  return count;
}

bool SaveManagerCheck::slot_exists(const std::string& slot) const {
  std::error_code error;
  return fs::exists(fs::path(folder_) / (slot + ".ovs"), error);
}

// Keeps the order in which the window lists its games, which the checks compare as well; empty
// when there is no window.
std::vector<std::string> SaveManagerCheck::listed_slots() const {
  std::vector<std::string> slots;
  if (const SavedGamesWindow* manager = shell_.save_menus().manager()) {
    for (const saves::SavedGame& game : manager->games()) slots.push_back(game.slot());
  }
  return slots;
}

bool SaveManagerCheck::start() {
  LiveWindow* window = shell_.live();
  if (window == nullptr) return false;
  auto setup = self_checks::shell_setup(shell_, sc::Mode::save_manager, report_path_);
  run_ = new self_checks::SelfCheckRun(std::move(setup), this);
  // At the end, before the report: what the run moved to the Trash goes.
  run_->complete_record = [this](sc::RunRecord& record) {
    const TrashCleanUp cleaned = remove_from_trash(saves::DesktopTrash::default_root(), trashed_);
    record.info["trashItemsRemoved"] = cleaned.removed;
    record.info["trashItemsKept"] = cleaned.kept;
  };

  folder_ = window->game().session().save_folder();
  run_->info()["saveDirectory"] = folder_;
  // The later checks compare whole lists of slots, so a save that was there before would upset
  // them, and the deletions are meant for the run's own files. The result is still true, because
  // the run exists and has ended with this reason.
  if (!saves::SaveLibrary(folder_).games().empty()) {
    run_->finish("The save folder already has saves; use a fresh disposable folder");
    return true;
  }
  // Separators are left out, so two items count as neighbours even when a separator line stands
  // between them in the menu.
  Json titles = Json::array();
  if (const QMenu* game = game_menu(shell_.menus())) {
    for (const QAction* action : game->actions()) {
      if (!action->isSeparator()) titles.push_back(action->text().toStdString());
    }
  }
  const auto at = [&titles](const char* title) {
    return std::find(titles.begin(), titles.end(), Json(title)) - titles.begin();
  };
  const auto load = at("Carregar partida");
  run_->check("menuItemAfterLoad", load < static_cast<std::ptrdiff_t>(titles.size()) && at(kManage) == load + 1);
  run_->info()["gameMenu"] = titles;
  wait_main_menu(*run_, [this] { at_main_menu(); });
  return true;
}

void SaveManagerCheck::at_main_menu() {
  run_->check("availableInMainMenu", shell_.save_menus().manager_available() && enabled(kManage));
  walk_into_first_stage(*run_, [this] { playing(); });
}

void SaveManagerCheck::playing() {
  run_->check("stageStartAutosaved", slot_exists("inicio-fase") && companions("inicio-fase") == 1);
  SaveMenus& saves = shell_.save_menus();
  // The saves are nested so that each is asked for only after the previous one has answered. The
  // three answers are then joined with a look at the folder: each slot needs its file and exactly
  // one view companion.
  saves.save_slot("posicao-1", "Primeira base", 1, [this, &saves](bool first) {
    saves.save_slot("posicao-2", "Segunda base", 2, [this, &saves, first](bool second) {
      saves.save_slot("rapido", "", 0, [this, first, second](bool quick) {
        bool all = first && second && quick;
        for (const char* slot : {"posicao-1", "posicao-2", "rapido"})
          all = all && slot_exists(slot) && companions(slot) == 1;
        run_->check("slotsSaved", all);
        if (!run_->finished()) open_manager();
      });
    });
  });
}

void SaveManagerCheck::open_manager() {
  run_->waits().until(
      100, "playing after the saves",
      [this](const LiveSnapshot& s) {
        // Wants the game running and at least 40 frames counted, so the menu is tested in moving
        // play and not in the moment after a save.
        return shell_.live() != nullptr && shell_.live()->running() && sc::frames(s) > 39;
      },
      [this](const LiveSnapshot&) {
        run_->check("availableWhilePlaying", enabled(kManage));
        QAction* manage = watched(kManage);
        // `enabled` has just validated the menus, so this reads the current state. Ending here
        // gives the real reason instead of a wait that runs out on a sheet nobody asked for.
        if (manage == nullptr || !manage->isEnabled()) {
          run_->finish(std::string("Jogo > ") + kManage + " not sent");
          return;
        }
        manage->trigger();
        run_->waits().until_window(
            50, "manager sheet",
            [this] {
              // It is not enough that the window is visible: its parent must belong to the game
              // window, which is what makes it a sheet of that window.
              const SavedGamesWindow* manager = shell_.save_menus().manager();
              return manager != nullptr && manager->isVisible() && shell_.live() != nullptr &&
                     manager->parentWidget() != nullptr && manager->parentWidget()->window() == shell_.live();
            },
            [this] { opened(); });
      });
}

void SaveManagerCheck::opened() {
  bool none = true;
  for (const char* title : {kManage, kQuickSave, kPause, kReimport, kOptions}) none = none && !enabled(title);
  run_->check("menuDisabledWhileOpen", none);
  // Compares two status replies taken a second apart. Equal counters, such as 120 and 120, show
  // that no frame was played in between, which the running flag alone would not prove.
  run_->status_across(1000, [this](const Reply& first, const Reply& second) {
    const std::uint64_t before = sc::frames(first);
    const std::uint64_t after = sc::frames(second);
    run_->info()["framesWhenOpened"] = before;
    run_->info()["framesOneSecondLater"] = after;
    run_->check("pausedWhileOpen", shell_.live() != nullptr && !shell_.live()->running() && before == after);
    if (!run_->finished()) list();
  });
}

// Works in three stages: wait for the alert to be visible, fill the field and press the button,
// then wait until the alert is gone. `then` runs only after that and only without a failure, so a
// caller can test the outcome at once. The label names the waits and the failure reasons.
void SaveManagerCheck::answer(const std::string& label, int button, const std::optional<std::string>& text,
                              std::function<void(const Alert&)> then) {
  run_->waits().until_window(
      50, label,
      [this] {
        const SavedGamesWindow* manager = shell_.save_menus().manager();
        return manager != nullptr && manager->current_alert() != nullptr && manager->current_alert()->isVisible();
      },
      [this, label, button, text, then = std::move(then)] {
        SavedGamesWindow* manager = shell_.save_menus().manager();
        AlertSheet* sheet = manager->current_alert();
        if (manager->alerts().empty() || sheet == nullptr) {
          run_->finish("No sheet: " + label);
          return;
        }
        // Copied before the press, so `then` receives the text of the alert answered here whatever
        // the window does to its list of alerts afterwards.
        const Alert alert = manager->alerts().back();
        if (text && sheet->field() != nullptr) sheet->field()->setText(QString::fromStdString(*text));
        sheet->press(button);
        // A rename or a move to the Trash that failed ends the check with
        // the window's reason: the steps after it would wait in vain.
        const auto failed = [this]() -> std::optional<std::string> {
          const SavedGamesWindow* m = shell_.save_menus().manager();
          return m != nullptr ? m->last_failure() : std::nullopt;
        };
        run_->waits().until_window(
            50, label + " closed",
            [this, failed] {
              // A window that has gone counts as closed. A failure ends the wait too, so its
              // reason is reported even if an alert is still showing.
              const SavedGamesWindow* m = shell_.save_menus().manager();
              return m == nullptr || m->current_alert() == nullptr || failed();
            },
            [this, label, failed, then, alert] {
              if (const auto failure = failed()) return run_->finish(label + ": " + *failure);
              then(alert);
            });
      });
}

void SaveManagerCheck::list() {
  SavedGamesWindow* manager = shell_.save_menus().manager();
  Json listed = Json::array();
  std::vector<std::string> slots;
  std::vector<std::string> names;
  bool stages = true;
  for (const saves::SavedGame& game : manager->games()) {
    listed.push_back({{"slot", game.slot()}, {"name", game.name}, {"stage", game.stage_title()}});
    slots.push_back(game.slot());
    names.push_back(game.name);
    stages = stages && game.stage_title() == "Fase 1 · Normal";
  }
  run_->info()["listed"] = listed;
  // The order is part of the expectation: the numbered positions, then the quick save, then the
  // stage-start autosave. The last two must show the window's own titles, since the run gave them
  // none.
  run_->check("listsSlots", slots == std::vector<std::string>{"posicao-1", "posicao-2", "rapido", "inicio-fase"} &&
                                names == std::vector<std::string>{"Primeira base", "Segunda base", "Salvamento rápido",
                                                                  "Início da fase · salvamento automático"} &&
                                stages && manager->table()->rowCount() == 4);
  manager->select("rapido");
  run_->check("quickNotRenamable", !manager->rename_button()->isEnabled() && manager->delete_button()->isEnabled());
  manager->select("posicao-1");
  manager->rename_button()->click();
  // The name is typed with two spaces on each side, while the checks expect it without them, so
  // they pass only if the window trims what was typed.
  answer("rename sheet", 0, std::string("  ") + kRenamed + "  ", [this](const Alert& alert) {
    // Opens the folder through a library of its own, so the checks on names and captions do not
    // depend on what the window holds. Names are keyed by the position's number as text: "1"
    // stands for "posicao-1".
    const saves::SaveLibrary library(folder_);
    const std::string caption = sc::first_caption(library.front_end_slot_table());
    run_->info()["renameAlert"] = alert.message;
    run_->info()["originalListCaption1"] = caption;
    const saves::SlotNames labels = library.names();
    const SavedGamesWindow* m = shell_.save_menus().manager();
    const auto label = labels.find("1");
    run_->check("renamed", label != labels.end() && label->second == kRenamed && m != nullptr && !m->games().empty() &&
                               m->games().front().name == kRenamed && slot_exists("posicao-1") &&
                               companions("posicao-1") == 1);
    // The legacy list's caption takes a plain hyphen, which every font of
    // the game draws; the menu's title the middle dot.
    run_->check("originalListSeesName",
                starts_with(caption, std::string(kRenamed) + " - ") &&
                    starts_with(shell_.save_menus().slot_title(1), std::string(kRenamed) + " · "));
    delete_named();
  });
}

void SaveManagerCheck::delete_named() {
  SavedGamesWindow* manager = shell_.save_menus().manager();
  manager->select("posicao-2");
  manager->delete_button()->click();
  answer("delete sheet", 0, std::nullopt, [this](const Alert& alert) {
    const SavedGamesWindow* m = shell_.save_menus().manager();
    const std::vector<std::string> moved = m != nullptr ? m->last_trashed() : std::vector<std::string>{};
    // Noted before the checks below, so the clean-up at the end covers these files even if one of
    // the checks ends the run.
    trashed_.insert(trashed_.end(), moved.begin(), moved.end());
    run_->info()["deleteAlert"] = Json::array({alert.message, alert.informative});
    // The confirmation must name the save and mention the Trash, but must not carry the autosave
    // wording, which belongs to the stage-start deletion tested later.
    run_->check("deleteConfirmation", alert.message == "Apagar \u201cSegunda base\u201d?" &&
                                          alert.informative.find("Lixeira") != std::string::npos &&
                                          alert.informative.find("salvamento automático") == std::string::npos);
    // The Trash of the desktop: each item lands in its files folder.
    bool in_trash = moved.size() == 2;
    for (const std::string& path : moved) {
      std::error_code error;
      in_trash = in_trash && path.find("/Trash/files/") != std::string::npos && fs::exists(path, error);
    }
    run_->check("deletedToTrash", !slot_exists("posicao-2") && companions("posicao-2") == 0 && in_trash);
    run_->info()["trashed"] = moved;
    const saves::SaveLibrary library(folder_);
    const saves::SlotNames names = library.names();
    const auto table = library.front_end_slot_table();
    const auto first = names.find("1");
    run_->check("deletedNameDropped",
                names.count("2") == 0 && first != names.end() && first->second == kRenamed &&
                    listed_slots() == std::vector<std::string>{"posicao-1", "rapido", "inicio-fase"} && table[33] == 0);
    cancel_delete();
  });
}

void SaveManagerCheck::cancel_delete() {
  SavedGamesWindow* manager = shell_.save_menus().manager();
  manager->select("rapido");
  manager->delete_button()->click();
  // Presses the second button. The slot, its companion and the three listed games must all remain,
  // and the next step relies on that.
  answer("cancelled delete", 1, std::nullopt, [this](const Alert&) {
    run_->check("cancelKeepsSlot", slot_exists("rapido") && companions("rapido") == 1 && listed_slots().size() == 3);
    delete_stage_start();
  });
}

void SaveManagerCheck::delete_stage_start() {
  SavedGamesWindow* manager = shell_.save_menus().manager();
  manager->select("inicio-fase");
  manager->delete_button()->click();
  answer("stage-start delete", 0, std::nullopt, [this](const Alert& alert) {
    const SavedGamesWindow* m = shell_.save_menus().manager();
    const std::vector<std::string> moved = m != nullptr ? m->last_trashed() : std::vector<std::string>{};
    trashed_.insert(trashed_.end(), moved.begin(), moved.end());
    run_->info()["stageStartAlert"] = alert.informative;
    run_->check("stageStartWarning",
                starts_with(alert.informative, "Este é o salvamento automático do início da fase."));
    run_->check("stageStartDeleted", !slot_exists("inicio-fase") && companions("inicio-fase") == 0 &&
                                         moved.size() == 2 &&
                                         listed_slots() == std::vector<std::string>{"posicao-1", "rapido"});
    SaveMenus& saves = shell_.save_menus();
    // Brings the loading menu up to date before its items are read; the checks below look at its
    // texts and enabled states.
    saves.refresh();
    const QAction* stage_start = nullptr;
    const QAction* second = nullptr;
    const QAction* first = nullptr;
    if (const QMenu* loading = saves.loading_menu()) {
      for (const QAction* item : loading->actions()) {
        // The null tests keep the first match of each kind. The autosave is recognized by how its
        // text begins, the positions by the number stored as the item's data.
        if (stage_start == nullptr && item->text().startsWith(QString::fromUtf8("Início da fase"))) stage_start = item;
        if (second == nullptr && item->data() == QVariant(2)) second = item;
        if (first == nullptr && item->data() == QVariant(1)) first = item;
      }
    }
    run_->check("hostMenusUpdated", stage_start != nullptr && !stage_start->isEnabled() && second != nullptr &&
                                        !second->isEnabled() && first != nullptr &&
                                        first->text().startsWith(QString::fromUtf8(kRenamed)));
    run_->after(500, [this] {
      SavedGamesWindow* open = shell_.save_menus().manager();
      // No step selects "posicao-1" after the deletion, so this holds only if the window moved its
      // selection there by itself and turned its buttons on again.
      const auto selected = open != nullptr ? open->selected() : std::nullopt;
      run_->check("buttonsReenabled", selected && selected->slot() == "posicao-1" &&
                                          open->rename_button()->isEnabled() && open->delete_button()->isEnabled());
      const std::string path = sc::capture_path(report_path_);
      // The picture is delivered later through a callback, so a guarded pointer is tested first:
      // this object or its run may have gone, or the run may have ended, by then.
      self_checks::capture_own_window(open, path, [self = QPointer<SaveManagerCheck>(this)](bool written) {
        if (self.isNull() || self->run_.isNull() || self->run_->finished()) return;
        self->run_->check("managerCaptured", written);
        self->close_manager();
      });
    });
  });
}

// Presses the close button only if the window still exists; the wait that follows accepts either
// case. Play must then advance again, with a frame counter that rises within a second, before the
// renamed position is loaded and the run ends.
void SaveManagerCheck::close_manager() {
  if (SavedGamesWindow* manager = shell_.save_menus().manager()) manager->close_button()->click();
  run_->waits().until_window(
      50, "manager closed", [this] { return !shell_.save_menus().manager_open(); },
      [this] {
        run_->check("closedRestoresMenus", enabled(kManage) && enabled(kQuickSave) && enabled(kPause));
        run_->status_across(1000, [this](const Reply& first, const Reply& second) {
          const std::uint64_t before = sc::frames(first);
          const std::uint64_t after = sc::frames(second);
          run_->info()["framesAfterClose"] = Json::array({before, after});
          run_->check("playResumed", shell_.live() != nullptr && shell_.live()->running() && after > before &&
                                         sc::stop_is_null(second));
          run_->check("loadsRenamedSlot", false);
          shell_.save_menus().load_slot("posicao-1", [this](bool loaded) {
            if (run_.isNull()) return;
            run_->check("loadsRenamedSlot", loaded);
            run_->finish();
          });
        });
      });
}

}  // namespace ostvar::windows::player_checks
