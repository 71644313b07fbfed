// The live window's input recording under a virtual display: the record
// button waits for frame 128, a recording opens with the keys already held,
// shows itself on the button, blocks saves and the reset button, and is
// exported to the save folder as a file that reads back.
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "Ostvar/input/input_recording.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace live_window_recording_test {
namespace {

using window_waits::command;
using window_waits::run_until;
namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::input::RecordedInput;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using window_waits::Snapshot;

LiveWindowOptions options(const ov_test::TempDir& saves) {
  LiveWindowOptions o;
  o.setup = live_fixture::setup_for(ImportedCd::shared().installed);
  o.setup.save_folder = (saves.path() / "Partidas").string();
  o.setup.source_commit = "test-commit";
  o.setup.player_edition = false;
  return o;
}

std::uint64_t barrier_frame(LiveWindow& window) {
  std::optional<std::uint64_t> frame;
  window.input_barrier([&](std::uint64_t f) { frame = f; });
  EXPECT_TRUE(run_until([&] { return frame.has_value(); }));
  return frame.value_or(0);
}

// Steps the paused game until its status has run `frames` frames.
void step_to(LiveWindow& window, std::uint64_t frames) {
  while (barrier_frame(window) <= frames) command(window, "live-step");
}

bool red(const QPushButton* button) { return button->palette().color(QPalette::ButtonText) == QColor(Qt::red); }

nlohmann::json key(int vkey, bool down) { return ostvar::input::LiveInputEvent::key(vkey, down).to_json(); }

TEST(LiveWindowRecording, StartsAfterFrame128WithTheHeldKeysAndIsExportedToTheSaveFolder) {
  ov_test::TempDir saves;
  LiveWindow window(options(saves));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The keys are pressed in the active window.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Shift is down on the keyboard when the recording starts.
  window.set_modifiers_source([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
  EXPECT_TRUE(window.record_button()->isEnabled());
  EXPECT_TRUE(window.export_button()->isEnabled());
  EXPECT_EQ(window.record_button()->text(), QStringLiteral("Nova gravação"));
  EXPECT_FALSE(red(window.record_button()));

  command(window, "live-reset");
  step_to(window, 100);
  QTest::mouseClick(window.record_button(), Qt::LeftButton);
  ASSERT_TRUE(run_until([&] { return window.status_label()->text() == "Gravação disponível após o quadro 128"; }))
      << window.status_label()->text().toStdString();
  EXPECT_FALSE(window.recording());

  step_to(window, 128);
  // The up arrow held in the game view; Shift comes from the keyboard's state.
  QTest::keyPress(&window.view(), Qt::Key_Up);
  QTest::mouseClick(window.record_button(), Qt::LeftButton);
  ASSERT_TRUE(run_until([&] { return window.input_recording().items().size() >= 2; }));
  EXPECT_TRUE(window.recording());
  EXPECT_TRUE(window.input_recording().active());
  EXPECT_EQ(window.input_recording().items(), (std::vector<RecordedInput>{{129, key(16, true)}, {129, key(38, true)}}))
      << "Shift (16) before up (38), at the first frame the recording sees";
  EXPECT_EQ(window.record_button()->text().toStdString(), "● Gravando entrada");
  EXPECT_TRUE(red(window.record_button()));
  EXPECT_FALSE(window.reset_button()->isEnabled());
  EXPECT_FALSE(window.mode_control()->isEnabled());
  window_shots::take(window, "live_window_recording");

  // Switching on again sends no held keys and keeps the title.
  window.set_recording(true);
  barrier_frame(window);
  EXPECT_EQ(window.input_recording().items().size(), 2u);
  EXPECT_EQ(window.record_button()->text().toStdString(), "● Gravando entrada");

  // What the player does while recording is recorded with its due frame.
  command(window, "live-step");
  const std::uint64_t due = barrier_frame(window);
  QTest::keyRelease(&window.view(), Qt::Key_Up);
  // The release carries no Shift: the router lets go of it first.
  ASSERT_TRUE(run_until([&] { return window.input_recording().items().size() >= 4u; }));
  const auto& items = window.input_recording().items();
  EXPECT_EQ(std::vector<RecordedInput>(items.begin() + 2, items.end()),
            (std::vector<RecordedInput>{{due, key(16, false)}, {due, key(38, false)}}))
      << window.input_recording().to_json().dump();

  // Saves wait for the recording's end (asking lets go of the held keys first).
  bool answered = false;
  std::optional<ostvar::saves::SaveFailure> failure;
  window.game().saves()->save_slot("rapido", [&](const std::optional<ostvar::saves::SaveFailure>& f) {
    answered = true;
    failure = f;
  });
  ASSERT_TRUE(run_until([&] { return answered; }));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->description, "Salve no modo Jogar, fora de uma gravação de entrada.");

  QTest::mouseClick(window.record_button(), Qt::LeftButton);
  ASSERT_TRUE(run_until([&] { return !window.recording(); }));
  EXPECT_FALSE(window.input_recording().active());
  EXPECT_EQ(window.record_button()->text(), QStringLiteral("Nova gravação"));
  EXPECT_FALSE(red(window.record_button()));
  EXPECT_TRUE(window.reset_button()->isEnabled());
  EXPECT_TRUE(window.mode_control()->isEnabled());
  window_shots::take(window, "live_window_recording_stopped");

  QTest::mouseClick(window.export_button(), Qt::LeftButton);
  const std::string path = (saves.path() / "Partidas" / "entrada-gravada.json").string();
  ASSERT_TRUE(run_until([&] { return window.status_label()->text().startsWith("Entrada exportada: "); }))
      << window.status_label()->text().toStdString();
  EXPECT_EQ(window.status_label()->text().toStdString(), "Entrada exportada: " + path);
  const auto read = ostvar::input::read_recording(path);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.items, window.input_recording().items());
}

TEST(LiveWindowRecording, ABarrierOfAWindowGoneCallsNothing) {
  ov_test::TempDir saves;
  bool called = false;
  {
    LiveWindow window(options(saves));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.input_barrier([&](std::uint64_t) { called = true; });
  }
  QTest::qWait(0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace live_window_recording_test
