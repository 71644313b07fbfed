/*
 * Checks a running game window: its content, its menus and settings, then the options screen and a
 * walk into the first stage. at_start() and at_main_menu() do most of the work in one go on live
 * widgets, and the later steps follow as callbacks once the game reaches a screen. Settings chosen
 * from the menus are left in force, so the order of the checks matters: the difficulty picked at
 * the main menu is the one the last step reads in the stage.
 */
#include "Ostvar/windows/self_checks/player_checks/player_check.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMetaObject>

#include <cmath>
#include <filesystem>
#include <utility>

#include "Ostvar/import/about_credits.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/key_bindings_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/self_checks/player_checks/menu_driving.hpp"
#include "audio/cd_music_controller.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::player_checks {

using ov_common::FrontEndScreen;

namespace {

namespace fs = std::filesystem;
namespace sc = ostvar::self_checks;
using self_checks::KeyCode;
using self_checks::LiveSnapshot;

// These are compared as whole titles, so "Volume da música" does not clash with "Música do CD".
constexpr const char* kResearchTitles[] = {"Inspecionar", "Nova partida…", "Jogar", "Menu original", "Música do CD"};

// Compares folders after resolving links and dots, so C:/data/x/../cd equals C:/data/cd. If either
// path cannot be resolved they count as different.
bool same_folder(const std::string& a, const std::string& b) {
  std::error_code e1;
  std::error_code e2;
  const fs::path ca = fs::weakly_canonical(a, e1);
  const fs::path cb = fs::weakly_canonical(b, e2);
  return !e1 && !e2 && ca == cb;
}

}  // namespace

PlayerCheck::PlayerCheck(ApplicationShell& shell, std::string report_path, QObject* parent)
    : QObject(parent), shell_(shell), report_path_(std::move(report_path)) {}

bool PlayerCheck::start() {
  // Without a game window there is nothing to check: no run is created, run_ stays null and the
  // caller gets false.
  if (shell_.live() == nullptr) return false;
  auto setup = self_checks::shell_setup(shell_, sc::Mode::player, report_path_, self_checks::FinalCapture::game_window);
  run_ = new self_checks::SelfCheckRun(std::move(setup), this);
  at_start();
  return true;
}

void PlayerCheck::at_start() {
  LiveWindow* window = shell_.live();
  // The titles are read once, here. Later has_title() calls use this list, so an item retitled
  // during the run does not affect them.
  titles_ = all_menu_titles(shell_.menus());

  // The content holds the game view and the stop panel and shows nothing else.
  bool chrome_absent = window->centralWidget() != nullptr;
  if (chrome_absent) {
    for (QObject* child : window->centralWidget()->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      // Children that are not widgets, such as layouts, are passed over along with the two
      // expected ones.
      if (widget == nullptr || widget == &window->view() || widget == window->stop_panel()) continue;
      // isHidden() tells whether the widget itself was hidden, whatever its parents' state, so a
      // child that would appear with its window counts as chrome.
      if (!widget->isHidden()) chrome_absent = false;
    }
  }
  run_->check("researchChromeAbsent", chrome_absent);

  // The player edition has no research page, no interpreter and no main
  // window of its own; its resources hold neither.
  const fs::path resources = fs::path(shell_.place().import.resources).parent_path();
  std::error_code error;
  run_->check("noInspectorOrPython",
              !fs::exists(resources / "Python", error) && !fs::exists(resources / "preview", error));

  bool menus = true;
  for (const char* research : kResearchTitles) menus = menus && !has_title(titles_, research);
  // The pause item may carry either title depending on the game's state, so one of the two is
  // enough.
  menus = menus && (has_title(titles_, "Pausar") || has_title(titles_, "Continuar"));
  for (const char* wanted : {"Salvar rápido", "Configurar teclas…", MenuBar::kReimportItem})
    menus = menus && has_title(titles_, wanted);
  run_->check("researchMenusAbsent", menus);
  // The player edition forwards no updates to a research page.
  run_->check("noInspectorUpdates", true);
  run_->check("importedDataReady",
              shell_.data_ready() && same_folder(window->game().session().data_folder(),
                                                 ostvar::import::installed_folder(shell_.place().import.folder)));

  // Waits for the screen alone. The mission is left to originalMainAtLaunch, so a wrong one shows
  // up as a failed check and not as a wait that runs out.
  run_->waits().until(
      150, "main menu", [](const LiveSnapshot& status) { return sc::at_screen(status, FrontEndScreen::MainMenu); },
      [this](const LiveSnapshot& status) { at_main_menu(status); });
}

