/*
 * Drives the polling waits of the self-checks without a real game or clock. A harness wires the
 * waits and the run's end to two fakes that queue replies and delayed work, and the tests release
 * these one at a time. A wait asks for a status, examines the reply, and then goes on, schedules
 * another try or ends the run. Some modes also pause the game before the end is reported, which
 * takes one more reply.
 */
#include "Ostvar/self_checks/waits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace waits_test {

namespace {

using namespace ostvar::self_checks;

using ostvar::session::Command;
using ostvar::session::LiveStop;

// The live game: each command is noted; its reply waits until the test
// hands a status (none: no game answered) to the oldest request.
struct FakeLive final : LiveCommands {
  std::vector<Command> commands;
  std::deque<std::function<void(const Reply&)>> pending;
  void perform(Command command, std::function<void(const Reply&)> reply) override {
    commands.push_back(command);
    pending.push_back(std::move(reply));
  }
  // Takes the oldest reply off the queue before calling it, because the call may send a new
  // command that queues a reply of its own. Afterwards the queue holds just the requests still
  // unanswered.
  void answer(const Reply& status) {
    ASSERT_FALSE(pending.empty());
    auto reply = std::move(pending.front());
    pending.pop_front();
    reply(status);
  }
  // Each comparison adds 0 or 1, so a pause sent at the end of a run is not counted as a try.
  int statuses() const {
    int n = 0;
    for (const Command c : commands) n += c == Command::status;
    return n;
  }
};

// The clock: work waits until the test runs it.
struct FakeScheduler final : Scheduler {
  // Never shortened by run_next, so it stays the full record of the intervals asked for.
  std::vector<int> delays;
  std::deque<std::function<void()>> work;
  void after(int milliseconds, std::function<void()> w) override {
    delays.push_back(milliseconds);
    work.push_back(std::move(w));
  }
  void run_next() {
    ASSERT_FALSE(work.empty());
    auto w = std::move(work.front());
    work.pop_front();
    w();
  }
};

// What the run's end reported. An empty error fits both a run still going and one that ended well,
// so times is what tells them apart.
struct Ended {
  int times = 0;
  std::optional<std::string> error;
  std::optional<Json> paused;
};

// Members are built in the order they are declared, so the fakes and the record exist before the
// run and the waits that are given them, and outlive them too. The callback holds this, so a
// harness must stay where it was built. The mode must be one for which wait_rules has a value.
struct Harness {
  explicit Harness(Mode mode)
      : run(mode, live,
            [this](const std::optional<std::string>& error, const std::optional<Json>& paused) {
              ++ended.times;
              ended.error = error;
              ended.paused = paused;
            }),
        waits(*wait_rules(mode), run, live, scheduler) {}
  FakeLive live;
  FakeScheduler scheduler;
  Ended ended;
  RunEnd run;
  Waits waits;
};

LiveSnapshot status(std::uint32_t screen, const char* mission, std::optional<LiveStop> stop = std::nullopt) {
  LiveSnapshot s;
  s.front_end_screen = screen;
  s.mission = mission;
  s.live_stop = std::move(stop);
  return s;
}

const LiveSnapshot kAtMenu = status(2, "MENU");
const LiveSnapshot kPlaying = status(0, "MONDE01.ETA");
const LiveSnapshot kStopped = status(0, "MONDE01.ETA", LiveStop{40, "BatimentSoignePerso at 0x424c2e"});

// Looks at the screen alone: kAtMenu has 2 and passes, while kPlaying and kStopped have 0 and
// fail.
bool at_main_menu(const LiveSnapshot& s) { return s.front_end_screen == 2; }

TEST(SelfCheckWaits, AWaitOfZeroTriesExaminesOnceThenTimesOut) {
  Harness h(Mode::player);
  bool continued = false;
  h.waits.until(0, "main menu", at_main_menu, [&](const LiveSnapshot&) { continued = true; });
  h.live.answer(kPlaying);
  EXPECT_FALSE(continued);
  EXPECT_EQ(h.live.statuses(), 1);
  EXPECT_TRUE(h.scheduler.work.empty());
  // The player check pauses the game first and builds its report in the reply.
  ASSERT_EQ(h.live.commands.back(), Command::pause);
  // The pause has been sent but not answered, so the end is not reported yet.
  EXPECT_EQ(h.ended.times, 0);
  h.live.answer(kPlaying);
  EXPECT_EQ(h.ended.times, 1);
  EXPECT_EQ(h.ended.error, "Player condition timed out");
  EXPECT_EQ(h.ended.paused, ostvar::session::to_json(kPlaying)) << "the paused status is the report's state";
}

TEST(SelfCheckWaits, AReplyWithoutAGameMeetsNoConditionNorStopAndItsStateIsEmpty) {
  Harness h(Mode::player);
  bool continued = false;
  // This condition accepts whatever status it is given, so only the missing status can keep the
  // wait from going on.
  h.waits.until(
      1, "main menu", [](const LiveSnapshot&) { return true; }, [&](const LiveSnapshot&) { continued = true; });
  h.live.answer(std::nullopt);
  EXPECT_FALSE(continued);
  EXPECT_FALSE(h.run.finished()) << "no stop seen: the wait goes on";
  h.scheduler.run_next();
  // The second empty status uses up the single retry, and the run now sends its pause.
  h.live.answer(std::nullopt);
  h.live.answer(std::nullopt);  // the reply of the pause
  EXPECT_EQ(h.ended.error, "Player condition timed out");
  EXPECT_EQ(h.ended.paused, Json::object());
}

TEST(SelfCheckWaits, NTriesExamineNPlusOneStatusesOneIntervalAfterEachReply) {
  for (const auto& [mode, interval] : {std::pair{Mode::menu, 100}, std::pair{Mode::menu_trace, 50}}) {
    Harness h(mode);
    h.waits.until(3, "", at_main_menu, [](const LiveSnapshot&) {});
    // With 3 tries, the first three replies each schedule another request and the fourth, given
    // below, ends the wait: 4 statuses, 3 delays.
    for (int i = 0; i < 3; ++i) {
      h.live.answer(kPlaying);
      h.scheduler.run_next();
    }
    h.live.answer(kPlaying);
    EXPECT_EQ(h.live.statuses(), 4);
    EXPECT_EQ(h.scheduler.delays, std::vector<int>(3, interval));
    EXPECT_EQ(h.ended.times, mode == Mode::menu ? 0 : 1) << "the trace does not pause first";
    // True in both modes, though the menu mode has reported nothing yet: the run counts as
    // finished as soon as its end begins, before the pause is answered.
    EXPECT_EQ(h.run.finished(), true);
  }
}

TEST(SelfCheckWaits, TheConditionComesFirstAndHandsOnItsStatus) {
  Harness h(Mode::save_manager);
  std::optional<LiveSnapshot> seen;
  h.waits.until(5, "original main menu", at_main_menu, [&](const LiveSnapshot& s) { seen = s; });
  h.live.answer(kPlaying);
  h.scheduler.run_next();
  // One status that meets the condition and carries a stop, so the outcome shows which of the two
  // is examined first.
  LiveSnapshot at_menu_though_stopped = kAtMenu;
  at_menu_though_stopped.live_stop = LiveStop{7, "x"};
  h.live.answer(at_menu_though_stopped);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->live_stop, at_menu_though_stopped.live_stop);
  EXPECT_EQ(seen->mission, "MENU");
  EXPECT_FALSE(h.run.finished());
}

