// The save and load menus and the saved-games window over a live window of
// the synthetic CD: titles and enabling without a game, quick and named
// saves with their labels in "nomes.plist", failures and their alert, and
// the saved-games window's listing, renaming, move to the Trash and closing.
#include "Ostvar/windows/save_menus.hpp"

#include <QAction>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Ostvar/saves/slot_names.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/alert_sheet.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/saved_games_window.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace save_menus_test {

using ov_common::FrontEndScreen;
namespace {

using window_waits::command;
using window_waits::press_enter;
using window_waits::run_until;
using window_waits::wait_for_screen;
namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::windows::AlertSheet;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using ostvar::windows::SavedGamesWindow;
using ostvar::windows::SaveMenus;
using window_waits::Snapshot;

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string str(const QString& s) { return s.toStdString(); }

// The menus' host: the game window the test gives (none: no game), and
// nothing else.
struct WindowMenuPort : ostvar::windows::MenuPort {
  explicit WindowMenuPort(std::function<LiveWindow*()> window) : current(std::move(window)) {}
  LiveWindow* game_window() override { return current(); }
  void show_about() override {}
  bool confirm_reimport() override { return false; }
  void show_import() override {}
  void quit() override {}
  std::function<LiveWindow*()> current;
};

// A live window of the synthetic CD's first stage over a save folder of its
// own, reset so that its session can be saved; and the menus over it.
struct Game {
  ov_test::TempDir dir;
  fs::path folder = dir.path() / "Partidas";
  std::unique_ptr<LiveWindow> window;
  QMenu game_menu;
  WindowMenuPort host{[this] { return window.get(); }};
  SaveMenus menus{host};
  std::string mission;

  explicit Game(bool reset = true, std::string stage = "MONDE01.ETA") : mission(std::move(stage)) {
    make_window();
    menus.add_save_items(&game_menu);
    menus.add_autosave_menu(&game_menu);
    if (reset) {
      EXPECT_TRUE(command(*window, "live-reset")["live_stop"].is_null());
      command(*window, "live-step");
    }
  }

