// "--save-smoke": the quick, named and stage-start saves and loads of the
// "Jogo" menu, worked as a player works them, then the game checked sound.
#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/self_checks/modal_answers.hpp"
#include "Ostvar/windows/self_checks/player_checks/menu_driving.hpp"
#include "Ostvar/windows/self_checks/save_checks/runs.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_check_run.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = sc::check_names;
namespace window_checks = ostvar::windows::self_checks;

using sc::kTries;
constexpr int kSavePollMs = 100;
constexpr int kPauseMs = 500;
constexpr const char* kTypedName = "Teste de retomada";
// The slot the named save is expected to land in; fill_sheet waits for this file after pressing
// the button.
constexpr const char* kNamedStem = "posicao-1";

// The error_code overload reports a failed lookup as false instead of throwing, so polling a path
// that does not exist yet is harmless.
bool file_exists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// An item titled so whose shortcut is Ctrl and the key.
bool has_shortcut(const QAction* item, Qt::Key key) {
  return item != nullptr && item->shortcut() == QKeySequence(Qt::CTRL | key);
}

// The first visible dialog over the game window: its sheet.
QDialog* attached_sheet(LiveWindow* window) {
  if (window == nullptr) return nullptr;
  for (QDialog* dialog : window->findChildren<QDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// The check as a chain: start, named_save, fill_sheet, label_then_quick_load, quick_load,
// load_stage_start, finish. A step triggers a menu item or button, then hands the next step to
// wait_for or to a delay. A wait that runs out jumps straight to finish, so the checks of later
// steps are then missing from the table rather than false.
struct SaveSmoke : std::enable_shared_from_this<SaveSmoke> {
  SaveSmoke(ApplicationShell& s, Run& r) : shell(s), run(r) {}

  ApplicationShell& shell;
  Run& run;
  QAction* quick_load_item = nullptr;
  std::uint64_t world_before = 0;
  // The finish began: the game is being paused for the last check.
  bool ending = false;

  bool idle() { return !shell.save_menus().operation_in_progress(); }
  std::string slot(const std::string& stem) { return save_path(run.game_window(), stem); }

  // The condition at once, then every 0.1 s up to `tries` more times; a
  // condition that never holds ends the run without the operation done.
  void wait_for(std::function<bool()> condition, int tries, std::function<void()> then) {
    // Between finish() and the pause reply the run does not yet count as finished, so delayed
    // polls can still arrive; this stops them from moving the chain on.
    if (ending) return;
    if (condition()) {
      then();
      return;
    }
    // With tries at 2 the condition is tested now, after 100 ms and after 200 ms, three tests in
    // all, before the run is given up.
    if (tries < 1) {
      run.check(names::kSaveOperationCompleted, false);
      finish();
      return;
    }
    // The lambda is mutable so that both functions can be moved on to the next poll instead of
    // copied.
    run.after(kSavePollMs, [this, condition = std::move(condition), tries, then = std::move(then)]() mutable {
      wait_for(std::move(condition), tries - 1, std::move(then));
    });
  }

  // The game window's world, read on its live queue.
  void world(std::function<void(std::uint64_t)> then) {
    on_live_queue(
        run, [](LiveWindow& w) -> std::uint64_t { return w.game().session().status().world; },
        [then = std::move(then)](std::uint64_t world) { then(world); });
  }

  void start() {
    QAction* quick_save = player_checks::find_item(shell.menus(), QStringLiteral("Salvar rápido"));
    quick_load_item = player_checks::find_item(shell.menus(), QStringLiteral("Carregar rápido"));
    run.check(names::kSave[0], has_shortcut(quick_save, Qt::Key_S));
    run.check(names::kSave[1], has_shortcut(quick_load_item, Qt::Key_L));
    const QMenu* saving = shell.save_menus().saving_menu();
    run.check(names::kSave[2], saving != nullptr && saving->actions().size() == 5);
    run.check(names::kSave[3], file_exists(slot(saves::kStageStartStem)));
    // A missing item is not fatal here: its shortcut check has already failed, and the wait below
    // still decides whether the chain goes on.
    if (quick_save != nullptr) quick_save->trigger();
    // Both conditions are needed: the file may appear while the operation is still running, and
    // the next step must not open a new save before that one is over.
    wait_for([this] { return idle() && file_exists(slot(saves::kQuickSaveStem)); }, kTries, [this] { named_save(); });
  }

  void named_save() {
    // Reaching this step is itself the proof of the quick save, since the wait before it required
    // the file.
    run.check(names::kSave[4], true);
    QMenu* saving = shell.save_menus().saving_menu();
    // The first entry of the saving menu is the one expected to open the sheet for a named save.
    if (saving != nullptr && !saving->actions().isEmpty()) saving->actions().first()->trigger();
    wait_for([this] { return attached_sheet(run.game_window()) != nullptr; }, kTries, [this] { fill_sheet(); });
  }

  void fill_sheet() {
    QDialog* sheet = attached_sheet(run.game_window());
    if (sheet == nullptr) return finish();
    QLineEdit* field = nullptr;
    // Takes the first field that accepts typing, passing over read-only and disabled ones. Without
    // such a field the check is recorded as false, yet the button is still pressed.
    for (QLineEdit* f : sheet->findChildren<QLineEdit*>()) {
      if (!f->isReadOnly() && f->isEnabled()) {
        field = f;
        break;
      }
    }
    if (field != nullptr) field->setText(QString::fromUtf8(kTypedName));
    run.check(names::kSave[5], field != nullptr);
    window_checks::press_button(*sheet, QStringLiteral("Salvar"));
    wait_for([this] { return idle() && file_exists(slot(kNamedStem)); }, kTries, [this] { label_then_quick_load(); });
  }

  void label_then_quick_load() {
    // The loading menu is read after a refresh, and its first entry must carry the name typed in
    // the sheet.
    shell.save_menus().refresh();
    const QMenu* loading = shell.save_menus().loading_menu();
    run.check(names::kSave[6], loading != nullptr && !loading->actions().isEmpty() &&
                                   loading->actions().first()->text().contains(QString::fromUtf8(kTypedName)));
    // The world number has to be read before the load is triggered, because quick_load compares
    // the number found afterwards with it; equal numbers mean the load replaced nothing. The read
    // is asynchronous, so the load starts from its callback.
    world([this](std::uint64_t before) {
      world_before = before;
      quick_load();
    });
  }

  void quick_load() {
    if (quick_load_item != nullptr) quick_load_item->trigger();
    wait_for([this] { return idle(); }, kTries,
             [this] {
               world([this](std::uint64_t after) {
                 run.check(names::kSave[7], after != world_before);
                 run.after(kPauseMs, [this] { load_stage_start(); });
               });
             });
  }

  void load_stage_start() {
    // This callback is held by the save menus, not by the run's scheduler, so it keeps the object
    // alive through a shared pointer and tests for itself whether the run has ended in the
    // meantime.
    shell.save_menus().load_slot(saves::kStageStartStem, [self = shared_from_this()](bool loaded) {
      if (self->run.finished() || self->ending) return;
      self->run.check(names::kSave[8], loaded);
      self->run.after(kPauseMs, [self] { self->finish(); });
    });
  }

  // Pauses the game and ends the run with its status.
  void finish() {
    if (ending) return;
    // Set before the pause command goes out, so that a second call made while the reply is pending
    // returns at once.
    ending = true;
    run.live().perform(session::Command::pause, [this](const Reply& status) {
      LiveWindow* w = run.game_window();
      run.check(names::kSave[9], sc::stop_is_null(status) && w != nullptr && w->game().stop_report().empty());
      // Must be in place before run.finish(), which leads to the report being built; the state set
      // here replaces one the run filled in itself.
      run.complete_record = [state = sc::status_record(status)](sc::RunRecord& record) { record.state = state; };
      run.finish();
    });
  }
};

}  // namespace

// The steps capture a plain `this`, and the local shared pointer is gone when this function
// returns. Handing a share to hold() before start() gives the object an owner for the asynchronous
// part.
void run_save_smoke(ApplicationShell& shell, std::string report) {
  Run* run = begin_run(sc::Mode::save, shell, std::move(report));
  auto smoke = std::make_shared<SaveSmoke>(shell, *run);
  hold(*run, smoke);
  smoke->start();
}

}  // namespace ostvar::windows::save_checks
