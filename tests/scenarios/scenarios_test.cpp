// Every scenario of the table (scenarios.txt beside this file) played on the
// synthetic CD as `ovtool step` plays it (its option parser, its start of the
// world and its frame runner, with the row's input script) in execution
// modes 0, 1 and 2 side by side, and in mode 1 with the plain rules instead
// of their fast paths (`--plain-rules`): after every frame the four images
// must be alike byte for byte with one revision, and so must the typed game
// states the worlds keep beside them (mode 0 reads its state afresh after
// each step, the in-place modes follow the step's writes); a game saved
// after the row's resume frame in each mode, reloaded, must play on alike
// with the straight run; and after each frame the row names, the census in
// every mode (as `ovtool census` prints it) must hold the row's facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mission/play_start.hpp"
#include "ovtool_support/census_json.hpp"
#include "ovtool_support/frame_lines.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "scenario_table.hpp"
#include "support/temp_dir.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/census.hpp"
#include "world/save.hpp"

namespace scenarios_test {

namespace {

using ov_core::u32;
using ov_scenarios::Scenario;

const ov_scenarios::Table& table() {
  static const ov_scenarios::Table t = [] {
    std::ifstream file(std::string(OV_SOURCE_DIR) + "/tests/scenarios/scenarios.txt");
    std::stringstream text;
    text << file.rdbuf();
    if (!file) return ov_scenarios::Table{{}, {"tests/scenarios/scenarios.txt cannot be read"}};
    return ov_scenarios::read_table(text.str());
  }();
  return t;
}

// The synthetic CD as `ovtool mkcd` writes it, once for every test here;
// with `market`, the market CD as `ovtool mkcd --market` writes it.
const std::string& cd(bool market = false) {
  static const ov_test::TempDir dir;
  const auto write = [](const char* name, bool with_market) {
    std::string error;
    std::vector<std::string> written;
    const bool ok = ov_test::write_synthetic_cd(dir.path() / name, error) &&
                    (!with_market || ov_test::write_market_files(dir.path() / name, written, error));
    EXPECT_TRUE(ok) << error;
    return ok ? (dir.path() / name).string() : std::string();
  };
  static const std::string plain = write("cd", false);
  if (!market) return plain;
  static const std::string with_market = write("market", true);
  return with_market;
}

// One game being played: the options `ovtool step` parsed for it, the world
// and its resume state.
struct Game {
  std::string label;  // "mode 1", "mode 1 resumed after frame 12" ...
  std::unique_ptr<ovtool::RunOptions> options;
  std::optional<ov_core::world::World> world;
  ov_core::save::ResumeState resume;
};

// The game `ovtool step DIR --stage S OPTIONS --frames N --mode M --input
// scripts/input/SCRIPT` plays, or nothing with `error` saying why.
std::optional<Game> start(const Scenario& row, u32 mode, const std::vector<std::string>& more, std::string& error) {
  std::vector<std::string> words = {cd(row.market_cd), "--stage", row.stage, "--frames", std::to_string(row.frames)};
  words.insert(words.end(), {"--mode", std::to_string(mode)});
  words.insert(words.end(), row.options.begin(), row.options.end());
  words.insert(words.end(), more.begin(), more.end());
  if (!row.input.empty()) {
    words.push_back("--input");
    words.push_back(std::string(OV_SOURCE_DIR) + "/scripts/input/" + row.input);
  }
  const ovtool::Args args(words.begin(), words.end());
  auto options = ovtool::parse_run_options(args, false, error);
  if (!options) {
    if (error.empty()) error = "the options are incomplete";
    return std::nullopt;
  }
  Game g;
  g.label = "mode " + std::to_string(mode);
  g.options = std::make_unique<ovtool::RunOptions>(std::move(*options));
  g.world = ovtool::start_world("scenarios", *g.options);
  if (!g.world) {
    error = "the world does not start (its reason is on stderr)";
    return std::nullopt;
  }
  g.resume.input = ov_core::play_start::host_input();
  return g;
}

// Runs frame f of a game as `ovtool step` does, printing nothing.
bool play(Game& g, u32 f) {
  ovtool::FrameSink quiet;
  quiet.print = false;
  quiet.digest_every = 0;
  quiet.prove_unchanged = false;
  if (g.options->script) quiet.script = &*g.options->script;
  return ovtool::run_frames("scenarios", *g.world, g.resume, f, f, quiet);
}

// The game saved as `ovtool save` saves it and loaded as `ovtool resume` loads it.
std::optional<Game> reloaded(const Game& g, u32 f, std::string& error) {
  const auto bytes = ov_core::save::encode(*g.world, g.resume);
  if (!bytes) {
    error = bytes.error().display();
    return std::nullopt;
  }
  auto loaded = ov_core::save::decode(*bytes);
  if (!loaded) {
    error = loaded.error().display();
    return std::nullopt;
  }
  Game r;
  r.label = g.label + " resumed after frame " + std::to_string(f);
  r.options = std::make_unique<ovtool::RunOptions>(*g.options);
  r.world = std::move(loaded->world);
  r.world->set_plain_rules(g.world->plain_rules());
  r.resume = std::move(loaded->resume);
  return r;
}

// Where game `a` differs from game `b`: "" when alike, else what differs.
std::string unlike(const Game& a, const Game& b) {
  if (a.world->revision() != b.world->revision()) return " (revision)";
  if (!ovtool::same_regions(a.world->memory(), b.world->memory())) return " (image)";
  if (!(a.world->state() == b.world->state())) return " (typed game state)";
  return "";
}

// The census of a game after frame f, as `ovtool census` prints it.
nlohmann::json census_of(const Game& g, u32 f, u32 projectiles_most) {
  const auto taken = ov_core::census::take(g.world->memory());
  EXPECT_TRUE(taken) << g.label << " census at frame " << f << ": " << taken.error().display();
  if (!taken) return nullptr;
  return ovtool::census_json(*taken, f, ovtool::image_digest(g.world->memory()), projectiles_most);
}

// Plays the row's frames in every game of `games`, each compared after every
// frame with the first and, from the row's resume frame on, with a copy of
// it saved and reloaded then; `seen` looks at the games after each frame.
// False after a failure.
using Seen = std::function<void(u32 frame, const std::vector<Game>& games)>;

bool play_alike(const Scenario& row, std::vector<Game>& games, const Seen& seen) {
  std::vector<Game> resumed;
  for (u32 f = 0; f <= row.frames; ++f) {
    for (Game& g : games) {
      if (!play(g, f)) {
        ADD_FAILURE() << row.stage << " " << g.label << " stopped at frame " << f << " (its reason is on stderr)";
        return false;
      }
    }
    for (std::size_t i = 1; i < games.size(); ++i) {
      if (const std::string what = unlike(games[i], games[0]); !what.empty()) {
        ADD_FAILURE() << row.stage << ": " << games[i].label << " differs from " << games[0].label << " at frame " << f
                      << what;
        return false;
      }
    }
    for (std::size_t i = 0; i < resumed.size(); ++i) {
      if (!play(resumed[i], f)) {
        ADD_FAILURE() << row.stage << " " << resumed[i].label << " stopped at frame " << f;
        return false;
      }
      if (const std::string what = unlike(resumed[i], games[i]); !what.empty()) {
        ADD_FAILURE() << row.stage << ": " << resumed[i].label << " differs from the straight run at frame " << f
                      << what;
        return false;
      }
    }
    if (row.resume_after == f) {
      for (const Game& g : games) {
        std::string error;
        auto r = reloaded(g, f, error);
        if (!r) {
          ADD_FAILURE() << row.stage << " " << g.label << ": the game saved after frame " << f << ": " << error;
          return false;
        }
        resumed.push_back(std::move(*r));
      }
    }
    if (seen) seen(f, games);
  }
  return true;
}

// A row's games in modes 0, 1 and 2, then in mode 1 with the plain rules.
std::vector<Game> in_every_mode(const Scenario& row) {
  std::vector<Game> games;
  for (u32 mode = 0; mode <= 3; ++mode) {
    const bool plain = mode == 3;
    std::string error;
    auto g = start(row, plain ? 1 : mode,
                   plain ? std::vector<std::string>{"--plain-rules"} : std::vector<std::string>{}, error);
    const std::string label = plain ? "mode 1 with the plain rules" : "mode " + std::to_string(mode);
    if (!g) {
      ADD_FAILURE() << row.stage << " " << label << ": " << error;
      return {};
    }
    g->label = label;
    games.push_back(std::move(*g));
  }
  return games;
}

// The sanitizer build plays at most this many frames of a row (0: every
// frame), its facts past them left to the release build: a row runs about
// ten times slower there.
#ifndef OV_SCENARIO_FRAME_CAP
#define OV_SCENARIO_FRAME_CAP 0
#endif
constexpr u32 kFrameCap = OV_SCENARIO_FRAME_CAP;

Scenario capped(Scenario row) {
  if (kFrameCap == 0 || row.frames <= kFrameCap) return row;
  const auto past = std::count_if(row.facts.begin(), row.facts.end(),
                                  [](const ov_scenarios::Fact& f) { return f.frame > kFrameCap; });
  std::printf("%s: %u of %u frames played (this build's cap), %td facts past them not checked\n", row.name.c_str(),
              kFrameCap, row.frames, past);
  row.frames = kFrameCap;
  std::erase_if(row.facts, [](const ov_scenarios::Fact& f) { return f.frame > kFrameCap; });
  return row;
}

class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, PlayAlikeInEveryModeWithTheirCensusFacts) {
  const Scenario row = capped(GetParam());
  ASSERT_FALSE(cd(row.market_cd).empty());
  std::vector<Game> games = in_every_mode(row);
  ASSERT_EQ(games.size(), 4u);
  std::size_t next = 0;  // the next fact to check
  u32 most = 0;          // the most projectiles in flight after any frame so far
  const auto check = [&](u32 f, const std::vector<Game>& now) {
    const auto flying = ov_core::census::projectiles_in_flight(now[0].world->memory());
    if (flying) most = std::max(most, *flying);
    if (next >= row.facts.size() || row.facts[next].frame != f) return;
    for (const Game& g : now) {
      const nlohmann::json census = census_of(g, f, most);
      for (std::size_t i = next; i < row.facts.size() && row.facts[i].frame == f; ++i) {
        const auto& fact = row.facts[i];
        std::string error;
        const auto got = ov_scenarios::field(census, fact.path, error);
        if (!got) {
          if (&g == &now.front()) ADD_FAILURE() << "scenarios.txt line " << fact.line << ": " << error;
          continue;
        }
        for (const auto& d : ov_scenarios::differences(fact.value, *got, fact.path)) {
          ADD_FAILURE() << row.stage << " " << g.label << ": " << d.path << " at frame " << f << ": expected "
                        << d.expected << ", got " << d.got << " (scenarios.txt line " << fact.line << ")";
        }
      }
    }
    while (next < row.facts.size() && row.facts[next].frame == f) ++next;
  };
  play_alike(row, games, check);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Scenarios, testing::ValuesIn(table().rows),
                         [](const testing::TestParamInfo<Scenario>& row) { return row.param.name; });

TEST(ScenarioTable, EveryRowIsRead) {
  for (const std::string& e : table().errors) ADD_FAILURE() << "scenarios.txt " << e;
  EXPECT_FALSE(table().rows.empty());
}

// Normal difficulty is the default: the stage plays frame for frame as it
// plays without --difficulty.
TEST(ScenarioDifficulty, NormalIsTheDefault) {
  ASSERT_FALSE(cd().empty());
  Scenario row;
  row.stage = "MONDE03.ETA";
  row.frames = 30;
  std::vector<Game> games;
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, std::vector<std::string>{"--difficulty", "1"}}) {
    std::string error;
    auto g = start(row, 0, more, error);
    ASSERT_TRUE(g) << error;
    g->label = more.empty() ? "the default difficulty" : "--difficulty 1";
    games.push_back(std::move(*g));
  }
  play_alike(row, games, {});
}

