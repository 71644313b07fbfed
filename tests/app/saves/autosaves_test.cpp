// The autosaves on sessions of the synthetic CD: the stage-start autosave
// taken after the first frame, the periodic autosave counted in frames
// played (never while paused or behind a screen), refused for now, waiting
// for its previous commit, failing, and neither waiting for a save folder
// another program holds.
#include "Ostvar/saves/autosaves.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>

#include "Ostvar/session/session.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "common/expected.hpp"
#include "tests/app/saves/saves_fixture.hpp"

namespace autosaves_test {
namespace {

using ostvar::saves::Autosaves;
using ostvar::settings::AutosaveInterval;
using saves_fixture::Window;
namespace fs = std::filesystem;

class AutosavesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(saves_fixture::Cd::shared().error, ""); }
};

ostvar::saves::GameSaves::Setup autosaving(std::uint64_t schedule_frames, ostvar::settings::SettingsStore* store) {
  ostvar::saves::GameSaves::Setup setup = Window::with_trace();
  setup.interval = AutosaveInterval::five;
  setup.schedule_frames = schedule_frames;
  setup.store = store;
  return setup;
}

// A window with autosaves on a fresh stage session (no frame run yet).
struct Autosaving : Window {
  Autosaves* autosaves = &saves->autosaves();
  std::vector<std::pair<std::string, std::string>> sheets;

  explicit Autosaving(std::uint64_t schedule_frames, ostvar::settings::SettingsStore* store = nullptr)
      : Autosaving(autosaving(schedule_frames, store)) {}
  explicit Autosaving(const ostvar::saves::GameSaves::Setup& setup) : Window(nullptr, setup) {
    std::string error;
    saves_fixture::Session stage = saves_fixture::open_stage(error);
    EXPECT_NE(stage, nullptr) << error;
    live.adopt(stage.release());
    main.sheet = [this](const std::string& title, const std::string& text, const std::function<void()>&) {
      sheets.emplace_back(title, text);
    };
  }

  // One frame as the frame loop runs it: the stage-start check, the advance,
  // the stage-start autosave, then the periodic hooks.
  int frame() {
    const bool starts = autosaves->stage_starts(live.status());
    const ostvar::session::Answer<> advanced = live.advance();
    if (advanced && starts) autosaves->write_stage_start();
    autosaves->after_advance(advanced, live.status());
    return advanced ? 0 : advanced.error().code;
  }
};

TEST_F(AutosavesTest, TheStageStartAutosaveIsWrittenAfterTheFirstFrameAndRestartsTheCount) {
  Autosaving w(100);
  w.live.set_running(true);
  const std::string path = w.path("inicio-fase");
  EXPECT_TRUE(w.autosaves->stage_starts(w.live.status()));
  ASSERT_EQ(w.frame(), 0);
  // Taken in the frame, written on the save queue.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(w.saves->pending_saves().count(path), 1u);
  EXPECT_FALSE(w.autosaves->stage_starts(w.live.status()));
  // Restarted before the first frame was counted.
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 1u);
  EXPECT_EQ(w.save_queue.run(), 1);
  EXPECT_TRUE(fs::exists(path));
  w.settle();
  EXPECT_EQ(w.changed, 1);
  EXPECT_TRUE(w.live.running());
  EXPECT_TRUE(w.sheets.empty());
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 3u);
  // The autosave loads back at the stage's start.
  Window check;
  check.start_stage(0);
  ASSERT_EQ(ov_bridge::live_load(check.live.bridge(), path.c_str()), 0) << check.live.bridge()->error.data();
  EXPECT_EQ(check.status().frames, 0u);
}

