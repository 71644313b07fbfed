// The first-use window under a virtual display: the player chooses the
// synthetic CD through the window's chooser and the import runs on its own
// thread while the window follows it; bad sources end in the failure alert.
#include "Ostvar/windows/import_window.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_io.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"
#include "testkit/synthetic_cd.hpp"
#include "tests/app/windows/window/window_shots.hpp"

namespace import_window_test {
namespace {

namespace fs = std::filesystem;
namespace cd = ov_test::import_cd;
namespace kit = ov_test::iso_image;
using Bytes = std::vector<std::uint8_t>;
using ostvar::windows::ImportWindow;

Bytes read(const fs::path& path) { return ov_common::file_io::read_regular(path.string(), 1u << 30).bytes; }

// Returns void because ASSERT_ macros return from the function they stand in. A failed write ends
// this helper and marks the test as failed, but the caller carries on.
void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(ov_common::file_io::write(path.string(), bytes), 0) << path;
}

// Every file below a folder with its bytes; the import report without the
// time it was written.
std::map<std::string, Bytes> imported_files(const fs::path& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Folders are skipped, so an empty folder makes no difference to a comparison.
    if (!e.is_regular_file()) continue;
    Bytes bytes = read(e.path());
    // Two imports of the same CD differ in the report's importedAt, so that key is dropped and the
    // rest written out again as text. Both sides go through the same parse and dump, so the
    // report's spacing does not count either.
    if (e.path().filename() == "importacao.json") {
      auto report = nlohmann::json::parse(bytes);
      report.erase("importedAt");
      const std::string text = report.dump();
      bytes.assign(text.begin(), text.end());
    }
    // Keys are relative to the folder given, so imports made in different data folders can be
    // compared directly.
    out[fs::relative(e.path(), dir).string()] = bytes;
  }
  return out;
}

// Runs the event loop until the window reports the import's outcome; the
// outcome is posted by the import's thread, so it cannot come before.
void wait_for_outcome(ImportWindow& window) {
  QEventLoop loop;
  // Either outcome ends the loop. The connections have the local loop as receiver and go away with
  // it, so the helper can be called again on the same window, as the bad-source test does. There
  // is no time limit: without an outcome the loop keeps running.
  QObject::connect(&window, &ImportWindow::import_succeeded, &loop, &QEventLoop::quit);
  QObject::connect(&window, &ImportWindow::import_failed, &loop, &QEventLoop::quit);
  loop.exec();
}

// The synthetic CD folder as `ovtool mkcd DIR --import RESOURCES` writes it,
// an ISO image of it, and a data folder.
class ImportWindowTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, because building the CD and its image is work
  // the tests can share. The process id in the folder's name keeps runs at the same time apart.
  // The CD's files also stay in memory, so a test can build an altered image from them.
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("import_window_test." + std::to_string(::getpid()));
    fs::remove_all(root_);
    std::string error;
    ASSERT_TRUE(ov_test::write_synthetic_cd(root_ / "cd", error)) << error;
    ASSERT_EQ(cd::write_import_set(root_ / "cd", root_ / "player"), "");
    files_ = cd::folder_files(root_ / "cd");
    write(root_ / "OSTVAR.ISO", kit::build(files_));
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  void SetUp() override {
    // Each test gets a data folder named after itself, so no import is seen by another test. It is
    // removed here but not created: making it is left to the import or to the test.
    data_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(data_);
  }
  ostvar::import::ImportPlace place() const { return {(root_ / "player").string(), data_.string()}; }

  static fs::path root_;
  static std::vector<kit::File> files_;
  fs::path data_;
};
fs::path ImportWindowTest::root_;
std::vector<kit::File> ImportWindowTest::files_;