// A fact that does not hold names the field, the frame and both values.
TEST(ScenarioFacts, ADifferenceNamesTheFieldAndBothValues) {
  const auto census =
      nlohmann::json::parse(R"({"players": [{"stock": [300, 498, 400, 0], "units_by_state": {"7": 3}}]})");
  std::string error;
  const auto stock = ov_scenarios::field(census, "players[0].stock", error);
  ASSERT_TRUE(stock) << error;
  const auto d = ov_scenarios::differences(nlohmann::json::parse("[300, 512, 400, 0]"), *stock, "players[0].stock");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].path, "players[0].stock[1]");
  EXPECT_EQ(d[0].expected, "512");
  EXPECT_EQ(d[0].got, "498");
  // A state the census does not list counts 0; a field it lacks is an error.
  EXPECT_EQ(ov_scenarios::field(census, "players[0].units_by_state.14", error), nlohmann::json(0));
  EXPECT_EQ(ov_scenarios::differences(nlohmann::json::parse(R"({"7": 3, "14": 0})"),
                                      *ov_scenarios::field(census, "players[0].units_by_state", error), "s"),
            std::vector<ov_scenarios::Difference>{});
  EXPECT_FALSE(ov_scenarios::field(census, "players[0].stok", error));
  EXPECT_EQ(error, "players[0].stok: no field stok");
  EXPECT_FALSE(ov_scenarios::field(census, "players[1].units", error));
}

}  // namespace

}  // namespace scenarios_test