TEST(SelfCheckWaits, AnEngineStopBeatsTheTimeOutEachModeWithItsOwnText) {
  struct Case {
    Mode mode;
    std::string error;
  };
  // The stop as compact JSON with its keys in alphabetical order; the 40 in kStopped becomes the
  // phase "frame40".
  const std::string record = R"({"detail":"BatimentSoignePerso at 0x424c2e","phase":"frame40","type":"NativeStop"})";
  const Case cases[] = {
      {Mode::first_use, "Native stop: " + record},
      {Mode::player, "Native stop: " + record},
      {Mode::save_load, "Native stop: " + record},
      {Mode::menu_trace, "Native stop"},
      // The campaign's screen waits do not look at the stop.
      {Mode::campaign, "Campaign UI condition timed out"},
  };
  for (const Case& c : cases) {
    Harness h(c.mode);
    // With zero tries the first reply carries the stop and is also the last one allowed, so the
    // error text shows which of the two decided.
    h.waits.until(0, "briefing", at_main_menu, [](const LiveSnapshot&) {});
    h.live.answer(kStopped);
    // Modes that end without a pause leave the queue empty, and answer() would then fail its
    // assertion.
    if (!h.live.pending.empty()) h.live.answer(kStopped);  // the reply of the pause
    EXPECT_EQ(h.ended.error, c.error) << facts(c.mode).option;
  }
  // A null stop is no stop: the wait goes on.
  Harness h(Mode::pause);
  h.waits.until(1, "", at_main_menu, [](const LiveSnapshot&) {});
  h.live.answer(kPlaying);
  EXPECT_FALSE(h.run.finished());
  EXPECT_EQ(h.scheduler.work.size(), 1u);
}

