// "--save-smoke": the quick, named and stage-start saves and loads of the
// "Jogo" menu, worked as a player works them, then the game checked sound.
#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/save_checks/runs.hpp"
#include "Ostvar/windows/save_menus.hpp"

namespace ostvar::windows::save_checks {

namespace {

namespace names = self_checks::check_names;

// With the interval below, each wait lasts about ten seconds: one look at once, then 100 more at
// 100 ms apart, before the run gives up.
constexpr int kTries = 100;
constexpr int kIntervalMs = 100;
constexpr int kPauseMs = 500;
constexpr const char* kTypedName = "Teste de retomada";
// The stem that fill_sheet() waits for; it has to be the one behind the first item of the saving
// menu, which named_save() triggers.
constexpr const char* kNamedStem = "posicao-1";

// The error_code overload makes a path that cannot be examined count as no file, where the other
// overload would throw and end the run.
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

// One run of the checks, as a chain of steps in which each step starts the next from a callback.
// Nothing outside owns the run: every pending callback holds a shared pointer to it, so it lives
// as long as something is still to come. A new asynchronous step must capture `self` too, or the
// object can be gone when its answer arrives.
struct SaveSmoke : std::enable_shared_from_this<SaveSmoke> {
  explicit SaveSmoke(ModeWindow& w) : window(w) {}

  ModeWindow& window;
  Json checks = Json::object();
  QMenu* game = nullptr;
  // The session's world number read just before the quick load; the load has to change it to pass.
  std::uint64_t world_before = 0;
  // Raised by the first finish(), so that a wait that ran out and a later callback cannot both
  // write a report.
  bool finished = false;

  void record(std::string_view key, bool value) { checks[std::string(key)] = value; }
  bool idle() { return !window.save_menus().operation_in_progress(); }

  // The condition at once, then every 0.1 s up to `tries` more times; a
  // condition that never holds ends the run without the operation done.
  void wait_for(std::function<bool()> condition, int tries, std::function<void()> then) {
    if (finished) return;
    if (condition()) {
      then();
      return;
    }
    if (tries < 1) {
      record(names::kSaveOperationCompleted, false);
      finish();
      return;
    }
    auto self = shared_from_this();
    // The lambda is mutable so that the condition and the continuation can be moved on into the
    // next round instead of copied each time.
    window.after(kIntervalMs, [self, condition = std::move(condition), tries, then = std::move(then)]() mutable {
      self->wait_for(std::move(condition), tries - 1, std::move(then));
    });
  }

  // The shortcuts, the submenu's size and the stage-start file are checked before anything is
  // triggered, so they describe the menu as the game opened it.
  void start() {
    game = window.game_menu();
    QAction* quick_save = ModeWindow::item_titled(game, "Salvar rápido");
    QAction* quick_load = ModeWindow::item_titled(game, "Carregar rápido");
    record(names::kSave[0], has_shortcut(quick_save, Qt::Key_S));
    record(names::kSave[1], has_shortcut(quick_load, Qt::Key_L));
    const QMenu* saving = window.save_menus().saving_menu();
    record(names::kSave[2], saving != nullptr && saving->actions().size() == 5);
    record(names::kSave[3], file_exists(window.save_path(saves::kStageStartStem)));
    if (quick_save != nullptr) quick_save->trigger();
    auto self = shared_from_this();
    // The file alone is not enough: it may be left from an earlier save, or be seen before the
    // operation has ended, and the naming dialog does not open while an operation is in progress.
    wait_for([self] { return self->idle() && file_exists(self->window.save_path(saves::kQuickSaveStem)); }, kTries,
             [self] { self->named_save(); });
  }

  // Reached only when the quick save's wait has held, which is why its check is recorded as true
  // without another test.
  void named_save() {
    record(names::kSave[4], true);
    QMenu* saving = window.save_menus().saving_menu();
    // The menu is filled from position 1 upwards, so its first item is the save for position 1.
    if (saving != nullptr && !saving->actions().isEmpty()) saving->actions().first()->trigger();
    auto self = shared_from_this();
    wait_for([self] { return attached_sheet(self->window.live()) != nullptr; }, kTries, [self] { self->fill_sheet(); });
  }