TEST_F(ImportWindowTest, ShowsTheWelcomeAndItsControlsWhereTheLayoutPutsThem) {
  ImportWindow window(place());
  window.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Ostvar — importar o CD original"));
  EXPECT_EQ(window.size(), QSize(600, 330));
  EXPECT_EQ(window.choose_button()->text(), QString::fromUtf8("Escolher o CD…"));
  // The window is 600 by 330. This button ends at 416 + 164 = 580, which leaves 20 pixels at the
  // right, and at 288 + 30 = 318, which leaves 12 below. The quit button ends at 320 + 90 = 410, 6
  // pixels before this one.
  EXPECT_EQ(window.choose_button()->geometry(), QRect(416, 288, 164, 30));
  EXPECT_EQ(window.quit_button()->text(), QString::fromUtf8("Sair"));
  EXPECT_EQ(window.quit_button()->geometry(), QRect(320, 288, 90, 30));
  EXPECT_FALSE(window.progress_bar()->isVisible());
  EXPECT_TRUE(window.status_label()->text().isEmpty());
  bool welcomed = false;
  // The title is looked for by its text among the window's labels; |= keeps a match whichever
  // label comes last.
  for (const auto* label : window.findChildren<QLabel*>()) welcomed |= label->text() == "Bem-vindo ao Ostvar";
  EXPECT_TRUE(welcomed);
  window_shots::take(window, "first-use-welcome");
}

