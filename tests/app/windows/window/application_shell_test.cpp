// The application as a player starts it, under a virtual display: the
// start-up on an imported synthetic CD and on an empty data folder, the
// menus over the game (their items, their enabling on each status the game
// reports, their shortcuts), a new player's first game through the legacy
// menus with a save, a game replacing another, the re-import question and
// the About panel (pictures for a person to look at when OV_WINDOW_SHOTS
// names a folder).
#include "Ostvar/windows/application_shell.hpp"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ostvar/presentation/presenter.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/windows/alert_sheet.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/save_menus.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/front_end_shell.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace application_shell_test {

using ov_common::FrontEndScreen;
namespace {

using window_waits::command;
using window_waits::run_until;
namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::settings::MenuAction;
using ostvar::windows::ApplicationShell;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using ostvar::windows::MenuBar;
using window_waits::Snapshot;

// The session's legacy screen (0: the game plays) and its frames, read on the live queue.
struct SessionState {
  std::int64_t mode = -1;
  std::uint64_t frames = 0;
};
SessionState session_state(LiveWindow& window) {
  auto state = std::make_shared<std::optional<SessionState>>();
  window.on_live_queue([&window, state] {
    ov_bridge::LiveSession* session = window.game().session().bridge();
    SessionState s;
    if (session != nullptr) {
      s.mode = ov_bridge::live_shell_mode(session);
      ov_bridge::LiveStatus status{};
      ov_bridge::live_status(session, &status);
      s.frames = status.frames;
    }
    *state = s;
  });
  EXPECT_TRUE(run_until([&] { return state->has_value(); }));
  return state->value_or(SessionState{});
}

bool wait_for_screen(LiveWindow& window, FrontEndScreen screen) {
  return run_until([&] { return session_state(window).mode == ov_common::screen_number(screen); });
}

void press_enter(LiveWindow& window) {
  window.view().input().router_key(13, true);
  window.view().input().router_key(13, false);
}

// A key as the X server hands it to the application, through the window
// (the shortcuts first, then the game view): its press and its release.
void key_event(LiveWindow& window, bool press, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::simulateEvent(window.windowHandle(), press, key, modifiers, QString(), false);
}
void tap(LiveWindow& window, Qt::Key key) {
  key_event(window, true, key);
  key_event(window, false, key);
}
// Control and a key, as the player types a shortcut: the Control key's press
// carries Control, its release no longer does.
void control_chord(LiveWindow& window, Qt::Key key) {
  key_event(window, true, Qt::Key_Control, Qt::ControlModifier);
  key_event(window, true, key, Qt::ControlModifier);
  key_event(window, false, key, Qt::ControlModifier);
  key_event(window, false, Qt::Key_Control);
}

// The frame the running game was loaded at: the frames it shows less those
// it played since (its measurements restart with the load).
std::uint64_t loaded_frame(LiveWindow& window) {
  const Snapshot status = command(window, "live-status");
  const std::string phase = status["phase"].get<std::string>();
  return std::stoull(phase.substr(5)) - status["native_metrics"]["frames"].get<std::uint64_t>();
}

// The synthetic front end's new-game menu and the pause menu's save list;
// one row of 25 pixels per item from y = 286.
double menu_row(int item) { return 296 + 25 * (item - 1); }

// From the open pause menu: its save list, the slot chosen, Enter, and back
// in the game.
bool save_in_legacy_list(LiveWindow& window, int slot) {
  if (!window.benchmark_click(400, menu_row(2), false, 1)) return false;
  if (!run_until([&] { return session_state(window).mode == ov_common::screen_number(FrontEndScreen::SaveList); }))
    return false;
  if (!window.benchmark_click(400, menu_row(slot), false, 1)) return false;
  press_enter(window);
  return wait_for_screen(window, FrontEndScreen::None);
}

using Shell = live_fixture::FrontEndShell;

bool playing(LiveWindow& window) {
  return run_until([&] { return window.running(); });
}

// An item of "Jogo" (or of one of its submenus) chosen as a player does:
// the pointer crosses the picture to the menu bar, a click opens the menu,
// a click opens the submenu, a click takes the item. Whether the menus
// opened and closed again.
bool choose_in_game_menu(Shell& s, LiveWindow& window, const QString& title, const QString& submenu = {}) {
  QMenuBar* bar = window.menuBar();
  QMenu* menu = s.menus().menus()[2];
  const QPoint jogo = bar->actionGeometry(menu->menuAction()).center();
  QTest::mouseMove(&window.view(), QPoint(jogo.x(), 2));
  QTest::mouseMove(bar, jogo);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, jogo);
  if (!run_until([&] { return menu->isVisible(); })) return false;
  const auto titled = [](QMenu* in, const QString& text) -> QAction* {
    for (QAction* a : in->actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  QMenu* top = menu;
  if (!submenu.isEmpty()) {
    QAction* opens = titled(menu, submenu);
    if (opens == nullptr || opens->menu() == nullptr) return false;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(opens).center());
    menu = opens->menu();
    if (!run_until([&] { return menu->isVisible(); })) return false;
  }
  QAction* item = titled(menu, title);
  if (item == nullptr || !item->isEnabled()) return false;
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  return run_until([&] { return !top->isVisible() && !menu->isVisible(); });
}

// The first stage begun from the menus, played ten frames, its window
// active with the game view taking the keys; none when it does not come to that.
LiveWindow* playing_first_stage(Shell& s) {
  if (!s.shell->begin_game({"MONDE01.ETA", 1})) return nullptr;
  LiveWindow* window = s.shell->live();
  if (!QTest::qWaitForWindowExposed(window) || !playing(*window)) return nullptr;
  const std::uint64_t started = session_state(*window).frames;
  if (!run_until([&] { return session_state(*window).frames >= started + 10; })) return nullptr;
  window->activateWindow();
  if (!run_until([&] { return window->isActiveWindow() && window->view().hasFocus(); })) return nullptr;
  return window;
}

TEST(ApplicationShell, TheMenuBarHoldsTheMenusInOrderWithoutServicesWindowListOrHelp) {
  Shell s(ov_test::TempDir().path().string());
  const auto& menus = s.menus().menus();
  std::vector<std::string> titles;
  titles.reserve(menus.size());
  for (QMenu* menu : menus) titles.push_back(menu->title().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Ostvar", "Editar", "Jogo", "Áudio", "Janela"}));
  EXPECT_EQ(MenuBar::menu_titles(menus[0]),
            (std::vector<std::string>{"Sobre o Ostvar", "", "Minimizar o Ostvar", "Encerrar o Ostvar"}));
  EXPECT_EQ(MenuBar::menu_titles(menus[1]), (std::vector<std::string>{"Copiar", "Colar", "Selecionar tudo"}));
  const std::vector<std::string> game = MenuBar::menu_titles(menus[2]);
  const std::vector<std::string> game_start{"Pausar",
                                            "Velocidade",
                                            "0,5x · 15 quadros/s",
                                            "1x · 30 quadros/s",
                                            "2x · 60 quadros/s",
                                            "4x · 120 quadros/s",
                                            "",
                                            "Mais rápido",
                                            "Mais devagar",
                                            "Dificuldade",
                                            "Fácil",
                                            "Normal",
                                            "Difícil",
                                            "",
                                            "Vale a partir do próximo início de fase",
                                            "",
                                            "Salvar rápido",
                                            "Carregar rápido"};
  ASSERT_GE(game.size(), game_start.size());
  EXPECT_EQ(std::vector<std::string>(game.begin(), game.begin() + static_cast<long>(game_start.size())), game_start);
  const std::vector<std::string> game_end{
      "", "Opções…", "Configurar teclas…", "Atalhos modernos", "Caminhos melhores", "Importar o CD novamente…"};
  EXPECT_EQ(std::vector<std::string>(game.end() - static_cast<long>(game_end.size()), game.end()), game_end);
  EXPECT_EQ(MenuBar::menu_titles(menus[3]),
            (std::vector<std::string>{"Silenciar efeitos", "Volume dos efeitos", "100%", "75%", "50%", "25%", "",
                                      "Silenciar música", "Volume da música", "100%", "75%", "50%", "25%"}));
  EXPECT_EQ(MenuBar::menu_titles(menus[4]),
            (std::vector<std::string>{"Minimizar", "Fechar", "Tela cheia", "Escala proporcional", "Escala inteira",
                                      "Suavizar imagem"}));
  EXPECT_TRUE(MenuBar::menu_titles(nullptr).empty());
  // The shortcuts: Ctrl where the menus' convention has its command key.
  EXPECT_EQ(s.item(MenuAction::toggle_pause)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(s.item(MenuAction::show_options)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(s.item(MenuAction::faster_speed)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
}

TEST(ApplicationShell, WithoutDataTheImportWindowOpensAndTheMenusChangeTheStoredSettings) {
  const ov_test::TempDir empty;
  fs::create_directories(empty.path() / "Dados.importando-0000");
  Shell s(empty.path().string());
  s.shell->start();
  EXPECT_EQ(s.shell->interrupted_imports_removed(), 1);
  EXPECT_EQ(s.shell->live(), nullptr);
  ASSERT_NE(s.shell->import_window(), nullptr);
  EXPECT_TRUE(s.shell->import_window()->isVisible());
  // The same menus are over the import window.
  QMenuBar* bar = s.shell->import_window()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 5);
  EXPECT_EQ(bar->actions()[3]->menu(), s.menus().menus()[3]);
  s.menus().validate();
  EXPECT_EQ(s.item(MenuAction::toggle_pause)->text().toStdString(), "Pausar");
  for (MenuAction a : {MenuAction::toggle_pause, MenuAction::select_difficulty, MenuAction::fit_game,
                       MenuAction::toggle_smooth_filter, MenuAction::show_options}) {
    EXPECT_FALSE(s.item(a, a == MenuAction::select_difficulty ? 1 : 0)->isEnabled()) << static_cast<int>(a);
  }
  EXPECT_FALSE(s.item(MenuAction::select_speed, 1)->isEnabled());
  EXPECT_FALSE(s.shell->menus().perform_game_menu(std::nullopt));
  EXPECT_TRUE(s.item(MenuAction::toggle_music_mute)->isEnabled());
  EXPECT_TRUE(s.item(MenuAction::reimport_cd)->isEnabled());

  // Sound, chosen while muted, stays muted; the store keeps both.
  s.item(MenuAction::toggle_music_mute)->trigger();
  s.item(MenuAction::select_music_volume, 50)->trigger();
  const auto audio = ostvar::settings::load_audio_settings(s.store);
  EXPECT_TRUE(audio.music_muted);
  EXPECT_EQ(audio.music_volume, 0.5f);
  EXPECT_TRUE(s.item(MenuAction::toggle_music_mute)->isChecked());
  EXPECT_TRUE(s.item(MenuAction::select_music_volume, 50)->isChecked());
  EXPECT_FALSE(s.item(MenuAction::select_music_volume, 100)->isChecked());
  // The modern switches go to the store directly.
  s.item(MenuAction::toggle_modern_paths)->trigger();
  EXPECT_TRUE(ostvar::settings::modern_paths_enabled(s.store));
  EXPECT_TRUE(s.item(MenuAction::toggle_modern_paths)->isChecked());
  window_shots::take(*s.shell->import_window(), "application_import_window");
}

TEST(ApplicationShell, AnImportFromTheCommandLineStartsTheGameAtTheMainMenuOnceItFinished) {
  const ov_test::TempDir data;
  const std::string cd = (ImportedCd::front_end().dir.path() / "cd").string();
  Shell s(data.path().string(), {"--import-from", cd});
  s.shell->start();
  ASSERT_TRUE(run_until([&] { return s.shell->live() != nullptr; })) << "the import did not finish";
  EXPECT_FALSE(s.shell->import_window()->isVisible());
  EXPECT_TRUE(s.shell->data_ready());
  ASSERT_TRUE(wait_for_screen(*s.shell->live(), FrontEndScreen::MainMenu));
  EXPECT_TRUE(s.alerts.empty());
}

TEST(ApplicationShell, ANewPlayerReachesAStagePlaysPausesSavesAndQuits) {
  Shell s;
  ostvar::settings::store_difficulty(s.store, ostvar::settings::Difficulty::hard);
  s.shell->start();
  LiveWindow* window = s.shell->live();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(s.shell->import_window(), nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), "Ostvar");
  // The stored difficulty; the menus are on the window's bar.
  EXPECT_EQ(window->difficulty(), ostvar::settings::Difficulty::hard);
  ASSERT_EQ(window->menuBar()->actions().size(), 5);
  EXPECT_EQ(window->menuBar()->actions()[2]->text().toStdString(), "Jogo");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(run_until([&] { return window->centralWidget()->size() == QSize(960, 720); }))
      << window->centralWidget()->width() << " x " << window->centralWidget()->height();

  // The start-up chain ends in play, at the legacy main menu.
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::MainMenu));
  window_shots::take(*window, "application_main_menu");
  press_enter(*window);
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::CampaignMenu));
  press_enter(*window);
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::Briefing));
  window_shots::take(*window, "application_briefing");
  press_enter(*window);
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::None));
  ASSERT_TRUE(playing(*window));
  const std::uint64_t started = session_state(*window).frames;
  ASSERT_TRUE(run_until([&] { return session_state(*window).frames >= started + 10; }));
  window_shots::take(*window, "application_stage");

  // The game's reports keep the items current without a menu opening.
  QAction* pause = s.item(MenuAction::toggle_pause);
  ASSERT_TRUE(run_until([&] { return pause->text() == QStringLiteral("Pausar"); }));
  EXPECT_TRUE(pause->isEnabled());
  EXPECT_TRUE(s.item(MenuAction::select_difficulty, 2)->isChecked());
  EXPECT_TRUE(s.item(MenuAction::select_speed, 1)->isChecked());
  // "Continuar" is no item while the game runs; "Pausar" pauses.
  EXPECT_FALSE(s.menus().perform_game_menu(std::string("Continuar")));
  ASSERT_TRUE(s.menus().perform_game_menu(std::string("Pausar")));
  ASSERT_TRUE(run_until([&] { return !window->running() && pause->text() == QStringLiteral("Continuar"); }));
  EXPECT_FALSE(s.menus().perform_game_menu(std::string("Pausar")));
  // The shortcut resumes, as the item would.
  window->activateWindow();
  QTest::keyClick(window->view().window(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(playing(*window)) << "Ctrl+P did not resume";

  // Quadruple speed through the speed item: "Mais rápido" is then disabled.
  ASSERT_TRUE(s.menus().perform_game_menu(std::nullopt, 3));
  EXPECT_EQ(window->speed(), ostvar::settings::GameSpeed::quadruple);
  s.menus().validate();
  EXPECT_FALSE(s.item(MenuAction::faster_speed)->isEnabled());
  EXPECT_TRUE(s.item(MenuAction::select_speed, 3)->isChecked());
  EXPECT_EQ(ostvar::settings::load_game_speed(s.store), ostvar::settings::GameSpeed::quadruple);
  ASSERT_TRUE(s.menus().perform_game_menu(std::nullopt, 1));

  // The game menu as the player sees it over the game.
  QMenu* game_menu = s.menus().menus()[2];
  game_menu->popup(window->mapToGlobal(QPoint(120, 24)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(game_menu));
  EXPECT_EQ(pause->text().toStdString(), "Pausar");
  window_shots::take(*game_menu, "application_game_menu");
  game_menu->hide();

  // A save through the legacy pause menu's list, slot 3.
  window->on_live_queue(
      [window] { ov_bridge::live_event(window->game().session().bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1); });
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::PauseMenu));
  ASSERT_TRUE(save_in_legacy_list(*window, 3));
  window_shots::take(*window, "application_saved");

  // Quitting writes what the save queue still holds.
  s.shell->will_terminate();
  EXPECT_TRUE(fs::is_regular_file(s.saves.path() / "Partidas" / "posicao-3.ovs"));
  EXPECT_TRUE(s.alerts.empty());
}