  void make_window() {
    LiveWindowOptions o;
    o.setup = live_fixture::setup_for(ImportedCd::shared().installed);
    o.setup.save_folder = folder.string();
    o.setup.selection.mission = mission;
    o.setup.source_commit = "test-commit";
    o.setup.player_edition = true;
    window = std::make_unique<LiveWindow>(std::move(o));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Runs a save or load through the menus and waits for its end.
  bool saved(const std::string& stem, const std::string& label = {}, int position = 0) {
    std::optional<bool> done;
    menus.save_slot(stem, label, position, [&](bool ok) { done = ok; });
    EXPECT_TRUE(run_until([&] { return done.has_value(); }));
    return done.value_or(false);
  }
  bool loaded(const std::string& stem) {
    std::optional<bool> done;
    menus.load_slot(stem, [&](bool ok) { done = ok; });
    EXPECT_TRUE(run_until([&] { return done.has_value(); }));
    return done.value_or(false);
  }
  // The named save through the naming dialog, answered with `text`.
  bool named(int position, const std::string& text) {
    menus.named_save(position);
    AlertSheet* dialog = menus.naming_dialog();
    if (dialog == nullptr) return false;
    dialog->field()->setText(QString::fromStdString(text));
    dialog->press(0);
    EXPECT_TRUE(run_until([&] { return !menus.operation_in_progress(); }));
    return true;
  }
  ostvar::saves::SlotNames names() const {
    auto read = ostvar::saves::read_slot_names((folder / "nomes.plist").string());
    return read ? *read : ostvar::saves::SlotNames{};
  }
  std::vector<std::string> titles(QMenu* menu) const {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out.push_back(str(a->text()));
    return out;
  }
  // Opens the saved-games window and waits for it.
  SavedGamesWindow* open_manager() {
    menus.manage_saves();
    EXPECT_TRUE(run_until([&] { return menus.manager() != nullptr || !menus.operation_in_progress(); }));
    return menus.manager();
  }
};

// A file of the save folder the library lists (it reads names and dates only).
void put(const fs::path& path, const std::string& bytes = "ovs") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SaveMenus, WithoutAWindowEveryItemIsOffAndEveryPositionEmpty) {
  QMenu game_menu;
  ostvar::settings::MemorySettingsStore store;
  WindowMenuPort host([] { return static_cast<LiveWindow*>(nullptr); });
  SaveMenus menus(host);
  menus.set_settings(&store, false);
  menus.add_save_items(&game_menu);
  menus.add_autosave_menu(&game_menu);
  Q_EMIT menus.saving_menu()->aboutToShow();
  Q_EMIT menus.loading_menu()->aboutToShow();
  std::vector<std::string> saving, loading;
  for (QAction* a : menus.saving_menu()->actions()) {
    saving.push_back(str(a->text()));
    EXPECT_FALSE(a->isEnabled()) << str(a->text());
  }
  for (QAction* a : menus.loading_menu()->actions()) {
    if (a->isSeparator()) continue;
    loading.push_back(str(a->text()));
    EXPECT_FALSE(a->isEnabled()) << str(a->text());
  }
  const std::vector<std::string> positions = {"Posição 1 · vazia", "Posição 2 · vazia", "Posição 3 · vazia",
                                              "Posição 4 · vazia", "Posição 5 · vazia"};
  EXPECT_EQ(saving, positions);
  std::vector<std::string> with_autosaves = positions;
  with_autosaves.push_back("Início da fase · salvamento automático");
  with_autosaves.push_back("Salvamento automático · vazio");
  EXPECT_EQ(loading, with_autosaves);
  EXPECT_FALSE(menus.quick_save_action()->isEnabled());
  EXPECT_FALSE(menus.quick_load_action()->isEnabled());
  EXPECT_FALSE(menus.manage_action()->isEnabled());
  EXPECT_FALSE(menus.manager_available());
  // Every command without a window does nothing; a completion hears false.
  std::optional<bool> done;
  menus.save_slot("rapido", "", 0, [&](bool ok) { done = ok; });
  EXPECT_EQ(done, false);
  menus.named_save(1);
  EXPECT_EQ(menus.naming_dialog(), nullptr);
  EXPECT_FALSE(menus.operation_in_progress());

  // The interval submenu: its four choices, the hint, and the choice stored
  // without a window; a tag that is no interval is ignored.
  std::vector<std::string> intervals;
  for (QAction* a : menus.autosave_menu()->actions())
    if (!a->isSeparator()) intervals.push_back(str(a->text()));
  EXPECT_EQ(intervals,
            (std::vector<std::string>{"Desligado", "A cada 5 minutos", "A cada 10 minutos", "A cada 15 minutos",
                                      "Conta o tempo de jogo, só com a partida em andamento"}));
  EXPECT_FALSE(menus.autosave_menu()->actions().back()->isEnabled());
  menus.select_autosave(10);
  EXPECT_EQ(ostvar::settings::load_autosave_interval(store), ostvar::settings::AutosaveInterval::ten);
  EXPECT_TRUE(menus.autosave_menu()->actions()[2]->isChecked());
  menus.select_autosave(7);
  EXPECT_EQ(ostvar::settings::load_autosave_interval(store), ostvar::settings::AutosaveInterval::ten);
  // A diagnostic run keeps the player's settings as they are.
  menus.set_settings(&store, true);
  menus.select_autosave(5);
  EXPECT_EQ(ostvar::settings::load_autosave_interval(store), ostvar::settings::AutosaveInterval::ten);
}

TEST(SaveMenus, AQuickSaveEnablesTheQuickLoadAndIsNeverListed) {
  Game g;
  EXPECT_TRUE(g.menus.quick_save_enabled());
  EXPECT_FALSE(g.menus.quick_load_enabled());
  EXPECT_TRUE(g.menus.manager_available());
  std::optional<bool> done;
  g.menus.quick_save();
  // While it runs every command is off and a second one does nothing.
  EXPECT_TRUE(g.menus.operation_in_progress());
  EXPECT_FALSE(g.menus.quick_save_enabled());
  for (QAction* a : g.menus.saving_menu()->actions()) EXPECT_FALSE(a->isEnabled());
  g.menus.load_slot("rapido", [&](bool ok) { done = ok; });
  EXPECT_EQ(done, false);
  ASSERT_TRUE(run_until([&] { return !g.menus.operation_in_progress(); }));
  EXPECT_TRUE(fs::is_regular_file(g.folder / "rapido.ovs"));
  EXPECT_FALSE(fs::exists(g.folder / "nomes.plist")) << "a quick save has no label";
  EXPECT_TRUE(g.menus.quick_load_enabled());
  EXPECT_TRUE(g.menus.quick_load_action()->isEnabled());
  for (const std::string& title : g.titles(g.menus.loading_menu())) EXPECT_EQ(title.find("rápido"), std::string::npos);
  EXPECT_TRUE(g.loaded("rapido"));
  EXPECT_TRUE(g.menus.failures().empty());
}

TEST(SaveMenus, AWindowClosedForGoodDuringALoadLeavesTheNextGameFree) {
  Game g;
  g.menus.load_slot("posicao-9");
  ASSERT_TRUE(g.menus.operation_in_progress());
  // The window goes with its queues; the load's completion never comes.
  g.window.reset();
  EXPECT_FALSE(g.menus.operation_in_progress());
  g.make_window();
  EXPECT_TRUE(g.menus.quick_save_enabled());
  EXPECT_TRUE(g.menus.manager_available());
}

TEST(SaveMenus, AWindowClosedForGoodDuringASaveWritesItAndLeavesTheNextGameFree) {
  Game g;
  g.menus.quick_save();
  ASSERT_TRUE(g.menus.operation_in_progress());
  // The window goes while the save is on its way through the live queue
  // and the save queue: it is written, and nothing runs on a queue gone.
  g.window.reset();
  EXPECT_FALSE(g.menus.operation_in_progress());
  EXPECT_TRUE(fs::is_regular_file(g.folder / "rapido.ovs"));
  g.make_window();
  EXPECT_TRUE(g.menus.quick_save_enabled());
}

TEST(SaveMenus, TheIntervalGoesToTheWindowsAutosavesAndIsTicked) {
  Game g(false);
  ostvar::settings::MemorySettingsStore store;
  g.menus.set_settings(&store, false);
  g.menus.select_autosave(15);
  ASSERT_NE(g.window->game().saves(), nullptr);
  EXPECT_EQ(g.window->game().saves()->autosaves().interval(), ostvar::settings::AutosaveInterval::fifteen);
  EXPECT_TRUE(store.values().empty()) << "with a window, the window keeps it";
  std::vector<bool> ticks;
  for (QAction* a : g.menus.autosave_menu()->actions())
    if (a->isCheckable()) ticks.push_back(a->isChecked());
  EXPECT_EQ(ticks, (std::vector<bool>{false, false, false, true}));
}

TEST(SaveMenus, ANamedSaveStoresItsLabelTrimmedCutOrByDefault) {
  Game g;
  // The field starts with the default text and the dialog is modal to the window.
  g.menus.named_save(2);
  AlertSheet* dialog = g.menus.naming_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->parentWidget(), g.window.get());
  EXPECT_EQ(dialog->message(), "Salvar partida · posição 2");
  EXPECT_EQ(dialog->informative(), "Dê um nome à partida:");
  EXPECT_EQ(str(dialog->field()->text()), "MONDE01 · posição 2");
  EXPECT_EQ(dialog->field()->size(), QSize(320, 24));
  window_shots::take(*dialog, "save_menus_naming");
  dialog->press(1);  // "Cancelar"
  EXPECT_EQ(g.menus.naming_dialog(), nullptr);
  EXPECT_FALSE(g.menus.operation_in_progress());
  EXPECT_FALSE(fs::exists(g.folder / "posicao-2.ovs"));

