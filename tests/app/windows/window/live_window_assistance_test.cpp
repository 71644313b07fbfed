// The live window's shortcuts and modern assistance under a virtual display:
// the shortcuts file loaded at creation, the key-bindings editor opened from
// the window and installing into its router, and the queued-order markers
// drawn over the game picture (written for a person to look at when
// OV_WINDOW_SHOTS names a folder).
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/platform/marker_overlay.hpp"
#include "Ostvar/windows/key_bindings_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "state/memory_map.hpp"
#include "tests/app/assistance/fake_memory.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace live_window_assistance_test {
namespace {

using window_waits::command;
using window_waits::run_until;
namespace fs = std::filesystem;
namespace hk = ostvar::input;
using live_fixture::ImportedCd;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using window_waits::Snapshot;

constexpr int kRowLastAlert = 20;

class LiveWindowAssistance : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }

  LiveWindowOptions options(const fs::path& saves) {
    LiveWindowOptions o;
    o.setup = live_fixture::setup_for(ImportedCd::shared().installed);
    o.setup.save_folder = saves.string();
    o.setup.source_commit = "test-commit";
    o.setup.player_edition = false;
    return o;
  }

  ov_test::TempDir dir_;
};

TEST_F(LiveWindowAssistance, TheShortcutsFileIsLoadedAtCreationAndABadOneIsShownInTheStatusLabel) {
  const fs::path saves = dir_.path() / "Partidas";
  const std::string path = hk::bindings_file_path(saves.string());
  hk::Table moved = hk::KeyBindings::default_table();
  moved[hk::Action::last_alert] = {};
  ASSERT_TRUE(hk::save_bindings(moved, path));
  {
    LiveWindow window(options(saves));
    EXPECT_EQ(window.keys().bindings().table(), moved);
    EXPECT_EQ(window.key_bindings_path(), path);
  }
  std::ofstream(path, std::ios::trunc) << R"({"version": 7, "bindings": []})";
  LiveWindow window(options(saves));
  EXPECT_EQ(window.keys().bindings(), hk::KeyBindings());
  const std::string label = window.status_label()->text().toStdString();
  EXPECT_NE(label.find("atalhos.json"), std::string::npos) << label;
}

// A shortcuts file that cannot even be opened (here a link to itself) is
// named in the status line in the player's words, not taken for an absent
// one, and again in the editor when it opens.
TEST_F(LiveWindowAssistance, AShortcutsFileThatCannotBeOpenedIsNamedInTheStatusLabelAndInTheEditor) {
  const fs::path saves = dir_.path() / "Partidas";
  fs::create_directories(saves);
  const std::string path = hk::bindings_file_path(saves.string());
  fs::create_symlink("atalhos.json", path);
  LiveWindow window(options(saves));
  EXPECT_EQ(window.keys().bindings(), hk::KeyBindings());
  const std::string label = window.status_label()->text().toStdString();
  const std::string why = path + ": o caminho passa por links simbólicos demais";
  EXPECT_NE(label.find(why), std::string::npos) << label;
  EXPECT_EQ(label.find("Too many"), std::string::npos) << label;

  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.show_key_bindings();
  ostvar::windows::KeyBindingsWindow* editor = window.key_bindings_window();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->feedback_is_error());
  EXPECT_NE(editor->feedback_text().toStdString().find(why), std::string::npos)
      << editor->feedback_text().toStdString();
  window_shots::take(*editor, "live_window_key_bindings_unreadable");

  // Nothing may be written over the link: Aplicar says so and the game
  // keeps naming the file.
  QTest::mouseClick(editor->apply_button(), Qt::LeftButton);
  EXPECT_NE(editor->feedback_text().toStdString().find(path + ": há um link simbólico com este nome"),
            std::string::npos)
      << editor->feedback_text().toStdString();
  command(window, "live-pause");
  EXPECT_NE(window.status_label()->text().toStdString().find(why), std::string::npos);

  // The link replaced by a damaged file: Aplicar writes the shortcuts over
  // it, and the game names the file no more.
  fs::remove(path);
  std::ofstream(path) << "{";
  QTest::mouseClick(editor->apply_button(), Qt::LeftButton);
  EXPECT_EQ(editor->feedback_text().toStdString(), "Atalhos aplicados e salvos.");
  hk::KeyBindings written;
  EXPECT_TRUE(hk::load_bindings(written, path).has_value());
  command(window, "live-pause");
  EXPECT_EQ(window.status_label()->text().toStdString().find("atalhos.json"), std::string::npos)
      << window.status_label()->text().toStdString();
}