// At the main menu there is nothing to pause, continue or save. Paused
// during a stage, the notice over the game says so and a menu of the menu bar
// opening and closing (the window losing and taking back its activation)
// leaves the stage's picture in the view, not the main menu's that came
// before it; a quick save and a quick load say what they did.
TEST(ApplicationShell, APausedStageKeepsItsPictureAndTheNoticeSaysWhatHappened) {
  Shell s;
  s.shell->start();
  LiveWindow* window = s.shell->live();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(wait_for_screen(*window, ov_common::FrontEndScreen::MainMenu));
  ASSERT_TRUE(run_until([&] { return window->front_end_screen() == ov_common::FrontEndScreen::MainMenu; }));
  s.menus().validate();
  QAction* pause = s.item(MenuAction::toggle_pause);
  EXPECT_EQ(pause->text().toStdString(), "Pausar");
  EXPECT_FALSE(pause->isEnabled());
  EXPECT_FALSE(s.shell->save_menus().quick_save_action()->isEnabled());
  EXPECT_FALSE(window->notice_label()->isVisible());
  const QImage main_menu = window->view().grabFramebuffer();
  press_enter(*window);
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::CampaignMenu));
  press_enter(*window);
  ASSERT_TRUE(wait_for_screen(*window, ov_common::FrontEndScreen::Briefing));
  press_enter(*window);
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::None));
  ASSERT_TRUE(playing(*window));
  const std::uint64_t started = session_state(*window).frames;
  ASSERT_TRUE(run_until([&] { return session_state(*window).frames >= started + 10; }));
  s.menus().validate();
  EXPECT_TRUE(s.shell->save_menus().quick_save_action()->isEnabled());

  window->activateWindow();
  QTest::keyClick(window->view().window(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(run_until([&] { return !window->running() && window->notice_label()->isVisible(); }));
  EXPECT_EQ(window->notice_label()->text().toStdString(), LiveWindow::kPausedNotice);
  const QImage paused = window->view().grabFramebuffer();
  ASSERT_NE(paused, main_menu);
  window_shots::take(*window, "application_paused");

  QMenu* game_menu = s.menus().menus()[2];
  game_menu->popup(window->mapToGlobal(QPoint(120, 24)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(game_menu));
  game_menu->hide();
  window->activateWindow();
  ASSERT_TRUE(run_until([&] { return window->isActiveWindow(); }));
  // What the activation asked of the live queue has run.
  (void)session_state(*window);
  QApplication::processEvents();
  window_shots::take(*window, "application_paused_after_menu");
  EXPECT_FALSE(window->running());
  EXPECT_EQ(session_state(*window).mode, 0);
  EXPECT_TRUE(window->view().grabFramebuffer() == paused) << "the view no longer shows the paused stage";

  // A quick save says so over the pause notice, and goes after its time.
  s.shell->save_menus().quick_save();
  ASSERT_TRUE(run_until([&] { return !s.shell->save_menus().operation_in_progress(); }));
  ASSERT_TRUE(run_until([&] { return window->notice_label()->text().startsWith(QStringLiteral("Partida salva")); }));
  window_shots::take(*window, "application_quick_saved");
  window->end_save_notice();
  EXPECT_EQ(window->notice_label()->text().toStdString(), LiveWindow::kPausedNotice);
  s.shell->save_menus().quick_load();
  ASSERT_TRUE(run_until([&] { return !s.shell->save_menus().operation_in_progress(); }));
  ASSERT_TRUE(
      run_until([&] { return window->notice_label()->text().startsWith(QStringLiteral("Partida carregada")); }));
  EXPECT_TRUE(s.alerts.empty());
}

// Paused by Ctrl+P as the player types it, with the pointer then crossing
// the picture on its way to the menus, a stage is saved as it stands by the
// quick save's key, by the menu and by a named save, and a load brings that
// very frame back; the legacy pause menu's save list says its save too.
TEST(ApplicationShell, APausedStageSavesAsItStandsByKeyAndMenuAndLoadsBack) {
  Shell s;
  LiveWindow* window = playing_first_stage(s);
  ASSERT_NE(window, nullptr);
  ostvar::windows::SaveMenus& menus = s.shell->save_menus();
  const fs::path folder = s.saves.path() / "Partidas";

  control_chord(*window, Qt::Key_P);
  ASSERT_TRUE(run_until([&] { return !window->running(); }));
  const std::uint64_t paused = session_state(*window).frames;
  QTest::mouseMove(&window->view(), QPoint(300, 200));
  QTest::mouseMove(&window->view(), QPoint(500, 320));

  const auto saved = [&](const std::string& how) {
    ASSERT_TRUE(run_until([&] { return !menus.operation_in_progress(); })) << how;
    EXPECT_EQ(menus.failures(), std::vector<std::string>{}) << how;
    EXPECT_TRUE(run_until([&] { return window->notice_label()->text().startsWith(QStringLiteral("Partida salva")); }))
        << how << ": " << window->notice_label()->text().toStdString();
    window->end_save_notice();
    EXPECT_FALSE(window->running()) << how;
    EXPECT_EQ(session_state(*window).frames, paused) << how << ": the stage stays at its paused frame";
  };
  control_chord(*window, Qt::Key_S);
  saved("Ctrl+S");
  EXPECT_TRUE(fs::is_regular_file(folder / "rapido.ovs"));
  ASSERT_TRUE(choose_in_game_menu(s, *window, QStringLiteral("Salvar rápido")));
  saved("Salvar rápido");
  ASSERT_TRUE(
      choose_in_game_menu(s, *window, QString::fromUtf8("Posição 2 · vazia"), QString::fromUtf8("Salvar partida…")));
  ASSERT_TRUE(run_until([&] { return menus.naming_dialog() != nullptr; }));
  EXPECT_EQ(menus.naming_dialog()->field()->text().toStdString(), "MONDE01 · posição 2");
  menus.naming_dialog()->press(0);
  saved("Salvar partida · posição 2");
  EXPECT_TRUE(fs::is_regular_file(folder / "posicao-2.ovs"));
  window_shots::take(*window, "application_paused_saved");

  // Ctrl+L: the quick save's frame is the paused one, and the game plays on from it.
  control_chord(*window, Qt::Key_L);
  ASSERT_TRUE(run_until([&] { return !menus.operation_in_progress(); }));
  EXPECT_EQ(menus.failures(), std::vector<std::string>{});
  ASSERT_TRUE(playing(*window));
  EXPECT_EQ(loaded_frame(*window), paused);
  ASSERT_TRUE(run_until([&] { return session_state(*window).frames >= paused + 5; }));

  // The legacy pause menu's save list: slot 3, then back in the game.
  tap(*window, Qt::Key_Escape);
  ASSERT_TRUE(wait_for_screen(*window, FrontEndScreen::PauseMenu));
  ASSERT_TRUE(save_in_legacy_list(*window, 3));
  EXPECT_TRUE(run_until([&] { return window->notice_label()->text().startsWith(QStringLiteral("Partida salva")); }))
      << window->notice_label()->text().toStdString();
  EXPECT_TRUE(fs::is_regular_file(folder / "posicao-3.ovs"));
  EXPECT_TRUE(s.alerts.empty());
}

// A key pressed and released between two frames reaches the game: the next
// frame sees it held. Escape tapped while the game is paused opens the pause
// menu at the one frame a step runs.
TEST(ApplicationShell, AKeyTappedBetweenTwoFramesReachesTheGame) {
  Shell s;
  LiveWindow* window = playing_first_stage(s);
  ASSERT_NE(window, nullptr);
  command(*window, "live-pause");
  const std::uint64_t paused = session_state(*window).frames;
  tap(*window, Qt::Key_Escape);
  command(*window, "live-step");
  const SessionState stepped = session_state(*window);
  EXPECT_EQ(stepped.frames, paused + 1);
  EXPECT_EQ(stepped.mode, ov_common::screen_number(FrontEndScreen::PauseMenu)) << "the tap was lost";
}

TEST(ApplicationShell, AtTheStillMainMenuTheViewPaintsOnlyWhenThePictureChanges) {
  Shell s;
  s.shell->start();
  LiveWindow* window = s.shell->live();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(wait_for_screen(*window, ov_common::FrontEndScreen::MainMenu));
  // Once the menu's picture is on screen, turns of the live queue and of the
  // event loop paint only for a picture that changed: at most one paint for
  // each (paints asked for close together are one), and one more for a paint
  // asked for before the count began.
  ASSERT_TRUE(run_until([&] { return window->view().paints() > 0; }));
  const ostvar::presentation::Presenter* presenter = &window->view().play_presenter();
  const std::int64_t paints = window->view().paints();
  const std::int64_t pictures = presenter->pictures_changed();
  for (int turn = 0; turn < 100; ++turn) {
    session_state(*window);
    QCoreApplication::processEvents();
  }
  EXPECT_LE(window->view().paints() - paints, presenter->pictures_changed() - pictures + 1)
      << "paints at the still main menu";
}

TEST(ApplicationShell, ANewGameReplacesTheWindowAndTheOldOneIsPausedThenHidden) {
  Shell s;
  s.shell->start();
  QPointer<LiveWindow> first(s.shell->live());
  ASSERT_TRUE(first);
  ASSERT_TRUE(wait_for_screen(*first, FrontEndScreen::MainMenu));
  ASSERT_TRUE(s.shell->begin_game({"MONDE01.ETA", 0}));
  LiveWindow* second = s.shell->live();
  ASSERT_NE(second, first.data());
  // Paused, hidden, then gone.
  ASSERT_TRUE(run_until([&] { return first.isNull(); }));
  ASSERT_TRUE(playing(*second));
  EXPECT_EQ(second->difficulty(), ostvar::settings::Difficulty::easy);
  EXPECT_EQ(second->menuBar()->actions().size(), 5);
  EXPECT_TRUE(s.alerts.empty());
}

TEST(ApplicationShell, AGameThatCannotBeMadeIsReportedAndTheCurrentOneStays) {
  Shell s;
  s.shell->start();
  LiveWindow* first = s.shell->live();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(wait_for_screen(*first, FrontEndScreen::MainMenu));
  s.adjust = [](LiveWindowOptions&) { throw std::runtime_error("memória esgotada"); };
  EXPECT_FALSE(s.shell->begin_game({"MONDE01.ETA", 1}));
  EXPECT_EQ(s.alerts, (std::vector<std::string>{"Não foi possível iniciar a fase: memória esgotada"}));
  EXPECT_EQ(s.shell->live(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(session_state(*first).mode, ov_common::screen_number(FrontEndScreen::MainMenu));
}

TEST(ApplicationShell, AStopAtTheResetEndsTheStartUpChainWithThePanelShown) {
  Shell s;
  s.shell->start();
  ASSERT_TRUE(s.shell->begin_game({"NENHUMA.ETA", 1}));
  LiveWindow* window = s.shell->live();
  ASSERT_TRUE(run_until([&] { return !window->stop_panel()->isHidden(); }));
  // Neither a step nor play followed.
  const Snapshot status = command(*window, "live-status");
  EXPECT_FALSE(window->running());
  EXPECT_EQ(session_state(*window).frames, 0u);
  EXPECT_FALSE(status["live_stop"].is_null());
  window_shots::take(*window, "application_stopped_at_reset");
}

TEST(ApplicationShell, ReimportAsksFirstThenPausesTheGameAndShowsTheImportWindow) {
  Shell s;
  ASSERT_TRUE(s.shell->begin_game({"MONDE01.ETA", 1}));
  LiveWindow* window = s.shell->live();
  ASSERT_TRUE(playing(*window));
  s.item(MenuAction::reimport_cd)->trigger();
  EXPECT_EQ(s.reimport_questions, 1);
  EXPECT_EQ(s.shell->import_window(), nullptr);
  EXPECT_TRUE(window->running());
  s.reimport_answer = true;
  s.item(MenuAction::reimport_cd)->trigger();
  EXPECT_EQ(s.reimport_questions, 2);
  ASSERT_NE(s.shell->import_window(), nullptr);
  EXPECT_TRUE(s.shell->import_window()->isVisible());
  ASSERT_TRUE(run_until([&] { return !window->running(); }));
  EXPECT_EQ(s.shell->live(), window);
  // The import window's button returns to the game, still paused, and quits nothing.
  QPushButton* back = s.shell->import_window()->quit_button();
  EXPECT_EQ(back->text().toStdString(), "Voltar ao jogo");
  back->click();
  EXPECT_FALSE(s.shell->import_window()->isVisible());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->running());
  EXPECT_EQ(s.quits, 0);
  s.item(MenuAction::reimport_cd)->trigger();
  EXPECT_EQ(s.reimport_questions, 3);
  ASSERT_TRUE(s.shell->import_window()->isVisible());
  // The game window's close box does not end the application while the
  // import window is open; once it is gone, it does.
  window->close();
  EXPECT_EQ(s.quits, 0);
  s.shell->import_window()->hide();
  window->show();
  window->close();
  EXPECT_EQ(s.quits, 1);
  // "Encerrar o Ostvar".
  s.menus().menus()[0]->actions()[3]->trigger();
  EXPECT_EQ(s.quits, 2);
}

TEST(ApplicationShell, TheAboutPanelShowsTheShortCommitWhenTheCdWasImportedAndWhereThingsAre) {
  Shell s;
  const ApplicationShell::AboutTexts about = s.shell->about_texts();
  // The imported data and the saved games of the data folder, and where to report a problem.
  const fs::path data = ImportedCd::front_end().dir.path() / "data";
  EXPECT_NE(about.credits.find("\nDados importados: " + (data / "Dados").string() + "\n"), std::string::npos)
      << about.credits;
  EXPECT_NE(about.credits.find("\nPartidas salvas e atalhos: " + (data / "Partidas").string() + "\n"),
            std::string::npos)
      << about.credits;
  EXPECT_NE(about.credits.find("Para relatar um problema"), std::string::npos);
  // The folder the command line names instead.
  Shell named({}, {"--save-directory", "/tmp/outras-partidas"});
  EXPECT_NE(named.shell->about_texts().credits.find("\nPartidas salvas e atalhos: /tmp/outras-partidas\n"),
            std::string::npos);
  EXPECT_EQ(about.name, "Ostvar");
  EXPECT_EQ(about.version, "0.1.0");
  EXPECT_EQ(about.commit, "0123456789ab");
  EXPECT_NE(about.credits.find("Compilação: commit 0123456789ab."), std::string::npos);
  // The import's report gives the date and the file count; the test CD is
  // named as the synthetic CD it is.
  const std::string origin = "importados do CD sintético de demonstração deste projeto em ";
  const auto at = about.credits.find(origin);
  ASSERT_NE(at, std::string::npos) << about.credits;
  EXPECT_NE(about.credits.find(" arquivos) e conferidos por SHA-256", at), std::string::npos) << about.credits;
  s.item(MenuAction::other);  // no such item
  s.menus().menus()[0]->actions()[0]->trigger();
  ASSERT_NE(s.shell->about_panel(), nullptr);
  QLabel* credits = s.shell->about_panel()->findChild<QLabel*>(QStringLiteral("credits"));
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->text().toStdString(), about.credits);
  EXPECT_EQ(s.shell->about_panel()->findChild<QLabel*>(QStringLiteral("version"))->text().toStdString(),
            "Versão 0.1.0 (0123456789ab)");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.shell->about_panel()));
  window_shots::take(*s.shell->about_panel(), "application_about");
}

}  // namespace
}  // namespace application_shell_test