  ASSERT_TRUE(g.named(2, "   \n"));
  EXPECT_TRUE(fs::is_regular_file(g.folder / "posicao-2.ovs"));
  EXPECT_EQ(g.names(), (ostvar::saves::SlotNames{{"2", "Posição 2"}}));
  ASSERT_TRUE(g.named(3, "  " + std::string(90, 'a') + "  "));
  EXPECT_EQ(g.names().at("3"), std::string(80, 'a'));
  EXPECT_EQ(g.names().at("2"), "Posição 2") << "the other positions keep their labels";

  // Saving over a position warns and starts with its label; the submenus
  // show the label and a date, and the load item is on.
  g.menus.named_save(3);
  ASSERT_NE(g.menus.naming_dialog(), nullptr);
  EXPECT_EQ(g.menus.naming_dialog()->informative(),
            "O salvamento desta posição será substituído. Dê um nome à partida:");
  EXPECT_EQ(str(g.menus.naming_dialog()->field()->text()), std::string(80, 'a'));
  g.menus.naming_dialog()->press(1);
  Q_EMIT g.menus.loading_menu()->aboutToShow();
  const QList<QAction*> items = g.menus.loading_menu()->actions();
  const std::string second = str(items[1]->text());
  EXPECT_EQ(second.rfind("Posição 2 · ", 0), 0u) << second;
  EXPECT_EQ(second.find("vazia"), std::string::npos) << second;
  EXPECT_TRUE(items[1]->isEnabled());
  EXPECT_EQ(str(items[0]->text()), "Posição 1 · vazia");
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_TRUE(g.loaded("posicao-3"));
  EXPECT_TRUE(g.menus.failures().empty());
}