// Each way the stage-start autosave fails, before its commit (the save
// folder cannot be made) or in it (a file at the folder's name when it is
// written, the folder another program holds): the frames never wait for the
// folder, and once the failure is known the stage stops advancing and waits
// for the player, with no stop panel, the notice saying the autosave failed
// and the sheet saying why.
TEST_F(AutosavesTest, AStageStartAutosaveThatFailsLeavesTheStageWaitingForThePlayerWithTheReason) {
  enum class Failing { folder_cannot_be_made, folder_gone_when_written, folder_held };
  struct Case {
    const char* name;
    Failing failing;
    const char* notice;
  };
  const Case cases[] = {
      {"the save folder cannot be made", Failing::folder_cannot_be_made, "Falha ao salvar automaticamente"},
      {"a file stands at the folder's name when it is written", Failing::folder_gone_when_written,
       "Falha ao salvar automaticamente"},
      {"another program holds the folder", Failing::folder_held,
       "Falha ao salvar automaticamente: pasta de partidas ocupada por outro programa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ostvar::saves::GameSaves::Setup setup = autosaving(100, nullptr);
    int pauses = 0;  // the pauses between a commit's tries are counted, not slept
    setup.pause = [&pauses](double) { ++pauses; };
    Autosaving w(setup);
    w.live.set_running(true);
    std::optional<saves_fixture::HeldFolder> other;
    if (c.failing == Failing::folder_cannot_be_made) {
      std::ofstream(w.dir.path() / "ficheiro") << "x";
      w.live.set_save_folder((w.dir.path() / "ficheiro" / "Partidas").string());
    } else if (c.failing == Failing::folder_held) {
      other.emplace(w.live.save_folder());
      ASSERT_TRUE(other->held());
    }
    const std::string folder = w.live.save_folder();
    // The stage's first frame, on a thread of its own: a frame that waited
    // for the folder would pass the bound only once the folder is let go.
    std::future<int> first = std::async(std::launch::async, [&w] { return w.frame(); });
    const bool went_on = first.wait_for(saves_fixture::kHang) == std::future_status::ready;
    if (!went_on && other) other->release();
    ASSERT_EQ(first.get(), 0);
    ASSERT_TRUE(went_on) << "the stage's first frame waited for the save folder";
    if (c.failing == Failing::folder_gone_when_written) {
      EXPECT_TRUE(w.live.running()) << "taken in the frame, written afterwards";
      fs::remove_all(folder);
      std::ofstream(folder) << "x";
    }
    w.settle();
    EXPECT_FALSE(w.live.running()) << "the stage waits for the player";
    EXPECT_EQ(w.live.stop_reason(), std::nullopt) << "no stop panel";
    ASSERT_EQ(w.sheets.size(), 1u);
    EXPECT_EQ(w.sheets[0].first, "Falha ao salvar automaticamente");
    EXPECT_NE(w.sheets[0].second.find(folder), std::string::npos) << w.sheets[0].second;
    EXPECT_EQ(w.saves->save_notice(), c.notice);
    EXPECT_GE(w.delivered, 1) << "the notice is shown at once";
    EXPECT_EQ(w.changed, 0);
    EXPECT_EQ(pauses, c.failing == Failing::folder_held ? ostvar::saves::kFolderTries - 1 : 0);
    EXPECT_FALSE(fs::is_regular_file(w.path("inicio-fase")));
    // The player starts it: the stage plays on from where it waited.
    const std::uint64_t waited_at = w.status().frames;
    w.live.set_running(true);
    ASSERT_EQ(w.frame(), 0);
    EXPECT_EQ(w.status().frames, waited_at + 1);
    w.settle();
    EXPECT_TRUE(w.live.running());
    EXPECT_EQ(w.sheets.size(), 1u);
  }
}

// A stage-start autosave whose commit fails once a saved game took the
// stage's place: the loaded game goes on, and only the notice tells.
TEST_F(AutosavesTest, AStageStartAutosaveFailingAfterALoadLeavesTheLoadedGamePlaying) {
  ostvar::saves::GameSaves::Setup setup = autosaving(100, nullptr);
  setup.pause = [](double) {};
  Autosaving w(setup);
  w.live.set_running(true);
  ASSERT_EQ(w.frame(), 0);
  w.settle();  // the first stage's autosave, written: kept as position 1
  const fs::path folder = w.live.save_folder();
  for (const std::string& name : saves_fixture::files_in(folder))
    fs::copy_file(folder / name, folder / ("posicao-1" + name.substr(std::string("inicio-fase").size())));
  // A new stage's first frame takes its stage-start autosave, which waits on
  // the save queue for a folder another program holds; meanwhile the player
  // loads position 1.
  std::string error;
  saves_fixture::Session stage = saves_fixture::open_stage(error);
  ASSERT_NE(stage, nullptr) << error;
  w.live.adopt(stage.release());
  w.live.set_running(true);
  saves_fixture::HeldFolder other(folder);
  ASSERT_TRUE(other.held());
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.saves->pending_saves().count(w.path("inicio-fase")), 1u);
  std::optional<std::optional<ostvar::saves::SaveFailure>> loaded;
  w.saves->load_slot("posicao-1", [&](const auto& r) { loaded = r; });
  while (w.queue.run() + w.main.run() != 0) {
  }
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(*loaded, std::nullopt) << (*loaded)->description;
  w.live.set_running(true);  // the loaded game plays
  w.settle();
  EXPECT_TRUE(w.live.running()) << "the loaded game goes on";
  EXPECT_TRUE(w.sheets.empty());
  EXPECT_EQ(w.saves->save_notice(), "Falha ao salvar automaticamente: pasta de partidas ocupada por outro programa");
}

