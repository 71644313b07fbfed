/*
 * Drives a first import, a walk into the first stage and a second import through the real windows,
 * as a chain of callbacks. Each step records its checks on run_, then queues a wait whose callback
 * is the next step, so the order of the run lies in those callbacks and no step blocks for the
 * next one. The three input paths are fixed in start() and used later by the imports and the
 * receipt checks. The game window of the first import is remembered so that the second import's
 * window can be told from it.
 */
#include "Ostvar/windows/self_checks/player_checks/first_use_check.hpp"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/import/verified_import.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/self_checks/modal_answers.hpp"
#include "Ostvar/windows/self_checks/player_checks/legacy_menu_walk.hpp"
#include "Ostvar/windows/self_checks/player_checks/menu_driving.hpp"

namespace ostvar::windows::player_checks {

namespace {

namespace fs = std::filesystem;
namespace sc = ostvar::self_checks;
using self_checks::Json;
using self_checks::Reply;

constexpr const char* kRequired = "--first-use-image, --first-use-cue and --first-use-wrong are required";
const char* const kReimportTitle = MenuBar::kReimportItem;

// The path `option` gave on the command line its reader took, made absolute.
std::optional<std::string> path_after(const sc::CommandLine& line, const char* option) {
  const auto value = line.value(option);
  if (!value) return std::nullopt;
  std::error_code error;
  const fs::path absolute = fs::absolute(*value, error);
  return error ? *value : absolute.string();
}

double progress_of(const QProgressBar& bar) {
  const int span = bar.maximum() - bar.minimum();
  // An empty range, which is how a busy indicator is set up, gives 0.0 instead of a division by
  // zero. A bar from 0 to 1000 standing at 460 gives 0.46.
  return span > 0 ? static_cast<double>(bar.value() - bar.minimum()) / static_cast<double>(span) : 0.0;
}

bool exists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as an entry.
  // A status that cannot be read counts as absent.
  return fs::exists(fs::symlink_status(path, error));
}

// Walks the widget tree recursively, parent before children. Empty labels are left out, but an
// empty text field still adds an empty string.
void collect_texts(const QWidget& widget, std::vector<std::string>& out) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget); label != nullptr && !label->text().isEmpty()) {
    out.push_back(label->text().toStdString());
  } else if (const auto* field = qobject_cast<const QLineEdit*>(&widget); field != nullptr) {
    out.push_back(field->text().toStdString());
  }
  for (const QObject* child : widget.children()) {
    // A child that is a window of its own, such as a dialog, is not part of what this widget
    // shows, so its texts are skipped.
    if (const auto* sub = qobject_cast<const QWidget*>(child); sub != nullptr && !sub->isWindow())
      collect_texts(*sub, out);
  }
}

}  // namespace

std::vector<std::string> staging_folders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms keep a missing folder from throwing. An error while advancing ends the
  // loop, and the names gathered up to then are returned.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // rfind with position 0 can match only at the start of the name, so a prefix further inside it
    // does not count.
    if (name.rfind(ostvar::import::kStagingPrefix, 0) == 0) names.push_back(name);
  }
  return names;
}

std::vector<std::string> widget_texts(const QWidget& widget) {
  std::vector<std::string> out;
  collect_texts(widget, out);
  return out;
}

FirstUseCheck::FirstUseCheck(ApplicationShell& shell, std::string report_path, QObject* parent)
    : QObject(parent), shell_(shell), report_path_(std::move(report_path)) {}

bool FirstUseCheck::data_ready() const { return shell_.data_ready(); }