  void fill_sheet() {
    QDialog* sheet = attached_sheet(window.live());
    if (sheet == nullptr) return finish();
    QLineEdit* field = nullptr;
    // The first field that can be typed in is taken as the name's; read-only and disabled ones are
    // passed over.
    for (QLineEdit* f : sheet->findChildren<QLineEdit*>()) {
      if (!f->isReadOnly() && f->isEnabled()) {
        field = f;
        break;
      }
    }
    if (field != nullptr) field->setText(QString::fromUtf8(kTypedName));
    record(names::kSave[5], field != nullptr);
    // The button is found by its text, which must stay the same as the one SaveMenus::named_save()
    // gives its sheet.
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Salvar")) {
        button->click();
        break;
      }
    }
    auto self = shared_from_this();
    wait_for([self] { return self->idle() && file_exists(self->window.save_path(kNamedStem)); }, kTries,
             [self] { self->label_then_quick_load(); });
  }

  void label_then_quick_load() {
    // The submenu is normally rebuilt when it is about to show. It is never shown here, so it is
    // rebuilt by hand to bring in the new label.
    window.save_menus().refresh();
    const QMenu* loading = window.save_menus().loading_menu();
    record(names::kSave[6], loading != nullptr && !loading->actions().isEmpty() &&
                                loading->actions().first()->text().contains(QString::fromUtf8(kTypedName)));
    auto self = shared_from_this();
    // The world is read on the live queue, and the load starts only from the answer, so the number
    // kept is surely the one from before the load.
    window.on_live_queue([](LiveWindow& w) { return Json(w.game().session().status().world); },
                         [self](const Json& world) {
                           self->world_before = world.get<std::uint64_t>();
                           self->quick_load();
                         });
  }

  void quick_load() {
    if (QAction* item = ModeWindow::item_titled(game, "Carregar rápido"); item != nullptr) item->trigger();
    auto self = shared_from_this();
    // The file existed already, so only the operation flag can tell the load's end. SaveMenus
    // raises it inside the trigger, before this first look.
    wait_for([self] { return self->idle(); }, kTries, [self] {
      self->window.on_live_queue([](LiveWindow& w) { return Json(w.game().session().status().world); },
                                 [self](const Json& world) {
                                   self->record(names::kSave[7], world.get<std::uint64_t>() != self->world_before);
                                   self->window.after(kPauseMs, [self] { self->load_stage_start(); });
                                 });
    });
  }

  void load_stage_start() {
    if (finished) return;
    auto self = shared_from_this();
    // This load goes straight to SaveMenus instead of through a menu item, because load_slot()
    // reports success or failure to its caller. A refused load also answers, with false.
    window.save_menus().load_slot(saves::kStageStartStem, [self](bool loaded) {
      self->record(names::kSave[8], loaded);
      self->window.after(kPauseMs, [self] { self->finish(); });
    });
  }

  void finish() {
    if (finished) return;
    finished = true;
    auto self = shared_from_this();
    // The pause's answer supplies the final status, so the stop check and the report's state come
    // from the same moment. The report is written and the program ended only from here.
    window.perform("live-pause", [self](const Json& status) {
      LiveWindow* w = self->window.live();
      self->record(names::kSave[9],
                   self_checks::stop_is_null(status) && w != nullptr && w->game().stop_report().empty());
      self_checks::RunRecord record;
      record.checks = self->checks;
      record.state = status;
      record.window_visible = self->window.window_visible();
      self->window.write_and_quit(self_checks::common_report(self->window.mode(), record, self->window.commit()));
    });
  }
};

}  // namespace

void run_save_smoke(ModeWindow& window) { std::make_shared<SaveSmoke>(window)->start(); }

}  // namespace ostvar::windows::save_checks
