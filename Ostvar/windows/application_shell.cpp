/*
 * Decides at start-up between the import window and the game, and then keeps one current game
 * window, live_. A new game goes through begin_game(), open_game() and make_live(); once the new
 * window exists it becomes live_ and retire() puts the old one away. The current window reports
 * back through the observer methods, which pass the news to the menus, the save menus and the
 * edition if one is set. Error alerts, the question before a new import and quitting go through
 * desktop_, which set_desktop() can replace.
 */
#include "Ostvar/windows/application_shell.hpp"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

#include "Ostvar/game/command_line_saves.hpp"
#include "Ostvar/import/about_credits.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/import/verified_import.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/window_layout.hpp"
#include "bridge/events_mapping.hpp"
#include "common/player_words.hpp"

namespace ostvar::windows {

namespace {

namespace fs = std::filesystem;

// The program whose reader reads a place's command line: ostvar-preview's in
// the preview edition or when the line's first word names it.
ostvar::self_checks::Program program_of(const ShellPlace& place) {
  // The folder of the first word does not count: "/opt/bin/ostvar-preview" selects the preview.
  // The name itself must match exactly.
  const bool preview = !place.player_edition ||
                       (!place.arguments.empty() && fs::path(place.arguments.front()).filename() == "ostvar-preview");
  return preview ? ostvar::self_checks::Program::preview : ostvar::self_checks::Program::game;
}

// A reply that reports no stop.
bool no_stop(const session::LiveSnapshot& reply) { return !reply.live_stop; }

// The local time's offset from UTC at an instant, in seconds.
std::int64_t local_offset(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc(); }

// The player's desktop: modal alerts and questions, Qt's quit.
class PlayerDesktop final : public DesktopPort {
 public:
  void alert(const std::string& message) override {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationShell::kAlertTitle),
                    QString::fromUtf8(ApplicationShell::kAlertTitle), QMessageBox::Ok);
    // The player reads no engine interface codes.
    box.setInformativeText(qt_text(ov_common::player_words::without_codes(message)));
    box.setDefaultButton(QMessageBox::Ok);
    // Runs its own event loop, so the caller of fail() goes on once the player has dismissed the
    // alert.
    box.exec();
  }

