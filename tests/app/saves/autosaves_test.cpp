// The autosaves on sessions of the synthetic CD: the stage-start autosave
// written after the first frame, the periodic autosave counted in frames
// played (never while paused or behind a screen), refused for now, waiting
// for its previous commit, and failing.
#include "Ostvar/saves/autosaves.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Ostvar/settings/settings_store.hpp"
#include "tests/app/saves/saves_fixture.hpp"

namespace autosaves_test {
namespace {

using ostvar::live::Autosaves;
using ostvar::settings::AutosaveInterval;
using saves_fixture::Window;
namespace fs = std::filesystem;

class AutosavesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(saves_fixture::Cd::shared().error, ""); }
};

// A window with autosaves on a fresh stage session (no frame run yet).
struct Autosaving : Window {
  std::unique_ptr<Autosaves> autosaves;
  std::vector<std::pair<std::string, std::string>> sheets;

  explicit Autosaving(std::uint64_t schedule_frames, ostvar::settings::SettingsStore* store = nullptr) {
    std::string error;
    session = saves_fixture::open_stage(error);
    EXPECT_NE(session, nullptr) << error;
    context.session = session.get();
    autosaves = std::make_unique<Autosaves>(context, *saves, AutosaveInterval::five, schedule_frames, store);
    autosaves->hooks().show_failure_sheet = [this](const std::string& title, const std::string& text) {
      sheets.emplace_back(title, text);
    };
  }

  // One frame as the frame loop runs it: the stage-start check, the advance,
  // the stage-start autosave, then the periodic hooks.
  int frame() {
    const bool starts = autosaves->stage_starts(status());
    const int code = ov_bridge::live_advance(session.get(), nullptr, nullptr);
    if (code == 0 && starts) autosaves->write_stage_start();
    autosaves->after_advance(code, status());
    return code;
  }
};

TEST_F(AutosavesTest, TheStageStartAutosaveIsWrittenAfterTheFirstFrameAndRestartsTheCount) {
  Autosaving w(100);
  w.context.running = true;
  const std::string path = w.path("inicio-fase");
  EXPECT_TRUE(w.autosaves->stage_starts(w.status()));
  ASSERT_EQ(w.frame(), 0);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(w.autosaves->stage_starts(w.status()));
  // Restarted before the first frame was counted.
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 1u);
  w.main.run();
  EXPECT_EQ(w.changed, 1);
  EXPECT_TRUE(w.context.running);
  EXPECT_TRUE(w.sheets.empty());
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 3u);
  // The autosave loads back at the stage's start.
  Window check;
  check.start_stage(0);
  ASSERT_EQ(ov_bridge::live_load(check.session.get(), path.c_str()), 0) << check.session->error.data();
  EXPECT_EQ(check.status().frames, 0u);
}

TEST_F(AutosavesTest, AStageStartAutosaveThatFailsStopsTheGameWithTheSheet) {
  Autosaving w(100);
  w.context.running = true;
  // The save folder cannot be made under a file.
  std::ofstream(w.dir.path() / "ficheiro") << "x";
  w.context.save_folder = (w.dir.path() / "ficheiro" / "Partidas").string();
  ASSERT_EQ(w.frame(), 0);
  EXPECT_FALSE(w.context.running);
  w.main.run();
  ASSERT_EQ(w.sheets.size(), 1u);
  EXPECT_EQ(w.sheets[0].first, "Falha ao salvar automaticamente");
  EXPECT_NE(w.sheets[0].second.find("ficheiro"), std::string::npos) << w.sheets[0].second;
  EXPECT_EQ(w.changed, 0);
  EXPECT_EQ(w.context.stopped_reason, std::nullopt);
}

TEST_F(AutosavesTest, ValidationModeHasNoStageStartAutosave) {
  Autosaving w(100);
  w.context.validation = true;
  EXPECT_FALSE(w.autosaves->stage_starts(w.status()));
}

TEST_F(AutosavesTest, ThePeriodicAutosaveIsDueAfterItsFramesPlayedAndNeverCountsPausedFrames) {
  Autosaving w(3);
  w.context.running = true;
  ASSERT_EQ(w.frame(), 0);  // the first frame, with the stage-start autosave
  w.main.run();
  w.changed = 0;
  ASSERT_EQ(w.frame(), 0);
  // Paused: the frames advanced (a step) do not count.
  w.context.running = false;
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 2u);
  EXPECT_TRUE(w.saves->pending_saves().empty());
  w.context.running = true;
  ASSERT_EQ(w.frame(), 0);
  const std::string path = w.path("autosave");
  EXPECT_EQ(w.saves->pending_saves().count(path), 1u) << "begun on the third frame played";
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 0u) << "cleared when begun";
  const std::uint64_t frame = w.status().frames;
  w.settle();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(w.autosaves->count(), 1u);
  EXPECT_EQ(w.autosaves->frames(), std::vector<std::uint64_t>{frame});
  EXPECT_EQ(w.saves->save_notice(), "Salvamento automático");
  EXPECT_EQ(w.changed, 1);
  EXPECT_EQ(w.delivered, 1);
}

TEST_F(AutosavesTest, NothingIsBegunWhileThePreviousPeriodicAutosaveIsStillBeingWritten) {
  Autosaving w(1);
  w.context.running = true;
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  const std::string path = w.path("autosave");
  ASSERT_EQ(w.saves->pending_saves().at(path), 1);
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.saves->pending_saves().at(path), 1);
  EXPECT_TRUE(w.autosaves->schedule().due()) << "it stays due";
  w.settle();
  EXPECT_EQ(w.autosaves->count(), 1u);
  ASSERT_EQ(w.frame(), 0);
  w.settle();
  EXPECT_EQ(w.autosaves->count(), 2u);
}

