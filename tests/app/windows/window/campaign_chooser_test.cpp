// The campaign chooser under a virtual display: its lists from a synthetic
// manifest, the versions of a stage, the start button's choice, the close
// box that hides it, and its refusal of an incomplete campaign.
#include "Ostvar/windows/campaign_chooser.hpp"

#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/windows/window/window_shots.hpp"

namespace campaign_chooser_test {
namespace {

namespace fs = std::filesystem;
using ostvar::windows::CampaignChooser;

// A folder holding an import manifest whose outputs put the campaign's 38
// stage files (and a palette) into the data folder, with `extra` more.
class ChooserFolder {
 public:
  // Writes only the manifest, never the stage files it names. The list holds 39 entries: the
  // palette, 25 numbered stages and 13 lettered versions, so 25 + 13 gives the 38 stage files.
  // With `drop_last` only 37 stages are listed.
  explicit ChooserFolder(const std::vector<std::string>& extra = {}, bool drop_last = false) {
    // The process id keeps test processes running side by side apart. Within one process the path
    // is the same each time, so two of these objects must not live at once: the second would wipe
    // the first one's manifest.
    path_ = fs::temp_directory_path() / ("campaign_chooser_test." + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::vector<std::string> files = {"PALETTE.BIN"};
    char name[16];
    for (int stage = 1; stage <= 25; ++stage) {
      std::snprintf(name, sizeof name, "MONDE%02d.ETA", stage);
      files.push_back(name);
    }
    // Stage 9 has four lettered versions and stages 10, 12 and 17 have three each: 4 + 3 + 3 + 3 =
    // 13.
    for (const char* v : {"MONDE09A.ETA", "MONDE09B.ETA", "MONDE09C.ETA", "MONDE09D.ETA", "MONDE10A.ETA",
                          "MONDE10B.ETA", "MONDE10C.ETA", "MONDE12A.ETA", "MONDE12B.ETA", "MONDE12C.ETA",
                          "MONDE17A.ETA", "MONDE17B.ETA", "MONDE17C.ETA"})
      files.push_back(v);
    // This must come before `extra` is appended, so that the entry lost is the stage MONDE17C.ETA
    // and not one of the extra files.
    if (drop_last) files.pop_back();
    files.insert(files.end(), extra.begin(), extra.end());
    // The stream is closed when the constructor ends, so the manifest is complete on disk before a
    // test passes its path to `create`.
    std::ofstream out(path_ / "import-manifest.json");
    out << "{\"outputs\": [";
    for (std::size_t i = 0; i < files.size(); ++i)
      out << (i ? ", " : "") << "{\"path\": \"WORLD/" << files[i] << "\", \"sha256\": \"00\"}";
    out << "]}";
  }
  ~ChooserFolder() { fs::remove_all(path_); }
  std::string str() const { return (path_ / "import-manifest.json").string(); }

 private:
  fs::path path_;
};

// Reads the titles in list order, so comparing the result checks their number and order as well as
// their text.
std::vector<std::string> items(const QComboBox* box) {
  std::vector<std::string> titles;
  titles.reserve(static_cast<std::size_t>(box->count()));
  for (int i = 0; i < box->count(); ++i) titles.push_back(box->itemText(i).toStdString());
  return titles;
}

TEST(CampaignChooserWindow, OffersTheStagesTheirVersionsAndTheDifficulties) {
  ChooserFolder folder;
  auto made = CampaignChooser::create(folder.str());
  ASSERT_TRUE(made) << made.error().description;
  // The first dereference reaches the owning pointer, the second the window. `made` has to outlive
  // this reference.
  CampaignChooser& chooser = **made;
  std::vector<std::pair<std::string, std::uint32_t>> chosen;
  // Every call is appended, so a start that fires twice or not at all shows up in the final
  // comparison.
  chooser.selected = [&](const std::string& mission, std::uint32_t difficulty) {
    chosen.emplace_back(mission, difficulty);
  };
  chooser.show_chooser(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  EXPECT_EQ(chooser.windowTitle().toStdString(), "Ostvar · Campanha");
  EXPECT_EQ(chooser.size(), QSize(580, 370));

  // Stages "Fase 01" to "Fase 25", tagged with their numbers; "Normal" chosen.
  ASSERT_EQ(chooser.stage()->count(), 25);
  EXPECT_EQ(chooser.stage()->itemText(0).toStdString(), "Fase 01");
  EXPECT_EQ(chooser.stage()->itemData(24).toInt(), 25);
  EXPECT_EQ(items(chooser.difficulty_list()), (std::vector<std::string>{"Fácil", "Normal", "Difícil"}));
  EXPECT_EQ(chooser.difficulty_list()->currentIndex(), 1);
  // The first stage has one version: the list is there but offers no choice.
  EXPECT_EQ(items(chooser.variant()), std::vector<std::string>{"Original · MONDE01.ETA"});
  EXPECT_FALSE(chooser.variant()->isEnabled());
  window_shots::take(chooser, "campaign_chooser_first_stage");

  // Stage 9: five versions.
  chooser.stage()->setCurrentIndex(8);
  // Qt emits `activated` only for a user's choice, not for `setCurrentIndex`, so the test emits it
  // by hand. Index 8 is stage 9, since the list counts from 0.
  Q_EMIT chooser.stage()->activated(8);
  EXPECT_EQ(
      items(chooser.variant()),
      (std::vector<std::string>{"Original · MONDE09.ETA", "Variante A · MONDE09A.ETA", "Variante B · MONDE09B.ETA",
                                "Variante C · MONDE09C.ETA", "Variante D · MONDE09D.ETA"}));
  EXPECT_TRUE(chooser.variant()->isEnabled());
  // The original sits at index 0, so index 2 is version B.
  chooser.variant()->setCurrentIndex(2);
  chooser.difficulty_list()->setCurrentIndex(2);
  window_shots::take(chooser, "campaign_chooser_versions");
  QTest::mouseClick(chooser.start(), Qt::LeftButton);
  // Return starts too; the window stays on screen for its owner to close.
  QTest::keyClick(&chooser, Qt::Key_Return);
  // One entry comes from the click and one from Return; the difficulty passed is its list index, 2
  // for "Difícil".
  EXPECT_EQ(chosen, (std::vector<std::pair<std::string, std::uint32_t>>{{"MONDE09B.ETA", 2}, {"MONDE09B.ETA", 2}}));
  EXPECT_TRUE(chooser.isVisible());
  EXPECT_EQ(chooser.choice().mission(), "MONDE09B.ETA");
}

TEST(CampaignChooserWindow, TheCloseBoxAndTheCancelButtonHideItAndKeepTheChoice) {
  ChooserFolder folder;
  auto made = CampaignChooser::create(folder.str());
  ASSERT_TRUE(made);
  CampaignChooser& chooser = **made;
  int cancelled = 0;
  chooser.cancelled = [&] { ++cancelled; };
  // With false the cancel button stays hidden; the later call with true shows it.
  chooser.show_chooser(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  EXPECT_FALSE(chooser.cancel()->isVisible());
  window_shots::take(chooser, "campaign_chooser_without_return");
  chooser.stage()->setCurrentIndex(2);
  chooser.change_stage();
  // `close` returns false when the window declines the close event, yet the window is hidden and
  // `cancelled` has run once.
  EXPECT_FALSE(chooser.close());  // the close box hides it
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(cancelled, 1);
  chooser.show_chooser(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  EXPECT_TRUE(chooser.cancel()->isVisible());
  // Index 2, stage 3, was set before the window was hidden, so hiding and showing again must not
  // reset the lists.
  EXPECT_EQ(chooser.stage()->currentIndex(), 2);
  EXPECT_EQ(chooser.mission(), "MONDE03.ETA");
  QTest::mouseClick(chooser.cancel(), Qt::LeftButton);
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(cancelled, 2);
}

TEST(CampaignChooserWindow, RefusesAnIncompleteCampaign) {
  {
    // One stage short, 37 of 38, is enough for a refusal.
    ChooserFolder folder({}, true);
    const auto made = CampaignChooser::create(folder.str());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().description, "Os 38 arquivos de fase não estão disponíveis. Recompile o aplicativo.");
  }
  const auto missing = CampaignChooser::create("/nonexistent-ostvar-root/import-manifest.json");
  ASSERT_FALSE(missing);
  // Only the path is looked for, leaving the rest of the message's wording free.
  EXPECT_NE(missing.error().description.find("/nonexistent-ostvar-root/import-manifest.json"), std::string::npos);
}

}  // namespace
}  // namespace campaign_chooser_test
