// The self-check modes' window side under a virtual display: the key table
// agrees with the game view's reading of keys, the capture of an own window
// (twice its size, once, later; false and no file when it cannot be), the
// answers to modal alerts, and a run's end (one report, one quit, the
// mode's line on standard error when the report cannot be written).
#include "Ostvar/windows/self_checks/self_check_run.hpp"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Ostvar/platform/key_translation.hpp"
#include "Ostvar/windows/self_checks/modal_answers.hpp"
#include "Ostvar/windows/self_checks/synthetic_keys.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace self_check_runner_test {
namespace {

namespace fs = std::filesystem;
namespace run = ostvar::windows::self_checks;
using ostvar::self_checks::Mode;
using window_waits::run_until;

nlohmann::json read_json(const fs::path& path) {
  // With exceptions turned off, a missing or malformed file gives a discarded JSON value here
  // instead of a throw.
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(SelfCheckKeys, EveryKeyOfTheTableReadsBackAsItsCodeAndOtherCodesAreRefused) {
  // Each code is checked against the translation the game view uses, so a table entry that drifts
  // from it fails with its Qt key named.
  for (const run::SyntheticKey& key : run::synthetic_keys()) {
    EXPECT_EQ(ostvar::platform::key_code_of_qt_key(key.qt, false), static_cast<std::uint16_t>(key.code))
        << "Qt key " << key.qt;
  }
  EXPECT_EQ(run::synthetic_key(36)->text, std::string("\r"));
  EXPECT_EQ(run::synthetic_key(53)->text, std::string("\x1b"));
  EXPECT_FALSE(run::synthetic_key(0).has_value());
  EXPECT_FALSE(run::synthetic_key(999).has_value());
}

TEST(SelfCheckCapture, AWindowOf400By300GivesAPictureOf800By600DeliveredOnceAndLater) {
  ov_test::TempDir dir;
  QWidget window;
  window.setFixedSize(400, 300);
  window.setStyleSheet("background: #2050a0");
  window.show();
  ASSERT_TRUE(run_until([&] { return window.isVisible(); }));
  const fs::path path = dir.path() / "run.png";
  // The completion writes to these locals by reference, so the test has to wait for it before they
  // go out of scope.
  int calls = 0;
  bool written = false;
  run::capture_own_window(&window, path.string(), [&](bool ok) {
    ++calls;
    written = ok;
  });
  // No events have been processed since the request, so a count of zero shows that the completion
  // was not called from inside capture_own_window.
  EXPECT_EQ(calls, 0) << "the completion comes on a later turn";
  ASSERT_TRUE(run_until([&] { return calls > 0; }));
  // One more turn of the event loop lets a second completion arrive; without it the count of one
  // below would prove little.
  QApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(written);
  const QImage image(QString::fromStdString(path.string()));
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);
}

TEST(SelfCheckCapture, AWindowThatCannotBeCapturedOrWrittenGivesFalseAndNoFile) {
  ov_test::TempDir dir;
  QWidget hidden;
  hidden.resize(200, 100);
  QWidget shown;
  shown.resize(200, 100);
  shown.show();
  ASSERT_TRUE(run_until([&] { return shown.isVisible(); }));
  // Three ways to fail: no widget, a widget never shown, and a visible one whose target folder
  // does not exist.
  const struct {
    QWidget* window;
    fs::path path;
  } cases[] = {{nullptr, dir.path() / "none.png"},
               {&hidden, dir.path() / "hidden.png"},
               {&shown, dir.path() / "missing" / "shown.png"}};
  for (const auto& c : cases) {
    int calls = 0;
    // Starts as true, so only the completion can turn it false.
    bool written = true;
    run::capture_own_window(c.window, c.path.string(), [&](bool ok) {
      ++calls;
      written = ok;
    });
    ASSERT_TRUE(run_until([&] { return calls > 0; }));
    EXPECT_FALSE(written) << c.path;
    EXPECT_FALSE(fs::exists(c.path)) << c.path;
  }
}

TEST(SelfCheckModals, TheTimerAnswersAModalAlertInItsNestedLoopAndGivesUpAfterItsTries) {
  run::ModalAnswers answers;
  bool answered = false;
  // Armed before the box opens, because exec() blocks in its own event loop and nothing after it
  // runs until a button is pressed. The 50 is the number of tries allowed.
  answers.answer_next([](QWidget& modal) { return run::press_button(modal, "Importar"); }, 50,
                      [&](bool done) { answered = done; });
  QMessageBox box(QMessageBox::Question, "Ostvar", "Importar o CD novamente?");
  QPushButton* import = box.addButton("Importar", QMessageBox::AcceptRole);
  box.addButton("Cancelar", QMessageBox::RejectRole);
  box.exec();
  EXPECT_EQ(box.clickedButton(), import);
  EXPECT_TRUE(answered);

  bool gave_up = false;
  // No box is open and the action refuses anyway, so both tries run out and the completion gets
  // false, which sets gave_up.
  answers.answer_next([](QWidget&) { return false; }, 2, [&](bool done) { gave_up = !done; });
  ASSERT_TRUE(run_until([&] { return gave_up; }));
  EXPECT_FALSE(answers.pending());
}

// A port without a game that counts its quits.
struct NoGame : run::RunPort {
  int quits = 0;
  ostvar::windows::LiveWindow* game_window() override { return nullptr; }
  void quit() override { ++quits; }
};

// A run with no game: its checks, an end reached twice, its report and quit.
struct RunWithoutGame {
  ov_test::TempDir dir;
  std::ostringstream complaints;
  std::shared_ptr<NoGame> port = std::make_shared<NoGame>();
  // Refers to the counter inside the port, so it must be declared after port: members are
  // initialised in the order of their declaration.
  const int& quits = port->quits;
  run::SelfCheckRun* made = nullptr;
  // Declared last and so destroyed first, while the stream, port and folder given to the run still
  // exist.
  QObject owner;