TEST_F(AutosavesTest, AutosavesNeverWaitForASaveFolderAnotherProgramHoldsAndSayItIsBusy) {
  ostvar::saves::GameSaves::Setup setup = autosaving(3, nullptr);
  // The pauses between tries are counted, not slept.
  int pauses = 0;
  setup.pause = [&pauses](double) { ++pauses; };
  Autosaving w(setup);
  w.live.set_running(true);
  saves_fixture::HeldFolder other(w.live.save_folder());
  ASSERT_TRUE(other.held());
  // The stage's first frame, on a thread of its own: a frame that waited for
  // the folder would pass the bound only once the folder is let go.
  std::future<int> first = std::async(std::launch::async, [&w] { return w.frame(); });
  const bool went_on = first.wait_for(saves_fixture::kHang) == std::future_status::ready;
  if (!went_on) other.release();
  ASSERT_EQ(first.get(), 0);
  ASSERT_TRUE(went_on) << "the stage's first frame waited for the save folder";
  EXPECT_TRUE(w.live.running()) << "the stage plays while its start save is written";
  // Two more frames: the periodic autosave is due and begun.
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.status().frames, 2u);
  EXPECT_EQ(w.saves->pending_saves().size(), 2u);
  // The save queue tries each a bounded number of times, then tells.
  EXPECT_EQ(w.save_queue.run(), 2);
  EXPECT_EQ(pauses, 2 * (ostvar::saves::kFolderTries - 1));
  w.settle();
  EXPECT_FALSE(w.live.running()) << "the stage waits for the player once its start save failed";
  EXPECT_FALSE(fs::exists(w.path("inicio-fase")));
  EXPECT_FALSE(fs::exists(w.path("autosave")));
  ASSERT_EQ(w.sheets.size(), 1u);
  EXPECT_EQ(w.sheets[0].first, "Falha ao salvar automaticamente");
  EXPECT_NE(w.sheets[0].second.find(w.live.save_folder()), std::string::npos) << w.sheets[0].second;
  // The periodic autosave's failure came last.
  EXPECT_EQ(w.saves->save_notice(), "Salvamento automático: pasta de partidas ocupada");
  EXPECT_EQ(w.autosaves->count(), 0u);
}

TEST_F(AutosavesTest, ValidationModeHasNoStageStartAutosave) {
  Autosaving w(100);
  w.live.set_validation(true);
  EXPECT_FALSE(w.autosaves->stage_starts(w.live.status()));
}

TEST_F(AutosavesTest, ThePeriodicAutosaveIsDueAfterItsFramesPlayedAndNeverCountsPausedFrames) {
  Autosaving w(3);
  w.live.set_running(true);
  ASSERT_EQ(w.frame(), 0);  // the first frame, with the stage-start autosave
  w.settle();
  w.changed = 0;
  ASSERT_EQ(w.frame(), 0);
  // Paused: the frames advanced (a step) do not count.
  w.live.set_running(false);
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 2u);
  EXPECT_TRUE(w.saves->pending_saves().empty());
  w.live.set_running(true);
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
  w.live.set_running(true);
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
  w.live.set_running(true);
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  w.settle();  // the stage-start autosave written
  // Input waits for the next frame when the autosave falls due.
  ASSERT_EQ(ov_bridge::live_event(w.live.bridge(), ov_bridge::kMouseEvent, 0x200, 50, 60, 0, 0, 0), 0);
  ASSERT_GT(ov_bridge::live_pending_input(w.live.bridge()), 0u);
  w.autosaves->attempt(w.status().frames);
  EXPECT_TRUE(w.saves->pending_saves().empty());
  EXPECT_EQ(w.saves->save_notice(), "");
  EXPECT_EQ(w.delivered, 0);
  for (int i = 0; i < 200 && ov_bridge::live_pending_input(w.live.bridge()) != 0; ++i) ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(ov_bridge::live_pending_input(w.live.bridge()), 0u);
  // Taken at the frame that consumed the input.
  w.settle();
  EXPECT_EQ(w.autosaves->count(), 1u);
  EXPECT_EQ(w.saves->save_notice(), "Salvamento automático");
}