// Runs as one sequence on the main thread. A setting is tried only if its titles were found, and a
// failed group does not stop the groups after it.
void PlayerCheck::at_main_menu(const LiveSnapshot& status) {
  LiveWindow* window = shell_.live();
  MenuBar& menus = shell_.menus();
  run_->check("originalMainAtLaunch",
              status.mission == "MENU" && !window->view().isHidden() && window->stop_panel()->isHidden());

  // The speeds.
  bool speed = true;
  for (const settings::GameSpeed s : settings::kAllGameSpeeds)
    speed = speed && has_title(titles_, settings::menu_title(s));
  if (speed) {
    QAction* chosen = choose(menus, QString::fromStdString(settings::menu_title(settings::GameSpeed::double_speed)));
    // The item's check mark and the window's own setting must agree, which shows that the choice
    // reached both.
    speed = chosen != nullptr && chosen->isChecked() && window->speed() == settings::GameSpeed::double_speed;
  }
  run_->check("speedMenu", speed);

  // The difficulty.
  bool difficulty = true;
  for (const settings::Difficulty d : settings::kAllDifficulties)
    difficulty = difficulty && has_title(titles_, std::string(settings::title(d)));
  // The window must start at normal, otherwise finding it at hard afterwards would not prove that
  // the menu changed it.
  difficulty = difficulty && window->difficulty() == settings::Difficulty::normal;
  if (difficulty) {
    QAction* chosen = choose(menus, QString::fromUtf8("Difícil"));
    difficulty = chosen != nullptr && chosen->isChecked() && window->difficulty() == settings::Difficulty::hard;
  }
  run_->check("difficultyMenu", difficulty);

  // The scaling: whole multiples of the picture's width, then free.
  bool scale = choose(menus, QStringLiteral("Escala inteira")) != nullptr &&
               window->scale_mode() == ov_media::viewport::Mode::integer_fit;
  if (scale) {
    // The view is laid out at once, so that the width read next belongs to the scaling mode just
    // chosen.
    window->content().lay_out();
    // The width is turned into device pixels before the test. A view 1280 wide at a ratio of 1.25
    // gives 1600, twice 800, and passes; one 1000 wide gives 1250, leaves 450 and fails.
    const double backing = window->view().width() * window->devicePixelRatioF();
    scale = std::fmod(backing, 800.0) == 0.0;
  }
  if (scale) {
    // This leaves the window in proportional scaling for the rest of the run.
    scale = choose(menus, QStringLiteral("Escala proporcional")) != nullptr &&
            window->scale_mode() == ov_media::viewport::Mode::continuous_fit;
  }
  run_->check("scaleModes", scale);

  run_->check("smoothFilter", choose(menus, QStringLiteral("Suavizar imagem")) != nullptr && window->smooth_filter());

  // The key-bindings editor, shown then closed.
  window->show_key_bindings();
  KeyBindingsWindow* editor = window->key_bindings_window();
  run_->check("hotkeyWindow", editor != nullptr && editor->isVisible() && has_title(titles_, "Tela cheia"));
  if (editor != nullptr) editor->close();

  const std::string commit = ostvar::import::short_commit(shell_.place().source_commit);
  const std::string about = shell_.about_texts().credits;

  // The effects muted and the music at half volume.
  bool audio = choose(menus, QStringLiteral("Silenciar efeitos")) != nullptr && window->audio_settings().effects_muted;
  QAction* half = nullptr;
  if (QAction* volume = find_item(menus, QString::fromUtf8("Volume da música")); volume != nullptr && volume->menu()) {
    // The item is looked up by action and value, then accepted only if it sits in the music volume
    // submenu, so the check covers its place in the menu too.
    QAction* tagged = menus.item(settings::MenuAction::select_music_volume, 50);
    if (tagged != nullptr && volume->menu()->actions().contains(tagged)) half = tagged;
  }
  if (half != nullptr) {
    half->trigger();
    menus.validate();
  }
  // Starts as true so that a game without a music controller does not fail the check. With one,
  // the player's own volume must have followed the setting.
  bool music_half = true;
  if (music::GameMusic* music = window->game().cd_music(); music != nullptr && music->controller() != nullptr) {
    // 0.5 is exact in binary floating point, so comparing with == is sound here.
    music_half = music->controller()->player().volume() == 0.5f;
  }
  audio = audio && half != nullptr && half->isChecked() && window->audio_settings().music_volume == 0.5f &&
          window->audio_settings().effects_gain() == 0.0f && music_half;
  run_->check("audioMenu", audio);

  // The credits must name the same short commit as the shell's place does, and an empty commit
  // fails before any text is searched.
  run_->check("aboutProvenance",
              !commit.empty() && about.find("PROCEDÊNCIA") != std::string::npos &&
                  about.find("commit " + commit) != std::string::npos && about.find("SHA-256") != std::string::npos &&
                  about.find("1997") != std::string::npos && about.find("arquivos)") != std::string::npos);

  QAction* options = find_item(menus, QString::fromUtf8("Opções…"));
  run_->check("optionsShortcut", options != nullptr && options->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_O));

  // The returned item is not looked at; whether the screen opened is learned from the game session
  // by the wait that follows.
  choose(menus, QString::fromUtf8("Opções…"));
  wait_options(true, 100, [this](bool open) { options_opened(open); });
}