TEST_F(AutosavesTest, APeriodicAutosaveRefusedForNowIsTakenAtTheNextCountedFrameWithoutANotice) {
  Autosaving w(3);
  w.context.running = true;
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  // Input waits for the next frame when the autosave falls due.
  ASSERT_EQ(ov_bridge::live_event(w.session.get(), ov_bridge::kMouseEvent, 0x200, 50, 60, 0, 0, 0), 0);
  ASSERT_GT(ov_bridge::live_pending_input(w.session.get()), 0u);
  w.autosaves->attempt(w.status().frames);
  EXPECT_TRUE(w.saves->pending_saves().empty());
  EXPECT_EQ(w.saves->save_notice(), "");
  EXPECT_EQ(w.delivered, 0);
  for (int i = 0; i < 200 && ov_bridge::live_pending_input(w.session.get()) != 0; ++i) ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(ov_bridge::live_pending_input(w.session.get()), 0u);
  // Taken at the frame that consumed the input.
  w.settle();
  EXPECT_EQ(w.autosaves->count(), 1u);
  EXPECT_EQ(w.saves->save_notice(), "Salvamento automático");
}

TEST_F(AutosavesTest, APeriodicAutosaveThatCannotBeginRestartsTheCountWithAFailureNotice) {
  Autosaving w(3);
  w.context.running = true;
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  std::ofstream(w.dir.path() / "ficheiro") << "x";
  w.context.save_folder = (w.dir.path() / "ficheiro" / "Partidas").string();
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.saves->save_notice(), "Falha no salvamento automático");
  EXPECT_EQ(w.delivered, 1);
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 0u);
  EXPECT_TRUE(w.context.running) << "the game goes on";
}

TEST_F(AutosavesTest, FramesBehindTheMainMenuDoNotCount) {
  Window w;
  std::string error;
  w.session = saves_fixture::open_menu(error);
  ASSERT_NE(w.session, nullptr) << error;
  w.context.session = w.session.get();
  w.context.running = true;
  Autosaves autosaves(w.context, *w.saves, AutosaveInterval::five, 1);
  ov_bridge::LiveStatus status{};
  status.phase_index = 10;
  EXPECT_FALSE(autosaves.eligible(0, status));
}

TEST_F(AutosavesTest, EachConditionOfACountedFrame) {
  Autosaving w(100);
  w.context.running = true;
  ASSERT_EQ(w.frame(), 0);
  const ov_bridge::LiveStatus played = w.status();
  EXPECT_TRUE(w.autosaves->eligible(0, played));
  EXPECT_FALSE(w.autosaves->eligible(1, played));
  ov_bridge::LiveStatus stopped = played;
  stopped.stopped = 1;
  EXPECT_FALSE(w.autosaves->eligible(0, stopped));
  ov_bridge::LiveStatus unstarted = played;
  unstarted.phase_index = -1;
  EXPECT_FALSE(w.autosaves->eligible(0, unstarted));
  w.context.stopped_reason = "parado";
  EXPECT_FALSE(w.autosaves->eligible(0, played));
  w.context.stopped_reason.reset();
  w.recording = true;
  EXPECT_FALSE(w.autosaves->eligible(0, played));
  w.recording = false;
  w.context.validation = true;
  EXPECT_FALSE(w.autosaves->eligible(0, played));
  w.context.validation = false;
  w.context.running = false;
  EXPECT_FALSE(w.autosaves->eligible(0, played));
}

TEST_F(AutosavesTest, TheChosenIntervalIsStoredOutsideADiagnosticRunAndAppliedOnTheLiveQueue) {
  for (const bool diagnostic : {false, true}) {
    ostvar::settings::MemorySettingsStore store;
    Autosaving w(300, &store);
    w.context.diagnostic = diagnostic;
    w.autosaves->set_interval(AutosaveInterval::ten);
    EXPECT_EQ(w.autosaves->interval(), AutosaveInterval::ten);
    EXPECT_EQ(w.autosaves->schedule().interval_frames(), 300u) << "only on the live queue";
    w.queue.run();
    EXPECT_EQ(w.autosaves->schedule().interval_frames(), 18000u);
    EXPECT_EQ(ostvar::settings::load_autosave_interval(store),
              diagnostic ? AutosaveInterval::off : AutosaveInterval::ten);
  }
  ostvar::settings::MemorySettingsStore store;
  ostvar::settings::store_autosave_interval(store, AutosaveInterval::fifteen);
  EXPECT_EQ(ostvar::live::initial_autosave_interval(true, store), AutosaveInterval::off);
  EXPECT_EQ(ostvar::live::initial_autosave_interval(false, store), AutosaveInterval::fifteen);
  EXPECT_EQ(ostvar::live::initial_autosave_frames(AutosaveInterval::five, std::nullopt), 9000u);
  EXPECT_EQ(ostvar::live::initial_autosave_frames(AutosaveInterval::off, 300), 300u);
}

TEST_F(AutosavesTest, ALoadRestartsThePeriodicCount) {
  Autosaving w(100);
  w.context.running = true;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.autosaves->schedule().elapsed(), 4u);
  w.settle();
  std::optional<std::optional<ostvar::live::SaveFailure>> loaded;
  w.saves->load_slot("inicio-fase", [&](const auto& r) { loaded = r; });
  w.settle();
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(*loaded, std::nullopt) << (*loaded)->description;
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 0u);
}

}  // namespace
}  // namespace autosaves_test