TEST_F(ImportWindowTest, ImportsTheChosenCDFolderWithRisingProgressAndLeavesWhatTheHeadlessImportLeaves) {
  ImportWindow window(place());
  int finished = 0;
  ostvar::import::Report report;
  // The report is copied out and the calls are counted, so both can be checked after the import
  // has ended.
  window.finished = [&](const ostvar::import::Report& r) {
    ++finished;
    report = r;
  };
  std::vector<int> progress;
  // The bar emits valueChanged when its value differs from the last one, so the list holds the
  // steps the player would see, without repeats in a row.
  QObject::connect(window.progress_bar(), &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
  bool shot = false;
  QObject::connect(window.progress_bar(), &QProgressBar::valueChanged, [&](int v) {
    // Takes one picture, at the first value past a third of the steps, while the import is still
    // under way. The flag stops later values from taking more.
    if (!shot && v > ImportWindow::kProgressSteps / 3) {
      shot = true;
      window_shots::take(window, "first-use-importing");
    }
  });
  window.present();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The player presses Return (the choose button's key) and picks the folder.
  QTest::keyClick(&window, Qt::Key_Return);
  // The key click has returned with the chooser open, so the window shows it without blocking. A
  // chooser run in a loop of its own would keep the test from reaching this line.
  QFileDialog* chooser = window.chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->windowTitle(), QString::fromUtf8("Escolha a imagem ou a pasta do CD do Ostvar"));
  EXPECT_EQ(chooser->labelText(QFileDialog::Accept), QString::fromUtf8("Importar"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
  // The chooser lists a folder on a thread of its own: wait until it has
  // listed the one holding the CD folder, then select the CD folder.
  auto* listing = chooser->findChild<QFileSystemModel*>();
  ASSERT_NE(listing, nullptr);
  QEventLoop listed;
  const QString parent = QString::fromStdString(root_.string());
  // Connected before setDirectory, so the signal cannot be missed. The model may also report other
  // folders, such as the one the chooser opened on, hence the comparison with the folder awaited.
  QObject::connect(listing, &QFileSystemModel::directoryLoaded, &listed, [&](const QString& path) {
    if (path == parent) listed.quit();
  });
  chooser->setDirectory(parent);
  listed.exec();
  // The player types the CD folder's name and presses the chooser's button.
  auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
  // "fileNameEdit" is the name Qt's own dialog gives its field. A native dialog has no such child,
  // and the test would stop here instead of typing into a null pointer.
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, "cd");
  // The button is found by its standard role, Open, because its label was replaced with
  // "Importar".
  auto* open = chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  ASSERT_TRUE(open->isEnabled()) << chooser->selectedFiles().join("|").toStdString() << " / "
                                 << chooser->findChild<QLineEdit*>("fileNameEdit")->text().toStdString() << " / "
                                 << open->text().toStdString();
  QTest::mouseClick(open, Qt::LeftButton);

  // These checks run before control goes back to the event loop. The outcome is delivered through
  // that loop, so the window must still be busy here however fast the import's thread is.
  EXPECT_TRUE(window.busy());
  EXPECT_FALSE(window.choose_button()->isEnabled());
  EXPECT_TRUE(window.progress_bar()->isVisible());
  EXPECT_EQ(window.progress_bar()->value(), 0);
  EXPECT_EQ(window.status_label()->toolTip(), QString::fromUtf8("Abrindo cd…"));
  wait_for_outcome(window);

  EXPECT_FALSE(window.busy());
  // After a success the window hides itself; the failure test below shows that it stays open after
  // a bad source.
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(finished, 1);
  // The source was the CD's folder, which brings no music. The import still counts as a success,
  // and the status line says which image would include it.
  EXPECT_FALSE(report.music);
  EXPECT_EQ(window.status_label()->toolTip(),
            QString::fromUtf8("CD importado, sem a música (escolha a imagem .BIN para incluí-la)."));
  ASSERT_FALSE(progress.empty());
  // is_sorted accepts equal neighbours but no step back. The last value must be the full count of
  // steps, so the bar does not stop short on success.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), ImportWindow::kProgressSteps);
  EXPECT_TRUE(window.choose_button()->isEnabled());

  // The same CD imported without a window leaves the same files.
  const fs::path headless = data_ / "headless";
  std::ostringstream out, err;
  // The second import writes to a folder inside this test's data folder, which is why the loop
  // below accepts the name "headless" beside "Dados". Anything else there would be a leftover of
  // the import.
  ASSERT_EQ(ostvar::import::headless((root_ / "cd").string(), headless.string(), (root_ / "player").string(), out, err),
            0)
      << err.str();
  EXPECT_TRUE(ostvar::import::installed(place().manifest(), data_.string(), ostvar::import::Depth::digests));
  EXPECT_EQ(imported_files(data_ / "Dados"), imported_files(headless / "Dados"));
  for (const auto& e : fs::directory_iterator(data_)) {
    EXPECT_TRUE(e.path().filename() == "Dados" || e.path().filename() == "headless") << e.path();
  }
}

TEST_F(ImportWindowTest, ABadSourceShowsTheAlertNamingTheFileAndTheDataFolderStaysAsItWas) {
  // A first import is in place.
  ASSERT_TRUE(ostvar::import::import_from((root_ / "OSTVAR.ISO").string(), place()));
  // Taken after the first import and compared after each failure, so a bad source that changed or
  // removed a single installed file would show.
  const auto before = imported_files(data_ / "Dados");

  auto changed = files_;
  std::string changed_name;
  for (auto& file : changed) {
    if (file.path == "INSTALHD/TEXTES.TXT") {
      // Flips one bit of the middle byte. The file keeps its name and size, so the import can tell
      // it apart by its content alone.
      file.bytes[file.bytes.size() / 2] ^= 0x01;
      changed_name = file.path;
    }
  }
  // If the file were not in the set, the image would be unaltered and its import would succeed, so
  // the test stops here.
  ASSERT_FALSE(changed_name.empty());
  write(root_ / "ALTERADO.ISO", kit::build(changed));
  fs::create_directories(root_ / "sem-instalacao" / "WORLD");

  const struct {
    const char* chosen;
    std::vector<std::string> said;
  } cases[] = {
      {"sem-instalacao", {"“sem-instalacao”", "não tem os arquivos do CD", "INSTALHD"}},
      {"ALTERADO.ISO", {"TEXTES.TXT", "é diferente do CD brasileiro original"}},
      {"nao-existe.iso", {"Não existe nada em", "nao-existe.iso"}},
  };
  // One window serves the three cases, so each failure has to leave it ready for the next start.
  ImportWindow window(place());
  window.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    QString failure;
    // The handler writes to a string that lives for one round of the loop. It is disconnected at
    // the end of the round; otherwise the next failure would also write to a string that is gone.
    QObject::connect(&window, &ImportWindow::import_failed, &window, [&](const QString& d) { failure = d; });
    window.start(QString::fromStdString((root_ / c.chosen).string()));
    wait_for_outcome(window);
    QMessageBox* alert = window.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QString::fromUtf8("Não foi possível importar o CD"));
    EXPECT_EQ(alert->informativeText(), failure);
    for (const auto& part : c.said) {
      EXPECT_TRUE(failure.contains(QString::fromStdString(part))) << failure.toStdString();
    }
    if (std::string(c.chosen) == "ALTERADO.ISO") window_shots::take(*alert, "first-use-failure");
    // Ready for another try; the previous import untouched, nothing left behind.
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.choose_button()->isEnabled());
    EXPECT_FALSE(window.progress_bar()->isVisible());
    EXPECT_TRUE(window.status_label()->text().isEmpty());
    EXPECT_EQ(imported_files(data_ / "Dados"), before);
    for (const auto& e : fs::directory_iterator(data_)) EXPECT_EQ(e.path().filename(), "Dados") << e.path();
    // The alert is dismissed as the player would do it, before the next round starts another
    // import.
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    QObject::disconnect(&window, &ImportWindow::import_failed, &window, nullptr);
  }
  // After a failure the close box closes the window.
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(ImportWindowTest, DuringAnImportTheCloseBoxIsRefusedAndASecondStartIsIgnored) {
  ImportWindow window(place());
  int finished = 0;
  window.finished = [&](const ostvar::import::Report&) { ++finished; };
  int outcomes = 0;
  // Outcomes are counted in two ways, by the finished callback and by the signal, so a second
  // import would show even if it reached just one of them.
  QObject::connect(&window, &ImportWindow::import_succeeded, [&] { ++outcomes; });
  window.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString image = QString::fromStdString((root_ / "OSTVAR.ISO").string());
  window.start(image);
  window.start(image);
  EXPECT_TRUE(window.busy());
  // close() returns false when the window refuses the close event. The import's outcome has not
  // been handled yet, as the event loop has not run since the start.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  // Quitting stays possible: it abandons the copy.
  EXPECT_TRUE(window.quit_button()->isEnabled());
  wait_for_outcome(window);
  // Anything the ignored start could have posted would be handled here.
  QCoreApplication::sendPostedEvents();
  // Runs what is still queued before the counts are read, so a late second outcome would make them
  // 2 and not 1.
  QCoreApplication::processEvents();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(outcomes, 1);
  EXPECT_FALSE(window.busy());
  EXPECT_TRUE(window.quit_button()->isEnabled());
  EXPECT_TRUE(ostvar::import::installed(place().manifest(), data_.string(), ostvar::import::Depth::digests));
}

}  // namespace
}  // namespace import_window_test

namespace import_window_test {
namespace {

TEST_F(ImportWindowTest, ACancelledChooserGoesAndTheButtonOpensANewOne) {
  ImportWindow window(place());
  window.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The second round matters: it shows that a cancelled chooser does not stop the button from
  // opening another.
  for (int round = 0; round < 2; ++round) {
    window.choose_button()->click();
    QFileDialog* chooser = window.chooser();
    ASSERT_NE(chooser, nullptr) << "round " << round;
    EXPECT_TRUE(chooser->isVisible());
    // The chooser is deleted later, through a DeferredDelete event, which a plain processEvents()
    // call here would not deliver. The next step therefore asks for that event type by name.
    chooser->reject();
    // Its deletion was asked for; nothing else is pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the deletion the window must answer null and not hold on to the address of the deleted
    // dialog.
    EXPECT_EQ(window.chooser(), nullptr) << "round " << round;
  }
  EXPECT_FALSE(window.busy());
}

}  // namespace
}  // namespace import_window_test