void FirstUseCheck::start() {
  // The capture is of a game window "if present" because this run begins with none and can end
  // before an import has made one.
  auto setup = self_checks::shell_setup(shell_, sc::Mode::first_use, report_path_,
                                        self_checks::FinalCapture::game_window_if_present);
  run_ = new self_checks::SelfCheckRun(std::move(setup), this);

  const sc::CommandLine& line = shell_.line();
  const auto image = path_after(line, "--first-use-image");
  const auto cue = path_after(line, "--first-use-cue");
  const auto wrong = path_after(line, "--first-use-wrong");
  // All three paths are needed before anything is driven. With one missing the run ends here,
  // before the import window is shown or a file is touched.
  if (!image || !cue || !wrong) {
    run_->finish(kRequired);
    return;
  }
  image_ = *image;
  cue_ = *cue;
  wrong_ = *wrong;
  const std::string& folder = shell_.place().import.folder;

  run_->info()["interruptedImportsRemoved"] = shell_.interrupted_imports_removed();
  // Read before this run starts an import, so an entry found here comes from an earlier one.
  run_->check("noInterruptedImportLeft", staging_folders(folder).empty());

  // The import window as an ordinary first start shows it (its end begins the game).
  shell_.show_import();
  ImportWindow* import = shell_.import_window();
  // Launch is right only while there is no data and no game yet, so a folder that already holds an
  // import fails this check.
  run_->check("importWindowAtLaunch", !data_ready() && import != nullptr && import->isVisible() &&
                                          shell_.live() == nullptr &&
                                          import->windowTitle() == QString::fromUtf8(ImportWindow::kTitle));
  if (import == nullptr) {
    run_->finish("the import window could not be shown");
    return;
  }
  import->choose_button()->click();
  cancel_chooser("first", [this](bool cancelled) { after_first_chooser(cancelled); });
}

// Two nested waits: one until the chooser is visible, one until it has gone. `done` is called from
// the second, so it runs after this method has returned. Both the first import and the reimport
// pass through here, with `label` telling their waits apart.
void FirstUseCheck::cancel_chooser(const std::string& label, std::function<void(bool)> done) {
  // The window may be destroyed between two tries, so the waits hold it weakly and test it before
  // asking for its chooser.
  QPointer<ImportWindow> import(shell_.import_window());
  // The chooser's settings must be read while it is open, but the verdict is given once it is
  // closed. The shared flag carries the result from one callback to the other.
  auto right = std::make_shared<bool>(false);
  run_->waits().until_window(
      50, label + " dialog",
      [import] { return !import.isNull() && import->chooser() != nullptr && import->chooser()->isVisible(); },
      [this, import, right, label, done = std::move(done)]() mutable {
        QFileDialog* chooser = import->chooser();
        // The chooser takes files, and folders through its "Importar".
        *right = chooser->labelText(QFileDialog::Accept) == QStringLiteral("Importar") &&
                 chooser->fileMode() == QFileDialog::ExistingFile && chooser->acceptMode() == QFileDialog::AcceptOpen;
        // Rejecting the dialog is what its cancel button does, so no file is handed over.
        chooser->reject();
        // The window may either drop its chooser or only hide it, and both count as closed.
        run_->waits().until_window(
            30, label + " dialog closed",
            [import] { return !import.isNull() && (import->chooser() == nullptr || !import->chooser()->isVisible()); },
            [this, import, right, done = std::move(done)] {
              // A cancelled choice must leave the import window as it was: visible, idle, ready
              // for another choice and with no staging folder begun.
              done(*right && !import->busy() && import->choose_button()->isEnabled() && import->isVisible() &&
                   staging_folders(shell_.place().import.folder).empty());
            });
      });
}

// Records the cancelled chooser, then hands the wrong file straight to the import window. The
// chooser is not used to pick files in this run, only opened and cancelled.
void FirstUseCheck::after_first_chooser(bool cancelled) {
  const std::string installed = ostvar::import::installed_folder(shell_.place().import.folder);
  run_->check("dialogCancelled", cancelled && !exists(installed));
  QPointer<ImportWindow> import(shell_.import_window());
  import->start(QString::fromStdString(wrong_));
  run_->waits().until_window(
      100, "wrong file alert",
      [import] { return !import.isNull() && import->alert() != nullptr && import->alert()->isVisible(); },
      [this] { wrong_file_refused(); });
}

