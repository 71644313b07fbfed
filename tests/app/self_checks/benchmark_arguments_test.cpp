/*
 * Checks the benchmark's command-line options, its scripted gestures and its timer figures. Words
 * pass through a small helper that groups them into options with values, and
 * BenchmarkArguments::parse then returns either the settings or an error whose whole description
 * is compared. The gesture script is driven by frame numbers and the timer figures by times given
 * as plain numbers, so nothing here waits or depends on the machine's speed.
 */
#include "Ostvar/self_checks/benchmark_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace benchmark_arguments_test {

namespace {

using namespace ostvar::self_checks;

// The options of a command line as its reader gives them: each option with
// the values that follow it (a switch with none).
ostvar::settings::command_words::GivenOptions line(const std::vector<std::string>& words) {
  // Starting with one option already in the list means options.back() below exists even when the
  // first word is a plain value.
  ostvar::settings::command_words::GivenOptions options{{"--native-benchmark", {"/tmp/b.json"}}};
  for (const std::string& word : words) {
    // Two dashes start a new option, while a single dash does not. That is how "-0.5" and "-1"
    // reach the parser as values of the option before them.
    if (word.rfind("--", 0) == 0)
      options.push_back({word, {}});
    else
      options.back().second.push_back(word);
  }
  return options;
}

TEST(BenchmarkArguments, TheOptionsAreReadAndRefusedAsTheModeSays) {
  // The first check's refusals name the option, its value and what it takes.
  const auto why = [](const std::string& option, const std::string& value, const std::string& what) {
    // Builds the full text of a refusal; for seconds 59 it reads: InvalidNativeBenchmarkArguments:
    // --benchmark-seconds "59": followed by the range.
    return "InvalidNativeBenchmarkArguments: " + option + " \"" + value + "\": " + what;
  };
  const std::string seconds = "a medição dura de 60 a 180 segundos";
  const std::string fps = "a taxa de quadros do jogo vai de 0 (quadros seguidos) a 120";
  const std::string no_number = "não é um número decimal (como 90 ou 90.5)";
  // The expected mission and difficulty are compared for accepted rows alone, so refused rows
  // leave them at their defaults.
  struct Case {
    std::vector<std::string> options;
    std::string refusal;  // empty: accepted
    std::string mission = "MONDE01.ETA";
    std::uint32_t difficulty = 1;
  };
  // Limits are inclusive: 60 and 180 seconds pass, 59 and 180.01 do not. Text that is no decimal
  // number gets a different message from a number out of range, so "inf" and "-0.5" differ. Stage
  // names are put in capitals before they are judged, which is why refusals show them that way.
  // 4294967298 is 2 to the power 32 plus 2; cut to 32 bits it would become 2, a valid difficulty,
  // so it must be refused before any such cut.
  const Case cases[] = {
      {{}, ""},
      {{"--benchmark-seconds", "59"}, why("--benchmark-seconds", "59", seconds)},
      {{"--benchmark-seconds", "60"}, ""},
      {{"--benchmark-seconds", "180"}, ""},
      {{"--benchmark-seconds", "181"}, why("--benchmark-seconds", "181", seconds)},
      {{"--benchmark-seconds", " 60"}, why("--benchmark-seconds", " 60", no_number)},  // no leading blanks
      {{"--benchmark-seconds", "+90"}, ""},
      {{"--benchmark-seconds", "90.5"}, ""},  // a decimal number, not only whole ones
      {{"--benchmark-seconds", "1.2e2"}, ""},
      {{"--benchmark-seconds", "179.99"}, ""},
      {{"--benchmark-seconds", "180.01"}, why("--benchmark-seconds", "180.01", seconds)},
      {{"--benchmark-seconds", "60s"}, why("--benchmark-seconds", "60s", no_number)},
      {{"--benchmark-seconds", "inf"}, why("--benchmark-seconds", "inf", no_number)},
      {{"--game-fps", "29.97"}, ""},
      {{"--game-fps", "-0.5"}, why("--game-fps", "-0.5", fps)},
      {{"--game-fps", "0,5"}, why("--game-fps", "0,5", no_number)},  // no locale's comma
      {{"--game-fps", "0x1"}, why("--game-fps", "0x1", no_number)},
      {{"--game-fps", "0"}, ""},
      {{"--game-fps", "120"}, ""},
      {{"--game-fps", "121"}, why("--game-fps", "121", fps)},
      {{"--game-fps", "trinta"}, why("--game-fps", "trinta", no_number)},
      {{"--benchmark-mode", "test"}, ""},
      {{"--benchmark-mode", "Play"}, why("--benchmark-mode", "Play", "o modo é play ou test")},
      // A value is shown without its control bytes, and cut when long.
      {{"--benchmark-mode", "a\x1b[31mred\a"}, why("--benchmark-mode", "a?[31mred?", "o modo é play ou test")},
      {{"--benchmark-mode", std::string(5000, 'x')},
       "InvalidNativeBenchmarkArguments: --benchmark-mode \"" + std::string(60, 'x') +
           "…\" (5000 caracteres): o modo é play ou test"},
      // A stage by the one grammar of stage names: variant letters only
      // where the campaign has variants.
      {{"--benchmark-mission", "monde09b.eta"}, "", "MONDE09B.ETA"},
      {{"--benchmark-mission", "MONDE17C.ETA"}, "", "MONDE17C.ETA"},
      {{"--benchmark-mission", "monde25d.eta"}, "InvalidNativeBenchmarkArguments: mission MONDE25D.ETA"},
      {{"--benchmark-mission", "MONDE05B.ETA"}, "InvalidNativeBenchmarkArguments: mission MONDE05B.ETA"},
      {{"--benchmark-mission", "MONDE10D.ETA"}, "InvalidNativeBenchmarkArguments: mission MONDE10D.ETA"},
      {{"--benchmark-mission", "MONDE26.ETA"}, "InvalidNativeBenchmarkArguments: mission MONDE26.ETA"},
      {{"--benchmark-mission", "monde09e.eta"}, "InvalidNativeBenchmarkArguments: mission MONDE09E.ETA"},
      {{"--benchmark-mission", "MONDE00.ETA"}, "InvalidNativeBenchmarkArguments: mission MONDE00.ETA"},
      {{"--benchmark-mission", "MONDE01.ETA.bak"}, "InvalidNativeBenchmarkArguments: mission MONDE01.ETA.BAK"},
      {{"--benchmark-difficulty", "2"}, "", "MONDE01.ETA", 2},
      {{"--benchmark-difficulty", "0"}, "", "MONDE01.ETA", 0},
      // A difficulty as every command line writes one: digits only.
      {{"--benchmark-difficulty", "+0"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "+1"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "-0"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "-00"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "-1"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "3"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "dois"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-difficulty", "4294967298"}, "InvalidNativeBenchmarkArguments: difficulty"},
      {{"--benchmark-mode", "test", "--benchmark-difficulty", "2"},
       "InvalidNativeBenchmarkArguments: test mode is the MONDE01 Normal proof"},
      {{"--benchmark-mode", "test", "--benchmark-mission", "MONDE02.ETA"},
       "InvalidNativeBenchmarkArguments: test mode is the MONDE01 Normal proof"},
      {{"--benchmark-orders", "--benchmark-mission", "MONDE02.ETA"},
       "InvalidNativeBenchmarkArguments: order gestures are MONDE01 coordinates"},
      {{"--benchmark-orders", "--benchmark-difficulty", "0"}, "", "MONDE01.ETA", 0},
      // The first check comes first.
      {{"--benchmark-seconds", "10", "--benchmark-mission", "MONDE99.ETA"}, why("--benchmark-seconds", "10", seconds)},
  };
  for (const Case& c : cases) {
    const auto parsed = BenchmarkArguments::parse(line(c.options));
    std::string where;
    // Joins the row's words, so that a failed check tells which command line it was about.
    for (const auto& o : c.options) where += o + " ";
    if (c.refusal.empty()) {
      ASSERT_TRUE(parsed) << where << parsed.error().description();
      EXPECT_EQ(parsed->mission, c.mission) << where;
      EXPECT_EQ(parsed->difficulty, c.difficulty) << where;
    } else {
      ASSERT_FALSE(parsed) << where;
      // Compares the whole text, not a fragment. In the last row both options are wrong, and
      // equality proves that the seconds are reported and the mission is not.
      EXPECT_EQ(parsed.error().description(), c.refusal) << where;
    }
  }
}

TEST(BenchmarkArguments, TheDefaultsAndTheWorkload) {
  // The helper still supplies the benchmark option itself, so this is the shortest command line
  // the tests use.
  const auto a = BenchmarkArguments::parse(line({}));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mode, "play");
  // The default is also the lowest duration accepted.
  EXPECT_EQ(a->seconds, 60);
  EXPECT_EQ(a->game_fps, 0);
  EXPECT_FALSE(a->orders);
  EXPECT_EQ(a->workload(), "prefix-anchored-deselect");
  // With a rate of 0, frames follow one another without a set speed, so there is no speed item to
  // choose; the rate of 60 below gives item 2.
  EXPECT_EQ(a->speed_item(), std::nullopt);
  const auto b = BenchmarkArguments::parse(line({"--game-fps", "60", "--benchmark-orders-selected"}));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->workload(), "historical-selected-actor");
  EXPECT_EQ(b->speed_item(), 2);
}

TEST(BenchmarkArguments, TheFrameGatedScriptWaitsForFrame136AndSpacesItsFourGestures) {
  FrameGatedScript script;
  std::vector<std::pair<std::uint64_t, int>> made;  // frame, gesture
  std::vector<Gesture> gestures;
  // Steps of 3 from 100 land on 136 exactly (12 steps), so the first gesture can be expected on
  // that very frame. They do not land on 144, eight frames later; the next frame asked about at or
  // after it is 145. That is why the spacing is checked as a minimum.
  for (std::uint64_t frame = 100; frame < 400; frame += 3) {
    // Asking changes the script: each gesture is handed out once, and frames in between give
    // nothing.
    if (const auto g = script.at_frame(frame)) {
      made.emplace_back(frame, g->index);
      gestures.push_back(g->gesture);
    }
  }
  ASSERT_EQ(made.size(), 4u);
  EXPECT_GE(made[0].first, 136u);
  EXPECT_EQ(made[0].first, 136u);
  for (std::size_t i = 1; i < made.size(); ++i) {
    // Unsigned frame numbers are compared by adding 8 to the earlier one, which avoids a
    // subtraction that would wrap if the order were wrong.
    EXPECT_GE(made[i].first, made[i - 1].first + 8);
    EXPECT_EQ(made[i].second, static_cast<int>(i));
  }
  EXPECT_TRUE(script.done());
  EXPECT_EQ(gestures[0].kind, Gesture::Kind::left_click);
  EXPECT_EQ(gestures[0].x, 560);
  EXPECT_EQ(gestures[1].y, 432);
  EXPECT_EQ(gestures[2].kind, Gesture::Kind::right_click);
  EXPECT_EQ(gestures[3].kind, Gesture::Kind::pointer_move);
  EXPECT_EQ(gestures[3].x, 400);
  EXPECT_EQ(script.at_frame(100000), std::nullopt) << "the fourth gesture is the last";

  // A new script is needed because the first one is used up. It pins the boundary: nothing on
  // frame 135, a gesture on 136.
  FrameGatedScript early;
  EXPECT_EQ(early.at_frame(135), std::nullopt);
  EXPECT_TRUE(early.at_frame(136));
}

TEST(BenchmarkArguments, TheTimerFiguresMeasureTheWorstGap) {
  // The start time counts as the beginning of the first gap. The gaps are 50, 50, 150 and 50 ms,
  // so the worst is 150. The delay is what exceeds the expected 50 ms between pulses: 150 - 50 =
  // 100. The checks allow a tiny difference because these decimal times are not exact in binary.
  TimerGaps t(100.0);
  for (const double now : {100.05, 100.10, 100.25, 100.30}) t.tick(now);
  EXPECT_EQ(t.pulses(), 4u);
  EXPECT_NEAR(t.max_gap_ms(), 150.0, 1e-6);
  EXPECT_NEAR(t.max_delay_ms(), 100.0, 1e-6);
  TimerGaps punctual(5.0);
  // A gap of 40 ms is shorter than expected; the delay stays at zero instead of going negative.
  punctual.tick(5.04);
  EXPECT_EQ(punctual.max_delay_ms(), 0.0);
  // This script goes by milliseconds, not frames, and has three steps where the frame-gated one
  // has four; both end with a pointer move.
  const auto script = timed_script();
  ASSERT_EQ(script.size(), 3u);
  EXPECT_EQ(script[2].after_ms, 8500);
  EXPECT_EQ(script[2].gesture.gesture.kind, Gesture::Kind::pointer_move);
}

}  // namespace

}  // namespace benchmark_arguments_test