// The frames the session has run, read on the live queue: each read is one
// turn of the queue, where a running game advances.
std::uint64_t frames_of(LiveWindow& window) {
  auto frames = std::make_shared<std::atomic<std::int64_t>>(-1);
  window.on_live_queue([&window, frames] { *frames = static_cast<std::int64_t>(window.game().session().frames()); });
  EXPECT_TRUE(run_until([&] { return frames->load() >= 0; }));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(frames->load(), 0));
}

TEST(SaveMenus, TheGameWaitsWhileTheNamingDialogIsOpenAndGoesOnAsItWasAfter) {
  Game g;
  // Unpaced, a running game advances at every turn of its queue.
  g.window->set_game_fps(0);
  command(*g.window, "live-play");
  ASSERT_TRUE(run_until([&] { return g.window->running(); }));
  const std::uint64_t playing = frames_of(*g.window);
  ASSERT_TRUE(run_until([&] { return frames_of(*g.window) > playing + 10; })) << "the game plays";

  g.menus.named_save(4);
  AlertSheet* dialog = g.menus.naming_dialog();
  ASSERT_NE(dialog, nullptr);
  const std::uint64_t opened = frames_of(*g.window);
  // Turns of the queue that would each have run a frame of a running game.
  for (int turn = 0; turn < 100; ++turn) ASSERT_EQ(frames_of(*g.window), opened) << "turn " << turn;
  ASSERT_TRUE(run_until([&] { return !g.window->running(); }));
  EXPECT_EQ(g.menus.sent_commands(), (std::vector<ostvar::session::Command>{ostvar::session::Command::pause}));

  dialog->field()->setText(QStringLiteral("Quarta"));
  dialog->press(0);
  ASSERT_TRUE(run_until([&] { return !g.menus.operation_in_progress(); }));
  EXPECT_TRUE(g.menus.failures().empty()) << g.menus.failures().front();
  EXPECT_TRUE(fs::is_regular_file(g.folder / "posicao-4.ovs"));
  EXPECT_EQ(g.names().at("4"), "Quarta");
  // Closed, the game goes on as it was: playing.
  EXPECT_EQ(g.menus.sent_commands(),
            (std::vector<ostvar::session::Command>{ostvar::session::Command::pause, ostvar::session::Command::play}));
  ASSERT_TRUE(run_until([&] { return g.window->running(); }));
  ASSERT_TRUE(run_until([&] { return frames_of(*g.window) > opened + 10; })) << "the game goes on";
  command(*g.window, "live-pause");

  // A paused game stays paused: nothing is sent either way.
  ASSERT_FALSE(g.window->running());
  g.menus.named_save(5);
  ASSERT_NE(g.menus.naming_dialog(), nullptr);
  g.menus.naming_dialog()->press(1);  // "Cancelar"
  EXPECT_EQ(g.menus.sent_commands().size(), 2u);
  EXPECT_FALSE(g.window->running());
  EXPECT_FALSE(fs::exists(g.folder / "posicao-5.ovs"));
}