// Runs once the alert is visible, so its texts can be read before it is dismissed.
void FirstUseCheck::wrong_file_refused() {
  ImportWindow* import = shell_.import_window();
  QMessageBox* alert = import->alert();
  const std::string message = alert->informativeText().toStdString();
  run_->info()["wrongFileMessage"] = message;
  run_->check("wrongFileRefused",
              sc::wrong_file_refused(alert->text().toStdString(), message, fs::path(wrong_).filename().string()));
  // The alert is closed before the window's state is read and before the real image is started on
  // the same window.
  alert->done(QMessageBox::Ok);
  const std::string& folder = shell_.place().import.folder;
  run_->check("wrongFileWroteNothing",
              !exists(ostvar::import::installed_folder(folder)) && staging_folders(folder).empty() && !import->busy());

  // The clock starts just before the import does. It is read in game_after_import(), so
  // importSeconds covers the time until the new game window is noticed.
  import_began_ = std::chrono::steady_clock::now();
  import->start(QString::fromStdString(image_));
  QPointer<ImportWindow> held(import);
  // Waits for a moment inside the copy, since the next step tests how the window behaves while
  // busy. Progress of 0.46 with busy() true is enough, while a finished import no longer is.
  run_->waits().until_window(
      1200, "copy in progress",
      [held] { return !held.isNull() && held->busy() && progress_of(*held->progress_bar()) > 0.45; },
      [this] { copy_under_way(); });
}

void FirstUseCheck::copy_under_way() {
  ImportWindow* import = shell_.import_window();
  run_->check("closeRefusedWhileCopying", !import->may_close() && !import->choose_button()->isEnabled());
  // No game window existed before this import, so the first non-null live() marks its end. The
  // reimport needs a stricter test because an old window is still there.
  run_->waits().until_window(
      3000, "game after import", [shell = &shell_] { return shell->live() != nullptr; },
      [this] { game_after_import(); });
}

// Copies the receipt from the installed folder into the report under `info_key`. It records no
// check itself; its callers judge the stored object.
void FirstUseCheck::check_receipt(const char* info_key) {
  const fs::path path =
      fs::path(ostvar::import::installed_folder(shell_.place().import.folder)) / ostvar::import::kReportName;
  std::ifstream in(path, std::ios::binary);
  // Parsing without exceptions turns malformed text into a discarded value, and an unreadable file
  // gives null.
  Json receipt = in ? Json::parse(in, nullptr, false) : Json();
  // Anything but an object becomes an empty one, because value() throws on other types. The
  // callers' lookups then yield null and their checks fail in the ordinary way.
  if (!receipt.is_object()) receipt = Json::object();
  run_->info()[info_key] = receipt;
}

void FirstUseCheck::game_after_import() {
  if (shell_.live() == nullptr) return;
  run_->info()["importSeconds"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - import_began_).count();
  // This pointer turns null when the window is destroyed, which final_checks() accepts as the old
  // game being gone.
  at_reimport_ = shell_.live();
  // The plain address outlives the window and is only compared, never dereferenced. It tells a new
  // live window from the old one even after the old one is deleted.
  at_reimport_address_ = shell_.live();
  wait_main_menu(*run_, [this] {
    check_receipt("firstReceipt");
    const Json& receipt = run_->info()["firstReceipt"];
    const ImportWindow* import = shell_.import_window();
    run_->check("mainMenuAfterImport", data_ready() && (import == nullptr || !import->isVisible()) &&
                                           !at_reimport_.isNull() && at_reimport_->isVisible());
    // The receipt holds a bare file name, so D:/cds/game.bin is compared as "game.bin".
    const std::string source = fs::path(image_).filename().string();
    run_->check("binImportedWithMusic", receipt.value("music", Json()) == Json(true) &&
                                            receipt.value("source", Json()) == Json(source) &&
                                            staging_folders(shell_.place().import.folder).empty());
    play_stage();
  });
}

void FirstUseCheck::play_stage() {
  walk_into_first_stage(*run_, [this] {
    // Recorded as true outright because this callback runs only after the walk has seen the stage
    // playing.
    run_->check("stageRunningBeforeReimport", true);
    reimport();
  });
}