TEST_F(AutosavesTest, APeriodicAutosaveThatCannotBeginRestartsTheCountWithAFailureNotice) {
  Autosaving w(3);
  w.live.set_running(true);
  ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.frame(), 0);
  std::ofstream(w.dir.path() / "ficheiro") << "x";
  w.live.set_save_folder((w.dir.path() / "ficheiro" / "Partidas").string());
  ASSERT_EQ(w.frame(), 0);
  EXPECT_EQ(w.saves->save_notice(), "Falha no salvamento automático");
  EXPECT_EQ(w.delivered, 1);
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 0u);
  EXPECT_TRUE(w.live.running()) << "the game goes on";
}

TEST_F(AutosavesTest, FramesBehindTheMainMenuDoNotCount) {
  Autosaving w(1);
  std::string error;
  saves_fixture::Session menu = saves_fixture::open_menu(error);
  ASSERT_NE(menu, nullptr) << error;
  w.live.adopt(menu.release());
  w.live.set_running(true);
  ostvar::session::Status status;
  status.phase_index = 10;
  EXPECT_FALSE(w.autosaves->eligible(ostvar::session::Answer<>{}, status));
}

TEST_F(AutosavesTest, EachConditionOfACountedFrame) {
  Autosaving w(100);
  w.live.set_running(true);
  ASSERT_EQ(w.frame(), 0);
  const ostvar::session::Status played = w.live.status();
  const ostvar::session::Answer<> advanced;
  EXPECT_TRUE(w.autosaves->eligible(advanced, played));
  EXPECT_FALSE(w.autosaves->eligible(ov_common::fail(ostvar::session::Failure{1, "recusado"}), played));
  ostvar::session::Status stopped = played;
  stopped.engine_stopped = true;
  EXPECT_FALSE(w.autosaves->eligible(advanced, stopped));
  ostvar::session::Status unstarted = played;
  unstarted.phase_index = -1;
  EXPECT_FALSE(w.autosaves->eligible(advanced, unstarted));
  w.live.set_stop_reason("parado");
  EXPECT_FALSE(w.autosaves->eligible(advanced, played));
  w.live.set_stop_reason(std::nullopt);
  w.loop.recording_input = true;
  EXPECT_FALSE(w.autosaves->eligible(advanced, played));
  w.loop.recording_input = false;
  w.live.set_validation(true);
  EXPECT_FALSE(w.autosaves->eligible(advanced, played));
  w.live.set_validation(false);
  w.live.set_running(false);
  EXPECT_FALSE(w.autosaves->eligible(advanced, played));
}

TEST_F(AutosavesTest, TheChosenIntervalIsStoredOutsideADiagnosticRunAndAppliedOnTheLiveQueue) {
  for (const bool diagnostic : {false, true}) {
    ostvar::settings::MemorySettingsStore store;
    Autosaving w(300, &store);
    w.live.set_diagnostic(diagnostic);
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
  EXPECT_EQ(ostvar::saves::initial_autosave_interval(true, store), AutosaveInterval::off);
  EXPECT_EQ(ostvar::saves::initial_autosave_interval(false, store), AutosaveInterval::fifteen);
  EXPECT_EQ(ostvar::saves::initial_autosave_frames(AutosaveInterval::five, std::nullopt), 9000u);
  EXPECT_EQ(ostvar::saves::initial_autosave_frames(AutosaveInterval::off, 300), 300u);
}

TEST_F(AutosavesTest, ALoadRestartsThePeriodicCount) {
  Autosaving w(100);
  w.live.set_running(true);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(w.frame(), 0);
  ASSERT_EQ(w.autosaves->schedule().elapsed(), 4u);
  w.settle();
  std::optional<std::optional<ostvar::saves::SaveFailure>> loaded;
  w.saves->load_slot("inicio-fase", [&](const auto& r) { loaded = r; });
  w.settle();
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(*loaded, std::nullopt) << (*loaded)->description;
  EXPECT_EQ(w.autosaves->schedule().elapsed(), 0u);
}

}  // namespace
}  // namespace autosaves_test