// While the naming dialog holds the game, the notice over it says that the
// game waits for the save's name, not that Ctrl+P would continue it; closed,
// a game paused by the player says it is paused again.
TEST(SaveMenus, TheNoticeSaysTheNamingDialogHoldsTheGame) {
  Game g;
  QLabel* notice = g.window->notice_label();
  ASSERT_NE(notice, nullptr);
  command(*g.window, "live-play");
  ASSERT_TRUE(run_until([&] { return g.window->running(); }));
  g.menus.named_save(4);
  ASSERT_NE(g.menus.naming_dialog(), nullptr);
  ASSERT_TRUE(run_until([&] { return !g.window->running() && notice->isVisible(); }));
  EXPECT_EQ(str(notice->text()), LiveWindow::kNamingNotice);
  window_shots::take(*g.window, "save_menus_naming_holds");
  g.menus.naming_dialog()->press(1);  // "Cancelar": the game plays on
  ASSERT_TRUE(run_until([&] { return g.window->running() && !notice->isVisible(); }));

  command(*g.window, "live-pause");
  ASSERT_TRUE(run_until([&] { return !g.window->running() && notice->isVisible(); }));
  EXPECT_EQ(str(notice->text()), LiveWindow::kPausedNotice);
  // Named while paused, the dialog holds the game too; closed, the pause stays.
  g.menus.named_save(5);
  ASSERT_NE(g.menus.naming_dialog(), nullptr);
  EXPECT_EQ(str(notice->text()), LiveWindow::kNamingNotice);
  g.menus.naming_dialog()->press(1);
  EXPECT_EQ(str(notice->text()), LiveWindow::kPausedNotice);
  EXPECT_FALSE(g.window->running());
}

// A position without a label is offered under the stage being played.
TEST(SaveMenus, TheNamingDialogNamesTheStageBeingPlayed) {
  Game g(true, "MONDE02.ETA");
  g.menus.named_save(1);
  AlertSheet* dialog = g.menus.naming_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(str(dialog->field()->text()), "MONDE02 · posição 1");
  dialog->press(0);
  ASSERT_TRUE(run_until([&] { return !g.menus.operation_in_progress(); }));
  EXPECT_EQ(g.names(), (ostvar::saves::SlotNames{{"1", "MONDE02 · posição 1"}}));
}

TEST(SaveMenus, AFailedSaveShowsTheAlertAndLeavesTheLabels) {
  Game g;
  ASSERT_TRUE(g.named(1, "Primeira"));
  const std::string before = text_of(g.folder / "nomes.plist");
  // The saved game cannot replace a folder of its name.
  fs::create_directories(g.folder / "posicao-4.ovs" / "dentro");
  ASSERT_TRUE(g.named(4, "Quarta"));
  EXPECT_EQ(text_of(g.folder / "nomes.plist"), before);
  ASSERT_EQ(g.menus.failures().size(), 1u);
  AlertSheet* alert = nullptr;
  for (AlertSheet* a : g.window->findChildren<AlertSheet*>())
    if (a->isVisible() && a->message() == "Não foi possível concluir a operação") alert = a;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->informative(), g.menus.failures()[0]);
  EXPECT_FALSE(alert->informative().empty());
  ASSERT_EQ(alert->buttons().size(), 1u);
  EXPECT_EQ(str(alert->buttons()[0]->text()), "OK");
  window_shots::take(*alert, "save_menus_failure");
  alert->press(0);
  EXPECT_FALSE(g.menus.operation_in_progress());
  EXPECT_TRUE(g.menus.quick_save_enabled());
}

TEST(SaveMenus, ADamagedLabelListIsReportedAndKeptWhileTheGameIsSaved) {
  Game g;
  fs::create_directories(g.folder);
  { std::ofstream(g.folder / "nomes.plist") << "<plist><dict><key>1</key><integer>3</integer></dict></plist>"; }
  const std::string before = text_of(g.folder / "nomes.plist");
  ASSERT_TRUE(g.named(1, "Nova"));
  EXPECT_TRUE(fs::is_regular_file(g.folder / "posicao-1.ovs")) << "the saved game stays written";
  EXPECT_EQ(text_of(g.folder / "nomes.plist"), before);
  ASSERT_EQ(g.menus.failures().size(), 1u);
  EXPECT_NE(g.menus.failures()[0].find("nomes.plist"), std::string::npos) << g.menus.failures()[0];
}