// Triggers the menu item, answers its question, checks that the stage stands still, then cancels
// one chooser and imports from the cue sheet.
void FirstUseCheck::reimport() {
  // The question runs its own event loop: the answer comes from a timer
  // that reads its texts and presses its first button.
  auto confirmation = std::make_shared<std::string>();
  // The answer must be registered before the item is triggered, since trigger() does not return
  // until the question is closed.
  run_->modals().answer_next(
      [confirmation](QWidget& modal) {
        std::string joined;
        // Joins the texts with a separator, so "A" and "B" become "A | B" and the question can be
        // searched for in one string.
        for (const std::string& text : widget_texts(modal)) joined += (joined.empty() ? "" : " | ") + text;
        *confirmation = joined;
        return self_checks::press_button(modal, QStringLiteral("Importar"));
      },
      60);
  QAction* item = find_item(shell_.menus(), QString::fromUtf8(kReimportTitle));
  if (item == nullptr || !item->isEnabled()) {
    // No question will appear now, so the waiting answer is withdrawn before the run ends.
    run_->modals().cancel();
    run_->finish(std::string("Jogo > ") + kReimportTitle + " not found");
    return;
  }
  item->trigger();
  // The question has been answered by the time trigger() returns, so the text is filled in here.
  // It stays empty if no question came up, and the next check then fails.
  run_->info()["reimportConfirmation"] = *confirmation;
  const ImportWindow* import = shell_.import_window();
  run_->check("reimportConfirmed", confirmation->find(MenuBar::kReimportQuestion) != std::string::npos &&
                                       import != nullptr && import->isVisible());

  run_->status_across(1000, [this](const Reply& at_reimport, const Reply& later) {
    const std::uint64_t frames = sc::frames(at_reimport);
    const std::uint64_t now = sc::frames(later);
    run_->info()["framesAtReimport"] = frames;
    run_->info()["framesOneSecondLater"] = now;
    // Equal counts mean the stage stood still: 57 and 57 pass, 57 and 87 do not. The lower bound
    // of 40 matches the walk, which waited for play past frame 39, and rules out two equal zeros.
    run_->check("stagePausedForReimport", now == frames && frames >= 40 && sc::in_stage(later, "MONDE01.ETA"));
    // A run that has ended must not go on pressing buttons in the import window.
    if (run_->finished()) return;
    shell_.import_window()->choose_button()->click();
    cancel_chooser("reimport", [this](bool cancelled) {
      // Cancelling must leave the paused game in place, so the live window has to be the very one
      // from before.
      run_->check("reimportDialogCancelled",
                  cancelled && data_ready() && shell_.live() == at_reimport_address_ && !at_reimport_.isNull());
      shell_.import_window()->start(QString::fromStdString(cue_));
      // The old game may stay live while the CD is copied, so a non-null window is not enough; it
      // must also differ from the remembered address.
      run_->waits().until_window(
          3000, "game after reimport",
          [this] { return shell_.live() != nullptr && shell_.live() != at_reimport_address_; },
          [this] { game_after_reimport(); });
    });
  });
}

void FirstUseCheck::game_after_reimport() {
  if (shell_.live() == nullptr) return;
  wait_main_menu(*run_, [this] { final_checks(); });
}

// Judges the second import by its receipt and by the windows left on the screen. The visible
// titles go into the report for reading only, and no check depends on them.
void FirstUseCheck::final_checks() {
  check_receipt("secondReceipt");
  const Json& receipt = run_->info()["secondReceipt"];
  const ImportWindow* import = shell_.import_window();
  // The import was given the cue sheet, yet the receipt's source is compared with the raw image's
  // name.
  const std::string source = fs::path(image_).filename().string();
  run_->check("cueReimported", data_ready() && receipt.value("music", Json()) == Json(true) &&
                                   receipt.value("source", Json()) == Json(source) &&
                                   staging_folders(shell_.place().import.folder).empty() &&
                                   (import == nullptr || !import->isVisible()));
  Json titles = Json::array();
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window == import) continue;
    titles.push_back(window->windowTitle().toStdString());
  }
  run_->info()["visibleWindows"] = titles;
  LiveWindow* now = shell_.live();
  // The old window may be destroyed or merely hidden, and either leaves one game on the screen.
  run_->check("oneGameAfterReimport",
              now != nullptr && now->isVisible() && (at_reimport_.isNull() || !at_reimport_->isVisible()));
  run_->after(2000, [this] { run_->finish(); });
}

}  // namespace ostvar::windows::player_checks
