/*
 * Builds the preview edition around an ApplicationShell and drives it. The constructor registers
 * this object as the shell's edition and assembles the menus; launch() then reads the options,
 * makes the research window, the game window adapter and the session, starts the engine, loads the
 * page and starts the game and the modes. From then on snapshots and recorded input go through
 * session_ to the page, while menu actions ask the shell for its live game window each time.
 * session_ and page_loaded_ decide what may reach the page, and cd_image_ carries the chosen CD
 * image from one game to the next.
 */
#include "Ostvar/windows/preview/preview_shell.hpp"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/settings/menu_rules.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/campaign_chooser.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/preview/research_game_window.hpp"
#include "Ostvar/windows/preview/research_session.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/campaign_modes.hpp"
#include "Ostvar/windows/self_checks/game_progress.hpp"
#include "Ostvar/windows/self_checks/preview_checks/preview_modes.hpp"
#include "Ostvar/windows/self_checks/save_checks/save_modes.hpp"
#include "Ostvar/windows/self_checks/self_check_run.hpp"
#include "audio/cd_music_controller.hpp"
#include "audio/cd_music_player.hpp"
#include "bridge/engine_table.hpp"
#include "common/shown_text.hpp"

namespace ostvar::windows {

namespace {

namespace preview = settings::preview;
using settings::MenuAction;

// Works on its own copy and runs inside the constructor's initializer list, so the flag is already
// cleared when the ApplicationShell is built from it.
ShellPlace preview_place(ShellPlace place) {
  place.player_edition = false;
  return place;
}

// The action of a menu titled `title` (a submenu's own action for a submenu); none when absent.
QAction* find_item(const QMenu* menu, const QString& title) {
  // A null menu is accepted so that build_menus() can pass the result of find_menu() straight in.
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions()) {
    // The match is exact and the first one wins. A title changed in the player's menu is no longer
    // found here, and build_menus() then leaves the item out without any message.
    if (action->text() == title) return action;
  }
  return nullptr;
}

// The player menu titled `title`; none when absent.
QMenu* find_menu(const std::vector<QMenu*>& menus, const QString& title) {
  for (QMenu* menu : menus) {
    if (menu->title() == title) return menu;
  }
  return nullptr;
}

// Null when there is no game window, the game has no CD music, or the music has no controller.
// Callers look it up for each action instead of keeping it, because it belongs to the window that
// is live at that moment.
ov_audio::cd_music::Controller* music_controller(LiveWindow* live) {
  if (live == nullptr) return nullptr;
  music::GameMusic* music = live->game().cd_music();
  return music != nullptr ? music->controller() : nullptr;
}

}  // namespace

std::optional<std::string> PreviewDesktop::launch_engine(ResearchSession& session) { return session.launch_engine(); }

void PreviewDesktop::schedule(ostvar::self_checks::Scheduler& clock, std::uint32_t delay_ms,
                              std::function<void()> work) {
  // The clock takes a signed delay, so delay_ms has to fit an int: with 32 bits, at most
  // 2147483647 ms, a little under 25 days.
  clock.after(static_cast<int>(delay_ms), std::move(work));
}

void PreviewDesktop::refuse(const std::string& routine) {
  std::fprintf(stderr, "ostvar-preview: %s: no mode of this program starts it\n", routine.c_str());
}