// The desktop's Trash of a test: a folder of its own, restored afterwards.
struct TestTrash {
  ov_test::TempDir dir;
  std::optional<std::string> old;
  TestTrash() {
    if (const char* v = std::getenv("XDG_DATA_HOME")) old = v;
    ::setenv("XDG_DATA_HOME", dir.path().string().c_str(), 1);
  }
  ~TestTrash() {
    if (old) {
      ::setenv("XDG_DATA_HOME", old->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  fs::path files() const { return dir.path() / "Trash" / "files"; }
};

TEST(SavedGamesWindow, AnEmptyFolderShowsItsLabelWithBothButtonsOff) {
  Game g(false);
  SavedGamesWindow* manager = g.open_manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(g.menus.manager_open());
  EXPECT_TRUE(g.menus.operation_in_progress());
  EXPECT_FALSE(g.menus.quick_save_enabled());
  EXPECT_FALSE(g.menus.manager_available());
  EXPECT_EQ(manager->windowTitle(), QStringLiteral("Partidas salvas"));
  EXPECT_EQ(manager->size(), QSize(620, 380));
  EXPECT_EQ(manager->windowModality(), Qt::WindowModal);
  EXPECT_EQ(manager->table()->rowCount(), 0);
  EXPECT_FALSE(manager->empty_label()->isHidden());
  EXPECT_EQ(str(manager->empty_label()->text()), "Nenhuma partida salva.");
  EXPECT_FALSE(manager->rename_button()->isEnabled());
  EXPECT_FALSE(manager->delete_button()->isEnabled());
  EXPECT_EQ(str(manager->note_label()->text()),
            "As partidas apagadas vão para a Lixeira e podem ser recuperadas pelo gerenciador de arquivos.");
  window_shots::take(*manager, "saved_games_empty");
  manager->close_button()->click();
  EXPECT_FALSE(g.menus.manager_open());
  EXPECT_FALSE(g.menus.operation_in_progress());
  EXPECT_TRUE(g.menus.sent_commands().empty()) << "a paused game is neither paused nor resumed";
}

TEST(SavedGamesWindow, RenamesKeepTheRowAndMovesToTheTrashSelectTheFirstLeft) {
  TestTrash trash;
  Game g(false);
  put(g.folder / "posicao-1.ovs");
  put(g.folder / "posicao-2.ovs");
  put(g.folder / "rapido.ovs");
  put(g.folder / "inicio-fase.ovs");
  ostvar::saves::SlotNames labels = {{"2", "Segunda"}};
  ASSERT_TRUE(ostvar::saves::write_slot_names((g.folder / "nomes.plist").string(), labels));
  SavedGamesWindow* manager = g.open_manager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->table()->rowCount(), 4);
  EXPECT_TRUE(manager->empty_label()->isHidden());
  EXPECT_EQ(str(manager->table()->item(1, 0)->text()), "Segunda");
  EXPECT_EQ(str(manager->table()->horizontalHeaderItem(1)->text()), "Fase");
  ASSERT_TRUE(manager->selected().has_value());
  EXPECT_EQ(manager->selected()->slot(), "posicao-1") << "the first row is selected";

  // The quick save cannot be renamed; a double click does nothing.
  ASSERT_TRUE(manager->select("rapido"));
  EXPECT_FALSE(manager->rename_button()->isEnabled());
  EXPECT_TRUE(manager->delete_button()->isEnabled());
  manager->rename_selected();
  EXPECT_EQ(manager->current_alert(), nullptr);
  EXPECT_FALSE(manager->select("posicao-9"));
  EXPECT_EQ(manager->selected()->slot(), "rapido");

  // Renaming position 2: the row stays selected with its new name.
  ASSERT_TRUE(manager->select("posicao-2"));
  manager->rename_selected();
  AlertSheet* rename = manager->current_alert();
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->message(), "Renomear “Segunda”");
  EXPECT_EQ(str(rename->field()->text()), "Segunda");
  EXPECT_FALSE(manager->rename_button()->isEnabled()) << "the buttons are off while an alert shows";
  EXPECT_FALSE(manager->delete_button()->isEnabled());
  window_shots::take(*rename, "saved_games_rename");
  rename->field()->setText(QStringLiteral("Base norte"));
  rename->press(0);
  EXPECT_EQ(manager->selected()->slot(), "posicao-2");
  EXPECT_EQ(manager->selected()->name, "Base norte");
  EXPECT_EQ(g.names().at("2"), "Base norte");
  // The menus were rebuilt with the new label.
  const std::string second = str(g.menus.saving_menu()->actions()[1]->text());
  EXPECT_EQ(second.rfind("Base norte · ", 0), 0u) << second;
  ASSERT_TRUE(run_until([&] { return manager->rename_button()->isEnabled(); }));

  // A blank name: the list is read again, then the failure shows.
  manager->rename_selected();
  manager->current_alert()->field()->setText(QStringLiteral("   "));
  manager->current_alert()->press(0);
  ASSERT_TRUE(run_until([&] { return manager->current_alert() != nullptr; }));
  EXPECT_EQ(manager->current_alert()->message(), "Não foi possível concluir a operação");
  EXPECT_EQ(manager->current_alert()->informative(), "Digite um nome para a partida.");
  manager->current_alert()->press(0);
  EXPECT_EQ(g.names().at("2"), "Base norte");

  // The stage-start autosave's confirmation warns first; "Cancelar" keeps it.
  ASSERT_TRUE(manager->select("inicio-fase"));
  manager->delete_selected();
  AlertSheet* confirm = manager->current_alert();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->style(), AlertSheet::Style::warning);
  EXPECT_EQ(confirm->informative().rfind("Este é o salvamento automático do início da fase. Sem ele, Carregar "
                                         "partida ▸ Início da fase fica indisponível até a próxima fase começar.\n\n"
                                         "Fase desconhecida · ",
                                         0),
            0u)
      << confirm->informative();
  window_shots::take(*confirm, "saved_games_trash_stage_start");
  // Escape answers the alert, not the window.
  QTest::keyClick(manager, Qt::Key_Escape);
  manager->close_manager();
  EXPECT_TRUE(g.menus.manager_open());
  confirm->press(1);
  EXPECT_TRUE(fs::exists(g.folder / "inicio-fase.ovs"));