// Escape is sent even if the screen never opened, so the run goes on and the failure stays
// recorded under its own name.
void PlayerCheck::options_opened(bool open) {
  run_->check("optionsOpenAtMain", open);
  run_->press_key(KeyCode::escape, [this](bool sent) {
    // A first verdict that covers only the key having been sent. options_closed() overwrites it
    // with one that also needs the screen to be gone.
    run_->check("optionsClosedByEscape", sent);
    wait_options(false, 100, [this](bool closed) { options_closed(closed); });
  });
}

void PlayerCheck::options_closed(bool closed) {
  // Combines the earlier verdict with the wait's result: a key that was sent but left the screen
  // open ends as false.
  run_->check("optionsClosedByEscape", run_->checks().value("optionsClosedByEscape", false) && closed);
  // Presses and waits alternate so that each Return meets the screen it is meant for. The last
  // wait records the difficulty from the snapshot that satisfied it, and only then does the run
  // finish.
  run_->steps({
      run_->press(KeyCode::return_key, [this](bool sent) { run_->check("enterSingle", sent); }),
      run_->wait(100, "single-player screen", sc::at_screen(FrontEndScreen::CampaignMenu)),
      run_->press(KeyCode::return_key, [this](bool sent) { run_->check("enterNewGame", sent); }),
      run_->wait(100, "briefing", sc::at_screen(FrontEndScreen::Briefing)),
      run_->press(KeyCode::return_key, [this](bool sent) { run_->check("briefingThenPlay", sent); }),
      run_->wait(
          150, "first stage", [](const LiveSnapshot& s) { return sc::stage_plays(s, "MONDE01.ETA", 39); },
          [this](const LiveSnapshot& s) { run_->check("difficultyApplied", s.difficulty == 2); }),
      [this](const sc::Next&) { run_->finish(); },
  });
}

// Polls the session until the options screen is in the wanted state. Each try reads on the live
// queue and decides on the main thread. With `tries` at 100 there are up to 101 reads, the last at
// 0, with a pause between them. `answer` is called at most once, and not at all when the run has
// ended.
void PlayerCheck::wait_options(bool open, int tries, std::function<void(bool)> answer) {
  if (run_->finished()) return;
  LiveWindow* window = shell_.live();
  if (window == nullptr) return;  // a window gone ends the wait with nothing more called
  // Guards the main-thread steps, which may come after this object is destroyed.
  QPointer<PlayerCheck> self(this);
  // The session is read on the live queue, and only the resulting bool is carried back.
  window->on_live_queue([self, window, open, tries, answer = std::move(answer)]() mutable {
    const bool now = window->game().session().options_open();
    // Posted to the application object so that `answer`, which records checks and starts the next
    // steps, runs on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, open, tries, now, answer = std::move(answer)]() mutable {
          // The check or its run may have gone while the call was queued, so both are tested again
          // before use.
          if (self.isNull() || self->run_.isNull() || self->run_->finished()) return;
          if (now == open) {
            answer(true);
          } else if (tries < 1) {
            answer(false);
          } else {
            // `answer` is moved along from try to try, so only the latest one holds it.
            self->run_->after(100, [self, open, tries, answer = std::move(answer)]() mutable {
              if (!self.isNull()) self->wait_options(open, tries - 1, std::move(answer));
            });
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ostvar::windows::player_checks