  bool confirm_reimport() override {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ostvar"), QString::fromUtf8(MenuBar::kReimportQuestion));
    box.setInformativeText(QString::fromUtf8(MenuBar::kReimportDetail));
    QPushButton* import = box.addButton(QStringLiteral("Importar"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.setDefaultButton(import);
    box.exec();
    // Escape and the close box do not make `import` the clicked button, so they count as a
    // refusal.
    return box.clickedButton() == import;
  }

  void quit() override { QApplication::quit(); }
};

// The shell as its menus see it.
class ShellMenus final : public MenuPort {
 public:
  explicit ShellMenus(ApplicationShell& shell) : shell_(shell) {}
  // Asks the shell at each call, so the menus follow a replaced game window without being told of
  // it.
  LiveWindow* game_window() override { return shell_.live(); }
  void show_about() override { shell_.show_about(); }
  bool confirm_reimport() override { return shell_.desktop().confirm_reimport(); }
  void show_import() override { shell_.show_import(); }
  void quit() override { shell_.quit(); }

 private:
  ApplicationShell& shell_;
};

}  // namespace

// The initialisers run in the header's order of declaration and lean on it: desktop_ needs
// player_desktop_, line_ needs place_, line_saves_ needs both, and diagnostic_ needs line_saves_.
// They read place_ because `place` has been moved from by then. Moving one of these fields in the
// header can make another read a member that is not yet built.
ApplicationShell::ApplicationShell(ShellPlace place, settings::SettingsStore* store, QObject* parent)
    : QObject(parent),
      place_(std::move(place)),
      store_(store),
      player_desktop_(std::make_unique<PlayerDesktop>()),
      desktop_(player_desktop_.get()),
      line_(place_.line ? *place_.line : ostvar::self_checks::read_command_line(program_of(place_), place_.arguments)),
      line_saves_(game::command_line_saves(program_of(place_), line_)),
      diagnostic_(line_saves_.diagnostic) {
  // The port comes first, as both menu objects are built on it, and saves_ before menus_, which is
  // given its pointer. Destruction runs the other way round, so the port goes last of the three.
  menu_port_ = std::make_unique<ShellMenus>(*this);
  saves_ = std::make_unique<SaveMenus>(*menu_port_);
  saves_->set_settings(store_, diagnostic_);
  menus_ = std::make_unique<MenuBar>(*menu_port_, MenuBar::Place{store_, diagnostic_, saves_.get()});
  connect(qApp, &QCoreApplication::aboutToQuit, this, &ApplicationShell::will_terminate);
}

void ApplicationShell::set_desktop(DesktopPort* desktop) {
  // Null brings back the player's own desktop, so desktop_ is never null and its users need no
  // test.
  desktop_ = desktop != nullptr ? desktop : player_desktop_.get();
}

void ApplicationShell::install_menus(QMenuBar& bar) {
  // An edition's menus stand in place of the player's, not beside them. The choice is made as a
  // bar is filled: set_edition() does not change bars that were installed before it.
  if (edition_ != nullptr)
    edition_->install_menus(bar);
  else
    menus_->install(&bar);
}

ApplicationShell::~ApplicationShell() {
  // Windows that have already deleted themselves read as null here, and deleting null does
  // nothing. The rest are those whose pause has not been answered or whose deferred deletion has
  // not run.
  for (const QPointer<LiveWindow>& old : retired_) delete old.data();
  delete live_;
  // The panel is a child of the game window that was current when it opened. If that window has
  // just been deleted the panel went with it, and about_ is already null.
  delete about_.data();
}

void ApplicationShell::start() {
  // Comes before the test of the data and before the launch mode, so both find the folder cleared
  // of half-done imports.
  interrupted_removed_ = ostvar::import::remove_interrupted_imports(place_.import.folder);
  // A mode that returns true takes over the start: neither the game nor the import window is
  // opened here.
  if (mode_ != nullptr && mode_->take_launch()) return;
  if (data_ready()) {
    begin_player();
  } else {
    show_import();
  }
}

bool ApplicationShell::data_ready() const {
  return ostvar::import::installed(place_.import.manifest(), place_.import.folder);
}

settings::Difficulty ApplicationShell::initial_difficulty() const {
  // A self-check run ignores the stored difficulty, so its result does not depend on the player's
  // settings.
  if (diagnostic_ || store_ == nullptr) return settings::Difficulty::normal;
  return settings::load_difficulty(*store_);
}

void ApplicationShell::begin_player() {
  // Tested again because this also runs when an import finishes; if the data are still not
  // complete, the import window comes back instead of a game that cannot load.
  if (!data_ready()) {
    show_import();
    return;
  }
  // The result says that the window was made. A stop reported later by reset or step does not
  // change it, so the mode can be told of a game that then stops.
  if (begin_game({"MENU", static_cast<std::uint32_t>(initial_difficulty())}) && mode_ != nullptr)
    mode_->game_begun_at_menu();
}

void ApplicationShell::show_import() {
  // The window and its menu bar are built once; later calls renew just the callbacks below.
  if (!import_) {
    import_ = std::make_unique<ImportWindow>(place_.import);
    auto* bar = new QMenuBar;
    install_menus(*bar);
    import_->set_menu_bar(bar);
  }
  // Holds the shell weakly, so an import that ends after the shell is gone does nothing.
  import_->finished = [self = QPointer<ApplicationShell>(this)](const ostvar::import::Report&) {
    if (self) self->begin_player();
  };
  // A second import leaves the game behind the window: the window's button
  // returns to it, paused as it was.
  if (live_ != nullptr) {
    // Looks up live_ when the button is pressed, so it returns to the game window current at that
    // moment, not the one current when the import window was shown.
    import_->set_return_to_game([self = QPointer<ApplicationShell>(this)] {
      if (!self || self->live_ == nullptr) return;
      self->live_->show();
      self->live_->raise();
      self->live_->activateWindow();
    });
  } else {
    import_->set_return_to_game({});
  }
  import_->present();
  // The CD ostvar's command line names.
  if (const auto from = line_.value("--import-from")) {
    // The window is presented before the import starts, and the mode hears of it last, with the
    // import already started. This happens at each show_import() while the command line has that
    // value, also when the menus ask for the window.
    import_->start(qt_text(*from));
    if (mode_ != nullptr) mode_->import_started(*import_);
  }
}

// Gathers a window's options from the place, the command line and the settings, without touching
// live_. What it throws is caught in open_game().
std::unique_ptr<LiveWindow> ApplicationShell::make_live(const session::CampaignSelection& selection, bool validation) {
  LiveWindowOptions options;
  auto& setup = options.setup;
  setup.data_folder = ostvar::import::installed_folder(place_.import.folder);
  setup.command_line = line_saves_;
  setup.save_folder = save_folder();
  setup.manifest_path = place_.import.manifest();
  setup.events_mapping = ov_bridge::kEventsMapping;
  setup.source_commit = place_.source_commit;
  setup.player_edition = place_.player_edition;
  setup.diagnostic = diagnostic_;
  setup.settings = store_;
  setup.selection = selection;
  setup.validation = validation;
  // As with the difficulty, a self-check run keeps the default speed.
  if (store_ != nullptr && !diagnostic_) options.speed = settings::load_game_speed(*store_);
  // Called after the options are filled in, so the desktop has the last word on them.
  desktop_->adjust_window(options);
  auto window = std::make_unique<LiveWindow>(std::move(options));
  // The menus must be in the bar before its height is asked for. With a hint of 24, for instance,
  // a window 480 high becomes 504.
  install_menus(*window->menuBar());
  // The bar goes above the game's picture, which keeps its size.
  window->resize(window->width(), window->height() + window->menuBar()->sizeHint().height());
  LiveWindow* w = window.get();
  // The shell follows what the current window tells (a retired one no
  // longer tells it anything).
  w->set_observer(this);
  return window;
}

ov_common::Expected<LiveWindow*, std::string> ApplicationShell::open_game(const session::CampaignSelection& selection,
                                                                          bool validation) {
  // Builds the new window before giving up the old one: if make_live() throws, live_ is unchanged
  // and the error's text is returned, with no alert.
  LiveWindow* old = live_;
  std::unique_ptr<LiveWindow> made;
  try {
    made = make_live(selection, validation);
  } catch (const std::exception& error) {
    return ov_common::fail(std::string(error.what()));
  }
  // live_ changes before the old window is retired and before the menus are brought up to date,
  // because they find the game through live_. From here the window belongs to the shell through a
  // plain pointer, freed by retire() or by the destructor.
  live_ = made.release();
  if (old != nullptr) retire(old);
  saves_->refresh();
  menus_->validate();
  return live_;
}

bool ApplicationShell::begin_game(const session::CampaignSelection& selection) {
  const auto opened = open_game(selection, false);
  // The alert joins the fixed opening and the reason from open_game(). The former game window
  // stays current.
  if (!opened) {
    fail(kStartFailure + opened.error());
    return false;
  }
  // A new game: a fresh session, its first frame, then play, each only when
  // the one before reported no stop (a stop stays on the window's panel).
  QPointer<LiveWindow> w(*opened);
  // The callbacks hold the window weakly, since it may be deleted before a reply comes. A missing
  // window or a reported stop ends the chain, and the next command is not sent.
  w->perform(session::Command::reset, [w](const session::LiveSnapshot& reset) {
    if (!w || !no_stop(reset)) return;
    w->perform(session::Command::step, [w](const session::LiveSnapshot& stepped) {
      if (!w || !no_stop(stepped)) return;
      w->perform(session::Command::play);
    });
  });
  return true;
}

void ApplicationShell::retire(LiveWindow* old) {
  // Silent at once; hidden once paused; gone after that.
  if (music::GameMusic* music = old->game().cd_music(); music != nullptr) music->close();
  old->release_keys();
  // Without an observer, a late snapshot from the old window cannot revalidate the menus, and its
  // closing cannot reach quit().
  old->set_observer(nullptr);
  // Kept so that the destructor can delete the window if the shell ends before the pause is
  // answered.
  retired_.emplace_back(old);
  QPointer<LiveWindow> held(old);
  // Until the reply comes, the old window stays on screen. Deletion is deferred because this
  // callback is run by the window itself, which must still exist when the call returns.
  old->perform(session::Command::pause, [held](const session::LiveSnapshot&) {
    if (!held) return;
    held->hide();
    held->deleteLater();
  });
}

// --- What the current game window tells ------------------------------------------------------

// The menus follow each status the game reports, so the shortcuts are
// enabled as the items would be.
void ApplicationShell::snapshot_updated(const session::LiveSnapshot& snapshot) {
  menus_->validate();
  if (edition_ != nullptr) edition_->snapshot_updated(snapshot);
}

void ApplicationShell::input_recorded(std::uint64_t frame, const nlohmann::json& event) {
  if (edition_ != nullptr) edition_->input_recorded(frame, event);
}

bool ApplicationShell::recording_asked() { return edition_ != nullptr && edition_->recording_asked(); }

bool ApplicationShell::export_asked() { return edition_ != nullptr && edition_->export_asked(); }

void ApplicationShell::saves_changed() { saves_->refresh(); }

bool ApplicationShell::quit_requested() {
  quit();
  return true;
}

// Comes from the current window alone, as a retired one has lost its observer.
void ApplicationShell::closed_by_player() {
  // The application ends with its last window.
  if (import_ != nullptr && import_->isVisible()) return;
  quit();
}

void ApplicationShell::fail(const std::string& message) { desktop_->alert(message); }

// Connected to aboutToQuit in the constructor, so it runs while the game window still exists.
// There is no window if the player quits from the import window, and the game may have no saves or
// no music, hence the three tests.
void ApplicationShell::will_terminate() {
  if (live_ == nullptr) return;
  if (saves::GameSaves* saves = live_->game().saves(); saves != nullptr) saves->flush_saves();
  if (music::GameMusic* music = live_->game().cd_music(); music != nullptr) music->close();
}

ApplicationShell::AboutTexts ApplicationShell::about_texts() const {
  // The preview has fixed texts and an empty commit, which show_about() leaves out of the version
  // line.
  if (!place_.player_edition) {
    return {"Ostvar-ptbr", "0.1", "",
            "Sessão interativa de pesquisa reconstruída. Consulte a procedência e os limites dentro do aplicativo."};
  }
  AboutTexts about;
  about.name = "Ostvar";
  about.version = place_.version;
  about.commit = ostvar::import::short_commit(place_.source_commit);
  const std::string report =
      (fs::path(ostvar::import::installed_folder(place_.import.folder)) / ostvar::import::kReportName).string();
  // local_offset is passed as a function, not a number, because the offset depends on the instant:
  // summer time may hold on one date and not on another.
  about.credits =
      ostvar::import::about_credits(about.commit, ostvar::import::data_origin(report, local_offset),
                                    {ostvar::import::installed_folder(place_.import.folder), save_folder()});
  return about;
}

std::string ApplicationShell::save_folder() const {
  // The data folder's, unless the command line names a folder or asks for a
  // self-check run (which keeps the player's saved games untouched).
  if (!line_saves_.directory && !diagnostic_)
    return (fs::path(place_.import.folder) / ostvar::import::kSavesName).string();
  // An empty string means that no folder could be determined.
  return saves::save_folder(line_saves_, saves::current_environment()).value_or("");
}

void ApplicationShell::show_about() {
  const AboutTexts about = about_texts();
  // Opening the panel again replaces the old one. If the player has closed that one and it is
  // gone, about_ is null and this does nothing.
  delete about_.data();
  // Belongs to the game window, so it goes when that window is deleted; with no game it is a
  // window of its own.
  auto* panel = new QDialog(live_);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowTitle(QStringLiteral("Sobre o Ostvar"));
  auto* layout = new QVBoxLayout(panel);
  auto* name = new QLabel(qt_text(about.name), panel);
  QFont bold = name->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  name->setFont(bold);
  name->setAlignment(Qt::AlignHCenter);
  name->setObjectName(QStringLiteral("name"));
  QString version = QStringLiteral("Versão ") + qt_text(about.version);
  // Version "1.2" with commit "abc1234" reads "Versão 1.2 (abc1234)"; without a commit just
  // "Versão 1.2".
  if (!about.commit.empty()) version += QStringLiteral(" (") + qt_text(about.commit) + QStringLiteral(")");
  auto* version_label = new QLabel(version, panel);
  version_label->setAlignment(Qt::AlignHCenter);
  version_label->setObjectName(QStringLiteral("version"));
  auto* credits = new QLabel(qt_text(about.credits), panel);
  // The credits are built from folder paths and report data, whose "<" or "&" must show as written
  // and not be taken for markup.
  credits->setTextFormat(Qt::PlainText);
  credits->setWordWrap(true);
  credits->setTextInteractionFlags(Qt::TextSelectableByMouse);
  credits->setObjectName(QStringLiteral("credits"));
  QFont small = credits->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  credits->setFont(small);
  credits->setFixedWidth(420);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, panel);
  connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
  layout->addWidget(name);
  layout->addWidget(version_label);
  layout->addWidget(credits);
  layout->addWidget(buttons);
  about_ = panel;
  // Shown without blocking: the call returns at once and about_ follows the panel until it is
  // deleted.
  panel->show();
}

}  // namespace ostvar::windows