// The player edition shows no status line: the same file is named over the
// game for a while instead.
TEST_F(LiveWindowAssistance, ThePlayerEditionNamesAShortcutsFileItCannotUseOverTheGame) {
  const fs::path saves = dir_.path() / "Partidas";
  fs::create_directories(saves);
  const std::string path = hk::bindings_file_path(saves.string());
  fs::create_symlink("atalhos.json", path);
  LiveWindowOptions o = options(saves);
  o.setup.player_edition = true;
  LiveWindow window(std::move(o));
  ASSERT_NE(window.notice_label(), nullptr);
  ASSERT_TRUE(run_until([&] { return window.notice_label()->text().contains(QString::fromStdString(path)); }))
      << window.notice_label()->text().toStdString();
  EXPECT_TRUE(window.notice_label()->text().toStdString().find(
                  path + ": o caminho passa por links simbólicos demais") != std::string::npos);
}

TEST_F(LiveWindowAssistance, TheEditorIsOpenedFromTheWindowOnceAndInstallsIntoItsRouter) {
  const fs::path saves = dir_.path() / "Partidas";
  LiveWindow window(options(saves));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.key_bindings_window(), nullptr);
  window.show_key_bindings();
  ostvar::windows::KeyBindingsWindow* editor = window.key_bindings_window();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  window_shots::take(*editor, "live_window_key_bindings");

  // Remove the last alert's key and apply: the router takes it and the file is written.
  QTableWidget* table = editor->table();
  table->scrollToItem(table->item(kRowLastAlert, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->item(kRowLastAlert, 0)).center());
  QTest::mouseClick(editor->remove_button(), Qt::LeftButton);
  ASSERT_TRUE(editor->apply_button()->isEnabled());
  QTest::mouseClick(editor->apply_button(), Qt::LeftButton);
  EXPECT_TRUE(window.keys().bindings().chords(hk::Action::last_alert).empty());
  hk::KeyBindings written;
  ASSERT_TRUE(hk::load_bindings(written, window.key_bindings_path()));
  EXPECT_EQ(written, window.keys().bindings());

  // Closed and opened again: the same editor, with the applied table.
  editor->close();
  window.show_key_bindings();
  EXPECT_EQ(window.key_bindings_window(), editor);
  EXPECT_EQ(editor->draft().applied(), window.keys().bindings());

  // The game window closed for good takes the editor with it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  window.close_window();
  EXPECT_FALSE(editor->isVisible());
}