  // Position 1 to the Trash: the first remaining row is selected.
  ASSERT_TRUE(run_until([&] { return manager->delete_button()->isEnabled(); }));
  ASSERT_TRUE(manager->select("posicao-1"));
  manager->delete_selected();
  EXPECT_EQ(manager->current_alert()->message(), "Apagar “Posição 1”?");
  manager->current_alert()->press(0);
  EXPECT_FALSE(fs::exists(g.folder / "posicao-1.ovs"));
  EXPECT_TRUE(fs::exists(trash.files() / "posicao-1.ovs"));
  ASSERT_EQ(manager->last_trashed().size(), 1u);
  EXPECT_EQ(manager->table()->rowCount(), 3);
  EXPECT_EQ(manager->selected()->slot(), "posicao-2");
  window_shots::take(*manager, "saved_games_listed");

  std::vector<std::string> messages;
  for (const auto& alert : manager->alerts()) messages.push_back(alert.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Renomear “Segunda”", "Renomear “Base norte”", "Não foi possível concluir a operação",
                          "Apagar “Início da fase · salvamento automático”?", "Apagar “Posição 1”?"}));

  // Without an alert, Escape closes it; the menus come back on.
  ASSERT_TRUE(run_until([&] { return manager->delete_button()->isEnabled(); }));
  QPointer<SavedGamesWindow> gone(manager);
  QTest::keyClick(manager, Qt::Key_Escape);
  EXPECT_FALSE(g.menus.manager_open());
  EXPECT_FALSE(g.menus.operation_in_progress());
  EXPECT_TRUE(g.menus.manager_available());
}