std::optional<std::string> PreviewDesktop::choose_cd_image(QWidget* window) {
  const QString file = QFileDialog::getOpenFileName(window, QString::fromUtf8(PreviewShell::kCdImagePrompt));
  // A cancelled dialog gives an empty name; turning it into none lets select_cd_music() keep the
  // image chosen before.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

PreviewShell::PreviewShell(ShellPlace place, std::string session_root, settings::SettingsStore* store, QObject* parent)
    : QObject(parent),
      shell_(std::make_unique<ApplicationShell>(preview_place(std::move(place)), store)),
      root_(std::move(session_root)) {
  launched_ = presentation::uptime_seconds();
  wall_ = std::make_unique<self_checks::QtScheduler>(this);
  // The progress callback asks for the live window on each call, so the clock follows games opened
  // after this point. It is built on wall_, which therefore has to be made first; being declared
  // after shell_ and wall_, it is also destroyed before both.
  launch_clock_ = std::make_unique<ostvar::self_checks::GameClock>(
      [this] { return self_checks::game_progress(shell_->live()); }, *wall_);
  shell_->set_edition(this);
  build_menus();
}

PreviewShell::~PreviewShell() {
  // Detached first: shell_ is the first member declared and so the last destroyed, and it must not
  // call back into an edition whose session and menus are already gone. The session then goes
  // before the game window it holds a reference to.
  shell_->set_edition(nullptr);
  session_.reset();
  game_window_.reset();
  // These menus have no parent, so nothing else deletes them. "Editar" is in menus_ only and stays
  // with its owner, and player actions that were merely added to these menus are not deleted with
  // them.
  for (QMenu* menu : own_menus_) delete menu;
}

void PreviewShell::install(QMenuBar* bar) const {
  // A menu bar does not take ownership of a menu added this way, so the same menu objects can
  // stand on the bars of several windows.
  for (QMenu* menu : menus_) bar->addMenu(menu);
}

void PreviewShell::install_menus(QMenuBar& bar) { install(&bar); }

// The game window's updates reach the page unless it plays directly with
// the research window hidden and nothing recorded.
void PreviewShell::snapshot_updated(const session::LiveSnapshot& snapshot) {
  const LiveWindow* live = shell_->live();
  const bool recording = live != nullptr && live->recording();
  // research_ may be used here because launch() makes it before session_. For example, in direct
  // play with the research window hidden and no recording, the snapshot is dropped; once
  // show_inspector() has shown the window, the next one goes through.
  if (!session_ || (launch_.direct_play && !research_->isVisible() && !recording)) return;
  session_->forward_update(session::to_json(snapshot));
}

void PreviewShell::input_recorded(std::uint64_t frame, const nlohmann::json& event) {
  if (session_) session_->forward_recorded(frame, event);
}

// True means that the page's recording took the request; false means that nothing was done here,
// because the launch has not got as far as loading the page. export_asked() follows the same rule.
bool PreviewShell::recording_asked() {
  if (!session_ || !page_loaded_) return false;
  session_->toggle_recording();
  return true;
}

bool PreviewShell::export_asked() {
  if (!session_ || !page_loaded_) return false;
  session_->export_recording();
  return true;
}

// Runs once, from the constructor. Player items are shared, not copied: the same QAction stands in
// the player's menu and in this one, so its text, check mark, enabled state and handler stay
// common to both.
void PreviewShell::build_menus() {
  MenuBar& player = shell_->menus();
  const auto& player_menus = player.menus();
  // Run each time a menu is about to open, since what the items depend on, such as a live game,
  // can change between two openings.
  const auto validate = [this] {
    shell_->menus().validate();
    shell_->save_menus().validate();
    validate_music_menu();
  };

  // The application menu.
  auto* app = new QMenu(QStringLiteral("Ostvar-ptbr"));
  connect(app->addAction(QStringLiteral("Sobre Ostvar-ptbr")), &QAction::triggered, this,
          [this] { shell_->show_about(); });
  app->addSeparator();
  QAction* quit = app->addAction(QStringLiteral("Encerrar Ostvar-ptbr"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, [this] { shell_->quit(); });
  menus_.push_back(app);
  own_menus_.push_back(app);

  // "Editar" is the player edition's.
  if (QMenu* edit = find_menu(player_menus, QStringLiteral("Editar")); edit != nullptr) menus_.push_back(edit);

  // "Jogo": the research items, then the player edition's game items
  // without the difficulty, the saved-game manager and the re-import.
  auto* game = new QMenu(QStringLiteral("Jogo"));
  connect(game, &QMenu::aboutToShow, this, validate);
  QAction* play = game->addAction(QStringLiteral("Jogar"));
  play->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  connect(play, &QAction::triggered, this, &PreviewShell::show_game);
  QAction* inspect = game->addAction(QStringLiteral("Inspecionar"));
  inspect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
  connect(inspect, &QAction::triggered, this, &PreviewShell::show_inspector);
  connect(game->addAction(QStringLiteral("Menu original")), &QAction::triggered, this,
          &PreviewShell::show_original_menu);
  QAction* fresh = game->addAction(QString::fromUtf8("Nova partida…"));
  fresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  connect(fresh, &QAction::triggered, this, &PreviewShell::show_campaign_chooser);
  for (const MenuAction action : {MenuAction::show_options, MenuAction::show_hotkeys, MenuAction::toggle_modern_hotkeys,
                                  MenuAction::toggle_modern_paths}) {
    if (QAction* item = player.item(action); item != nullptr) game->addAction(item);
  }
  game->addSeparator();
  if (QAction* pause = player.item(MenuAction::toggle_pause); pause != nullptr) game->addAction(pause);
  // This is the player's "Jogo", not the menu being built. If it is missing the pointer is null,
  // find_item() finds nothing, and the speed and saving items are all skipped.
  const QMenu* player_game = find_menu(player_menus, QStringLiteral("Jogo"));
  if (QAction* speed = find_item(player_game, QStringLiteral("Velocidade")); speed != nullptr) game->addAction(speed);
  game->addSeparator();
  // The order here is the order in the menu. The ellipsis in "Salvar partida…" is a single
  // character; three dots would not match.
  for (const char* title :
       {"Salvar rápido", "Carregar rápido", "Salvar partida…", "Carregar partida", "Salvamento automático"}) {
    if (QAction* item = find_item(player_game, QString::fromUtf8(title)); item != nullptr) game->addAction(item);
  }
  menus_.push_back(game);
  own_menus_.push_back(game);

  // "Música do CD".
  auto* music = new QMenu(QString::fromUtf8("Música do CD"));
  connect(music, &QMenu::aboutToShow, this, &PreviewShell::validate_music_menu);
  select_cd_ = music->addAction(QString::fromUtf8("Selecionar imagem original do CD…"));
  connect(select_cd_, &QAction::triggered, this, &PreviewShell::select_cd_music);
  // The handler captures the track by value because the loop variable is gone by the time the item
  // is triggered. For 2 the title becomes "Ouvir faixa original 2 · manual".
  for (const int track : {2, 3}) {
    QAction* item = music->addAction(QString::fromUtf8("Ouvir faixa original %1 · manual").arg(track));
    item->setData(track);
    connect(item, &QAction::triggered, this, [this, track] { audition_cd_music(track); });
    // music_items_ gathers the items that need a music controller, which validate_music_menu()
    // switches together. select_cd_ stays out because it has a different condition.
    music_items_.push_back(item);
  }
  QAction* stop = music->addAction(QStringLiteral("Parar música"));
  connect(stop, &QAction::triggered, this, &PreviewShell::stop_cd_music);
  music_items_.push_back(stop);
  mute_ = music->addAction(QString::fromUtf8("Silenciar música"));
  mute_->setCheckable(true);
  connect(mute_, &QAction::triggered, this, &PreviewShell::mute_cd_music);
  music_items_.push_back(mute_);
  menus_.push_back(music);
  own_menus_.push_back(music);

  // "Janela": the player edition's, without the smoothing item.
  auto* window = new QMenu(QStringLiteral("Janela"));
  connect(window, &QMenu::aboutToShow, this, validate);
  const QMenu* player_window = find_menu(player_menus, QStringLiteral("Janela"));
  for (const char* title : {"Minimizar", "Fechar"}) {
    if (QAction* item = find_item(player_window, QString::fromUtf8(title)); item != nullptr) window->addAction(item);
  }
  for (const MenuAction action : {MenuAction::toggle_full_screen, MenuAction::fit_game, MenuAction::integer_game}) {
    if (QAction* item = player.item(action); item != nullptr) window->addAction(item);
  }
  menus_.push_back(window);
  own_menus_.push_back(window);
  // Sets the first state before any menu has opened; with no game yet, the CD items start
  // disabled.
  validate_music_menu();
}

void PreviewShell::validate_music_menu() {
  LiveWindow* live = shell_->live();
  // Choosing an image needs only a live game that is not a validation run, while the other items
  // need a controller. So in an ordinary game without a controller this item is enabled, and both
  // tracks, the stop and the mute item are disabled.
  if (select_cd_ != nullptr) select_cd_->setEnabled(live != nullptr && !live->validation());
  ov_audio::cd_music::Controller* host = music_controller(live);
  for (QAction* item : music_items_) item->setEnabled(host != nullptr);
  if (mute_ != nullptr) mute_->setChecked(host != nullptr && host->player().muted());
}

void PreviewShell::launch() {
  // The start-up from the command line as its reader took it.
  launch_ = preview::read_launch(shell_->line().options);
  std::string plan_problem;
  // The plan file is read only when the option names one; otherwise both the text and the problem
  // stay empty. A problem that page_scripts() reports is printed below and does not stop the
  // launch.
  const std::optional<std::string> plan_text =
      launch_.test_b_plan ? preview::read_plan_file(*launch_.test_b_plan, &plan_problem) : std::nullopt;
  const auto scripts = preview::page_scripts(launch_, plan_text, plan_problem);
  if (scripts.plan_problem) {
    std::fprintf(stderr, "ostvar-preview: %s; no test plan is given to the page\n",
                 ov_common::shown_text::masked(*scripts.plan_problem).c_str());
  }

  research_ = std::make_unique<ResearchWindow>(root_, scripts.scripts);
  game_window_ = std::make_unique<ResearchGameWindow>(*shell_);
  // The session receives references to both windows, so they have to exist first. The cast is
  // written out because ResearchSessionPort is a private base: the conversion is allowed inside
  // this class but not inside make_unique.
  session_ = std::make_unique<ResearchSession>(*research_, session_place(), launch_, *game_window_,
                                               static_cast<ResearchSessionPort&>(*this));
  install(research_->menuBar());
  research_->centre();
  if (!launch_.direct_play) research_->present();
  // Told before start_self_check() at the end of the launch, so the check already knows of the
  // window when it starts.
  if (research_->isVisible()) session_->self_check().window_visible();

  // A failure ends the launch here: the page is not loaded, page_loaded_ stays false, and neither
  // a game nor a mode starts.
  if (const auto error = desktop_->launch_engine(*session_)) {
    fail(kEngineFailure + *error);
    return;
  }

  research_->load_page(launch_.page);
  // Set as soon as load_page() returns, without waiting for a signal from the page, so script run
  // in the page has to allow for functions that are not defined yet.
  page_loaded_ = true;
  if (launch_.direct_play) start_play();
  // Comes after start_play() so that modes marked at_once find the game already asked for. It also
  // runs when start_play() stopped at the import window.
  schedule_modes();
  session_->start_self_check();
}

void PreviewShell::quit() { shell_->quit(); }

void PreviewShell::fail(const std::string& message) {
  // While a self-check runs, the message becomes its failed result, so the run ends with an answer
  // and does not put up the shell's alert.
  if (session_ && session_->running_self_check()) {
    session_->self_check().finish({{"passed", false}, {"error", message}});
    return;
  }
  shell_->fail(message);
}

ResearchSession::Place PreviewShell::session_place() const {
  const auto& place = shell_->place();
  ResearchSession::Place out;
  out.session_root = root_;
  // The root should have no trailing separator: "/a/preview" gives "/a", but "/a/preview/" would
  // give "/a/preview".
  out.resources = std::filesystem::path(root_).parent_path().string();
  out.data_folder = ostvar::import::installed_folder(place.import.folder);
  std::error_code error;
  const std::string library = ov_bridge::engine_library_path();
  // With an error code this call reports file system errors instead of throwing them. On an error,
  // or for an empty path, the path is passed on as the engine table gave it.
  const auto canonical = std::filesystem::weakly_canonical(library, error);
  out.engine_library = error || library.empty() ? library : canonical.string();
  if (!place.source_commit.empty()) out.commit = place.source_commit;
  out.launched = launched_;
  return out;
}

void PreviewShell::start_play() {
  // Without a complete import the player's start meets the first-use window,
  // as in ostvar; once the CD is imported, the game starts at the main menu.
  // (A self-check's start is the check's to judge.)
  const bool player_start =
      launch_.start == preview::StartKind::mission && launch_.start_mission == preview::kMainMenuMission;
  if (player_start && !shell_->data_ready()) {
    shell_->show_import();
    if (ImportWindow* welcome = shell_->import_window(); welcome != nullptr) {
      // The report is not looked at: start_play() runs again and asks data_ready() afresh, so an
      // import that left the data incomplete comes back to this branch. The QPointer turns the
      // call into nothing if the shell is gone by then.
      welcome->finished = [self = QPointer<PreviewShell>(this)](const ostvar::import::Report&) {
        if (self) self->start_play();
      };
    }
    return;
  }
  switch (launch_.start) {
    case preview::StartKind::none:
      return;
    case preview::StartKind::mission:
      begin(launch_.start_mission);
      return;
    case preview::StartKind::chooser:
      show_campaign_chooser();
      // The chooser is shown at once, but its exercise waits for the launch clock, so the two are
      // separate steps.
      desktop_->schedule(*launch_clock_, preview::kChooserExerciseDelayMs,
                         [this] { start_mode("exerciseCampaignChooser", {}); });
      return;
  }
}

void PreviewShell::schedule_modes() {
  // Each mode takes the first branch that fits: benchmark routine, save check, at_once, then the
  // delayed start. A benchmark or save mode marked at_once is therefore still scheduled with its
  // delay_ms.
  for (const auto& mode : launch_.modes) {
    // The native benchmark and the horizon run.
    if (mode.routine == "startNativeBenchmark" || mode.routine == "startNativeHorizon") {
      // The shell is checked when the work starts and again when the benchmark reports back, as it
      // may have been destroyed in between.
      desktop_->schedule(*launch_clock_, mode.delay_ms, [self = QPointer<PreviewShell>(this), routine = mode.routine] {
        if (!self) return;
        preview_checks::start_benchmark_mode(*self->shell_, routine, [self] {
          if (self && self->session_) self->session_->stop();
        });
      });
      continue;
    }
    // The self-checks of saved games and of the legacy pause screen.
    if (const auto check = ostvar::self_checks::mode_of_option(mode.option);
        check && save_checks::is_save_mode(*check)) {
      desktop_->schedule(*launch_clock_, mode.delay_ms,
                         [self = QPointer<PreviewShell>(this), check = *check, paths = mode.values] {
                           if (self) save_checks::start_save_mode(check, self->shell(), paths);
                         });
      continue;
    }
    if (mode.at_once) {
      start_mode(mode.routine, mode.values);
      continue;
    }
    // Routine and values are copied into the work, so it does not depend on the loop's reference
    // when it runs later.
    desktop_->schedule(*launch_clock_, mode.delay_ms,
                       [self = QPointer<PreviewShell>(this), routine = mode.routine, values = mode.values] {
                         if (self) self->start_mode(routine, values);
                       });
  }
}

void PreviewShell::start_mode(const std::string& routine, const std::vector<std::string>& values) {
  // The campaign's walks: the menu, campaign, defeat, play and play-stop checks.
  if (campaign_checks::start_campaign_mode(routine, values, *this)) return;
  desktop_->refuse(routine);
}

bool PreviewShell::begin(const std::string& mission) {
  // Starts at normal difficulty whatever the mission. The CD image can only be applied after this
  // call, because the music belongs to the game that it starts.
  if (!shell_->begin_game({mission, static_cast<std::uint32_t>(settings::Difficulty::normal)})) return false;
  if (cd_image_) {
    if (LiveWindow* live = shell_->live(); live != nullptr && live->game().cd_music() != nullptr) {
      live->game().cd_music()->configure(cd_image_);
    }
  }
  return true;
}

void PreviewShell::show_original_menu() { begin(preview::kMainMenuMission); }

void PreviewShell::show_game() {
  LiveWindow* live = shell_->live();
  // With no game to show, the chooser opens in its place.
  if (live == nullptr) {
    show_campaign_chooser();
    return;
  }
  // The optional call does nothing when the page has not defined the function, as while it is
  // still loading.
  if (page_loaded_ && research_) research_->page()->runJavaScript(QStringLiteral("window.followNativeGame?.();"));
  live->show();
  live->raise();
  live->activateWindow();
}

void PreviewShell::show_inspector() {
  // The inspector needs a steady flow of snapshots; showing the research window below also makes
  // snapshot_updated() forward them.
  if (LiveWindow* live = shell_->live(); live != nullptr) live->game().set_periodic_snapshots(true);
  if (research_) research_->present();
}

void PreviewShell::show_campaign_chooser() {
  // Made on first use and then reused with its callbacks. If creation fails, chooser_ stays empty
  // and the next call tries again.
  if (!chooser_) {
    auto made = CampaignChooser::create(shell_->place().import.manifest());
    if (!made) {
      fail(kChooserFailure + made.error().description);
      return;
    }
    chooser_ = std::move(*made);
    // Does not go through begin(), which would replace the chosen difficulty with normal; the CD
    // image therefore has to be applied here as well.
    chooser_->selected = [self = QPointer<PreviewShell>(this)](const std::string& mission, std::uint32_t difficulty) {
      if (!self) return;
      // If the game does not start, the chooser stays open for another choice.
      if (!self->shell_->begin_game({mission, difficulty})) return;
      // The chooser gives way to the game it started.
      self->chooser_->hide();
      if (self->cd_image_) {
        LiveWindow* live = self->shell_->live();
        if (live != nullptr && live->game().cd_music() != nullptr) live->game().cd_music()->configure(self->cd_image_);
      }
    };
    chooser_->cancelled = [self = QPointer<PreviewShell>(this)] {
      // The live check matters: without a game, show_game() would open the chooser that was just
      // cancelled.
      if (self && self->shell_->live() != nullptr) self->show_game();
    };
  }
  LiveWindow* live = shell_->live();
  if (live != nullptr) {
    // Held keys are released first, since their key-up events would go to the chooser once it has
    // the focus.
    live->release_keys();
    live->perform(session::Command::menu);
  }
  chooser_->show_chooser(live != nullptr);
}

void PreviewShell::select_cd_music() {
  LiveWindow* live = shell_->live();
  if (live == nullptr || live->validation()) return;
  const auto image = desktop_->choose_cd_image(live);
  if (!image) return;
  // Kept even when this game has no CD music, so that the next game started from here is
  // configured with it.
  cd_image_ = image;
  if (music::GameMusic* music = live->game().cd_music(); music != nullptr) music->configure(cd_image_);
}

void PreviewShell::audition_cd_music(int track) {
  if (ov_audio::cd_music::Controller* host = music_controller(shell_->live()); host != nullptr) host->audition(track);
}

void PreviewShell::stop_cd_music() {
  if (ov_audio::cd_music::Controller* host = music_controller(shell_->live()); host != nullptr) host->stop_automatic();
}

void PreviewShell::mute_cd_music() {
  ov_audio::cd_music::Controller* host = music_controller(shell_->live());
  if (host != nullptr) host->mute(!host->player().muted());
  // Qt has already flipped the check mark when this runs, so it is set again from the player's
  // real state. Without a controller a click would otherwise leave the item checked with nothing
  // muted.
  if (mute_ != nullptr) mute_->setChecked(host != nullptr && host->player().muted());
}

}  // namespace ostvar::windows