TEST(SelfCheckWaits, TimeOutsSayTheModesTextOrTheLabel) {
  struct Case {
    Mode mode;
    std::string error;
  };
  // The first two modes append the wait's label to their text; the other four have a fixed text
  // and ignore the label.
  const Case cases[] = {
      {Mode::first_use, "Timed out: single player"}, {Mode::save_manager, "Timed out: single player"},
      {Mode::menu, "Menu condition timed out"},      {Mode::pause, "Pause condition timed out"},
      {Mode::save_load, "Condition timed out"},      {Mode::menu_trace, "Trace condition timed out"},
  };
  for (const Case& c : cases) {
    Harness h(c.mode);
    h.waits.until(0, "single player", at_main_menu, [](const LiveSnapshot&) {});
    h.live.answer(kPlaying);
    if (!h.live.pending.empty()) h.live.answer(kPlaying);
    EXPECT_EQ(h.ended.error, c.error) << facts(c.mode).option;
  }
}

TEST(SelfCheckWaits, NoStatusIsAskedOnceTheRunHasFinished) {
  Harness h(Mode::first_use);
  h.waits.until(10, "briefing", at_main_menu, [](const LiveSnapshot&) {});
  h.live.answer(kPlaying);
  ASSERT_EQ(h.scheduler.work.size(), 1u);
  h.run.finish("Timed out: game after import");  // another wait ran out meanwhile
  // The retry was scheduled before the run ended, so it still fires and has to notice the end by
  // itself.
  h.scheduler.run_next();
  EXPECT_EQ(h.live.statuses(), 1);
  // A wait started afterwards asks nothing either.
  h.waits.until(10, "late", at_main_menu, [](const LiveSnapshot&) {});
  EXPECT_EQ(h.live.statuses(), 1);
}

TEST(SelfCheckWaits, ALateReplyAfterTheEndStartsNothing) {
  Harness h(Mode::menu);
  bool continued = false;
  h.waits.until(10, "", at_main_menu, [&](const LiveSnapshot&) { continued = true; });
  h.run.finish("Menu condition timed out");  // another wait ran out while this reply was on its way
  // This status meets the condition, so only the ended run can hold the continuation back.
  h.live.answer(kAtMenu);                    // the late success
  EXPECT_FALSE(continued);
}

TEST(SelfCheckWaits, ARunThatReachesItsEndTwiceEndsOnce) {
  Harness h(Mode::first_use);
  h.run.finish("Timed out: copy in progress");
  // Comes second, so it neither reports again nor clears the error of the first call.
  h.run.finish();  // a late success
  EXPECT_EQ(h.ended.times, 1);
  EXPECT_EQ(h.ended.error, "Timed out: copy in progress");
  EXPECT_EQ(h.ended.paused, std::nullopt) << "the first-use check sends nothing before finishing";
  EXPECT_TRUE(h.live.commands.empty());
}

TEST(SelfCheckWaits, TheWindowStateWaitTestsOnceAtZeroTriesAndNamesItsLabel) {
  Harness h(Mode::save_manager);
  int tests = 0;
  // The comma operator counts the call and then yields false, so the condition is never met.
  h.waits.until_window(
      0, "manager sheet", [&] { return ++tests, false; }, [] {});
  EXPECT_EQ(tests, 1);
  // Present although no reply was given: this mode reports its end without waiting for a pause.
  EXPECT_EQ(h.ended.error, "Timed out: manager sheet");

  Harness g(Mode::save_manager);
  tests = 0;
  bool done = false;
  g.waits.until_window(
      50, "rename sheet", [&] { return ++tests == 3; }, [&] { done = true; });
  // The first test ran inside until_window; these two runs make the second and third, and the
  // third succeeds. That is why two delays go with three tests.
  g.scheduler.run_next();
  g.scheduler.run_next();
  EXPECT_TRUE(done);
  EXPECT_EQ(g.scheduler.delays, (std::vector<int>{100, 100}));
  EXPECT_FALSE(g.run.finished());
}

}  // namespace

}  // namespace waits_test