TEST(SavedGamesWindow, ARunningGameIsPausedWhileItIsOpenAndResumedAfter) {
  Game g;
  command(*g.window, "live-play");
  ASSERT_TRUE(run_until([&] { return g.window->running(); }));
  SavedGamesWindow* manager = g.open_manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(g.menus.sent_commands(), (std::vector<ostvar::session::Command>{ostvar::session::Command::pause}));
  ASSERT_TRUE(run_until([&] { return !g.window->running(); }));
  // Open, it is the window's sheet: it cannot open twice.
  g.menus.manage_saves();
  EXPECT_EQ(g.menus.manager(), manager);
  manager->close_manager();
  EXPECT_EQ(g.menus.sent_commands(),
            (std::vector<ostvar::session::Command>{ostvar::session::Command::pause, ostvar::session::Command::play}));
  ASSERT_TRUE(run_until([&] { return g.window->running(); }));
  command(*g.window, "live-pause");
}

TEST(SavedGamesWindow, ASaveStillBeingWrittenWhenItWasAskedForIsListed) {
  Game g;
  std::optional<bool> saved;
  // Straight to the window, as the legacy save list does: the menus' flag
  // stays off, and the commit is queued when the window is asked for.
  g.window->game().saves()->save_slot("posicao-7", [&](const auto& failure) { saved = !failure; });
  SavedGamesWindow* manager = g.open_manager();
  ASSERT_NE(manager, nullptr);
  ASSERT_FALSE(manager->games().empty());
  EXPECT_EQ(manager->games()[0].slot(), "posicao-7") << "the named positions come first";
  manager->close_manager();
  ASSERT_TRUE(run_until([&] { return saved.has_value(); }));
  EXPECT_EQ(saved, true);
}

TEST(SavedGamesWindow, ASheetOnTheWindowOrAnotherOperationKeepsItClosed) {
  Game g;
  g.window->show_sheet("Falha", "", {});
  EXPECT_FALSE(g.menus.manager_available());
  g.menus.manage_saves();
  EXPECT_EQ(g.menus.manager(), nullptr);
  EXPECT_FALSE(g.menus.operation_in_progress());
  for (AlertSheet* a : g.window->findChildren<AlertSheet*>()) a->press(0);
  for (QWidget* w : g.window->findChildren<QDialog*>()) w->close();
  ASSERT_TRUE(run_until([&] { return g.menus.manager_available(); }));
  g.window->set_recording(true);
  EXPECT_FALSE(g.menus.manager_available());
  EXPECT_FALSE(g.menus.quick_save_enabled());
  g.window->set_recording(false);
  EXPECT_TRUE(g.menus.manager_available());
}

TEST(SavedGamesWindow, TheLegacySaveListKeepsItClosed) {
  ImportedCd& cd = ImportedCd::front_end();
  ASSERT_EQ(cd.error, "");
  const ov_test::TempDir dir;
  LiveWindowOptions o;
  o.setup = live_fixture::setup_for(cd.installed);
  o.setup.manifest_path = cd.manifest;
  o.setup.save_folder = (dir.path() / "Partidas").string();
  o.setup.player_edition = false;
  o.setup.selection = {"MENU", 1};
  LiveWindow window(std::move(o));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  WindowMenuPort host([&window] { return &window; });
  SaveMenus menus(host);
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  // The legacy main menu is no save list: the window may open.
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::MainMenu));
  ASSERT_TRUE(run_until([&] {
    command(window, "live-status");
    return window.front_end_screen() == FrontEndScreen::MainMenu;
  }));
  EXPECT_TRUE(menus.manager_available());
  // Into the stage (new game, campaign, briefing), its pause menu, and the
  // pause menu's save list (its second item).
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::CampaignMenu));
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::Briefing));
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::None));
  window.on_live_queue(
      [&window] { ov_bridge::live_event(window.game().session().bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1); });
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::PauseMenu));
  ASSERT_TRUE(window.benchmark_click(400, 296 + 25, false, 1));
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::SaveList));
  ASSERT_TRUE(run_until([&] {
    command(window, "live-status");
    return window.front_end_screen() == FrontEndScreen::SaveList;
  }));
  EXPECT_FALSE(menus.manager_available());
  menus.manage_saves();
  EXPECT_EQ(menus.manager(), nullptr);
  EXPECT_FALSE(menus.operation_in_progress());
  EXPECT_TRUE(menus.sent_commands().empty());
}

}  // namespace
}  // namespace save_menus_test