  RunWithoutGame(Mode mode, fs::path report) {
    run::SelfCheckRun::Setup setup;
    setup.mode = mode;
    // An empty path selects run.json in this object's own temporary folder; any other path is used
    // as given.
    setup.report_path = report.empty() ? (dir.path() / "run.json").string() : report.string();
    setup.commit = "0123456789ab";
    setup.port = port;
    // The run gets the address of this member, so the object must stay where it was built.
    setup.complaints = &complaints;
    setup.final_capture = run::FinalCapture::game_window_if_present;
    made = new run::SelfCheckRun(std::move(setup), &owner);
  }
};

TEST(SelfCheckRun, ARunEndsOnceWithOneReportAndOneQuit) {
  RunWithoutGame r(Mode::first_use, {});
  r.made->check("noInterruptedImportLeft", true);
  r.made->info()["removed"] = 1;
  r.made->finish("Timed out: import window");
  r.made->finish();  // a late success changes nothing
  ASSERT_TRUE(run_until([&] { return r.quits > 0; }));
  // Gives a second quit the chance to be counted before the check for exactly one.
  QApplication::processEvents();
  EXPECT_EQ(r.quits, 1);
  const nlohmann::json report = read_json(r.dir.path() / "run.json");
  // The only check passed, 1 of 1, yet the run counts as failed because it ended with an error.
  EXPECT_EQ(report["passed"], false);
  EXPECT_EQ(report["error"], "Timed out: import window");
  EXPECT_EQ(report["checksTotal"], 1);
  EXPECT_EQ(report["checksPassed"], 1);
  EXPECT_EQ(report["info"]["removed"], 1);
  EXPECT_EQ(report["edition"], "player");
  EXPECT_EQ(report["commit"], "0123456789ab");
  EXPECT_TRUE(report["seconds"].is_number());
  EXPECT_FALSE(fs::exists(r.dir.path() / "run.png")) << "no game window, no capture";
}

TEST(SelfCheckRun, AWaitWithoutAGameRunsOutInsteadOfWaitingForEver) {
  RunWithoutGame r(Mode::save_manager, {});
  bool reached = false;
  // The condition is never true, so the wait can only end by its limit of 1. Its label then comes
  // back in the error, as "Timed out: saved games".
  r.made->waits().until(
      1, "saved games", [](const ostvar::session::LiveSnapshot&) { return false; },
      [&](const ostvar::session::LiveSnapshot&) { reached = true; });
  ASSERT_TRUE(run_until([&] { return r.quits > 0; }));
  EXPECT_FALSE(reached);
  EXPECT_EQ(r.made->report().value()["error"], "Timed out: saved games");
}

TEST(SelfCheckRun, AReportThatCannotBeWrittenSaysSoOnStandardErrorAndStillQuits) {
  // A separate folder is needed because the path must be known before r, which has a folder of its
  // own, is built.
  ov_test::TempDir elsewhere;
  RunWithoutGame r(Mode::player, elsewhere.path() / "missing" / "run.json");
  r.made->finish();
  ASSERT_TRUE(run_until([&] { return r.quits > 0; }));
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with this prefix.
  EXPECT_EQ(r.complaints.str().rfind("Player smoke report: ", 0), 0u) << r.complaints.str();
  EXPECT_EQ(r.complaints.str().back(), '\n');
  // The failed write must not have created the missing folder either.
  EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
}

}  // namespace
}  // namespace self_check_runner_test