TEST_F(LiveWindowAssistance, AnEditorFolderThatCannotBeMadeShowsASheet) {
  // The saved games' folder would lie under a file.
  const fs::path blocker = dir_.path() / "arquivo";
  std::ofstream(blocker) << "x";
  LiveWindow window(options(blocker / "Partidas"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.show_key_bindings();
  EXPECT_EQ(window.key_bindings_window(), nullptr);
  QMessageBox* sheet = window.findChild<QMessageBox*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->text().toStdString(), "Não foi possível abrir os atalhos");
  EXPECT_FALSE(sheet->informativeText().isEmpty());
  sheet->close();
}

TEST_F(LiveWindowAssistance, QueuedOrdersAreDrawnOverThePicture) {
  LiveWindow window(options(dir_.path() / "Partidas"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  command(window, "live-reset");
  command(window, "live-step");
  command(window, "live-step");

  // A mission whose player selected unit 100 with two cells queued, the view at (10, 20).
  auto memory = std::make_shared<ostvar::assistance::testing::FakeMemory>();
  memory->u8(ov_core::memory_map::kGameMode, 18);
  memory->u16(ov_core::memory_map::kOriginX, 10);
  memory->u16(ov_core::memory_map::kOriginY, 20);
  memory->u16(ov_core::memory_map::kViewWidth, 25);
  memory->u16(ov_core::memory_map::kViewHeight, 17);
  memory->u16(ov_core::memory_map::kSelectionLists, 1);
  memory->u16(ov_core::memory_map::kSelectionLists + 2, 100);
  // A game whose order queues are these, read from that memory.
  struct Queued final : ostvar::assistance::AssistedGame {
    explicit Queued(std::shared_ptr<ostvar::assistance::testing::FakeMemory> m) : memory(std::move(m)) {}
    bool allowed() override { return true; }
    bool deliver(const ostvar::input::LiveInputEvent&) override { return false; }
    std::uint32_t pending_input() override { return 0; }
    std::uint64_t frames() override { return 0; }
    std::optional<std::vector<std::uint8_t>> peek(const std::vector<std::uint32_t>& addresses,
                                                  const std::vector<std::uint32_t>& lengths) override {
      return memory->concatenated()(addresses, lengths);
    }
    ostvar::session::Answer<std::uint32_t> order_queue(std::uint32_t unit, std::uint16_t* out,
                                                       std::uint32_t capacity) override {
      const std::vector<std::uint16_t> cells =
          unit == 100 ? std::vector<std::uint16_t>{14 + 256 * 24, 20 + 256 * 26, 28 + 256 * 23}
                      : std::vector<std::uint16_t>{};
      const auto count = static_cast<std::uint32_t>(cells.size());
      for (std::uint32_t i = 0; out != nullptr && i < std::min(capacity, count); ++i) out[i] = cells[i];
      return count;
    }
    std::uint32_t rules() override { return 2u; }
    std::shared_ptr<ostvar::assistance::testing::FakeMemory> memory;
  } game(memory);
  window.on_live_queue([&window, &game] {
    window.assistance().set_game(game);
    for (int i = 0; i < 4; ++i) window.assistance().step_order_queue_markers();
  });
  ASSERT_TRUE(run_until([&] { return window.view().marker_overlay() != nullptr; }));
  const auto& shapes = window.view().marker_overlay()->shapes();
  EXPECT_EQ(window.view().waypoints().paths.size(), 1u);
  ASSERT_EQ(shapes.lines.size(), 1u);
  EXPECT_EQ(shapes.lines[0].size(), 3u);
  EXPECT_EQ(shapes.flags.size(), 3u);
  QTest::qWait(50);
  window_shots::take(window, "live_window_order_markers");
}

TEST_F(LiveWindowAssistance, ATargetedCommandFromTheViewWhilePausedGivesThePointerBack) {
  LiveWindow window(options(dir_.path() / "Partidas"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  command(window, "live-reset");
  struct Seen final : ostvar::windows::LiveWindowObserver {
    void modern_command_started(const ostvar::input::ModernCommand& c) override { commands.push_back(c); }
    std::vector<ostvar::input::ModernCommand> commands;
  } watch;
  window.set_observer(&watch);
  const std::vector<ostvar::input::ModernCommand>& seen = watch.commands;
  const ostvar::input::ModernCommand worker{ostvar::input::ModernCommand::Kind::next_idle_worker, 0};
  window.view().input().request_modern(worker);
  EXPECT_TRUE(window.view().input().synthetic_active()) << "the pointer is taken at the press";
  EXPECT_EQ(seen, (std::vector<ostvar::input::ModernCommand>{worker}));
  // The game is paused: the live queue drops the command and the pointer comes back.
  EXPECT_TRUE(run_until([&] { return !window.view().input().synthetic_active(); }));
}

}  // namespace
}  // namespace live_window_assistance_test
