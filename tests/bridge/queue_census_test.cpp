// The scripts of scripts/input/ played through a live session over the
// engine library twice: once handed to the input queue event by event, as
// the game view hands the player's events, once as the host input records
// `--input` builds for each frame; the census after the run is the same.
// The queue hands a click's press to the game a frame after its move and
// the release two frames after the press, so the scripts give each click a
// few frames to itself.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "native_proofs.hpp"
#include "ovtool_support/census_json.hpp"
#include "ovtool_support/input_script.hpp"
#include "script_queue.hpp"
#include "support/temp_dir.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/census.hpp"
#include "world/save.hpp"

namespace queue_census_test {

using Session = std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)>;

// Reports screen 0 whatever the session, so the run stays on the game screen.
std::uint32_t game_screen(std::uint64_t, std::uint32_t* screen) {
  *screen = 0;
  return OV_OK;
}
// Clears the full capacity it is given, so the background holds no stray bytes and no picture has
// to be decoded.
std::uint32_t blank_background(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint8_t* surface,
                               std::uint32_t capacity) {
  std::memset(surface, 0, capacity);
  return OV_OK;
}

// The game alone is compared: the frames are not drawn (a drawn result that
// keeps the render contract).
std::uint32_t undrawn(std::uint64_t, std::uint64_t generation, std::uint32_t, std::uint8_t*, std::uint32_t,
                      std::uint8_t*, std::uint32_t, OvRenderResult* result) {
  *result = OvRenderResult{};
  // The caller's generation is echoed and the sizes agree with each other: 800 * 600 = 480000
  // bytes of surface and 256 * 3 = 768 of palette. The pixels themselves are not written.
  result->generation = generation;
  result->width = 800;
  result->height = 600;
  result->pitch = 800;
  result->surface_bytes = 480000;
  result->palette_bytes = 768;
  result->format = 1;
  result->disposition = 1;
  return OV_OK;
}

// A session in play after its load phase.
Session playing(const std::filesystem::path& dir) {
  // A table by value: the three slots replaced here affect this session alone, and the game logic
  // stays the library's.
  auto table = native_proofs::library_with_version_stand_ins();
  table.missao_tela = &game_screen;
  table.game_hud_background_initialize = &blank_background;
  table.render_quadro = &undrawn;
  char text[512] = "";
  Session s(ov_bridge::live_create_with(table, dir.c_str(), text, sizeof text), &ov_bridge::live_free);
  EXPECT_NE(s, nullptr) << text;
  // ASSERT cannot be used in a function that returns a value, so a failed creation returns the
  // null session and the caller asserts on it.
  if (s == nullptr) return s;
  // Validation goes off before the first advance, as the input of a script would not match the
  // recorded proofs.
  EXPECT_EQ(ov_bridge::live_validation(s.get(), 0), 0) << s->status.message;
  // This first advance is the load phase, which is why the loops over frames start at 1.
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  return s;
}

// Takes the census from a save of the world, not from the live session. The first call, with no
// buffer, is expected to fail as too small and to report the size; the second fills a buffer of
// exactly that size, which is then decoded and counted.
ov_core::census::Census census_of(ov_bridge::LiveSession& s) {
  std::uint32_t needed = 0;
  EXPECT_EQ(ov_salvar_bytes(s.world, &s.frame_context, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  std::vector<std::uint8_t> bytes(needed);
  EXPECT_EQ(ov_salvar_bytes(s.world, &s.frame_context, bytes.data(), needed, &needed), OV_OK);
  auto loaded = ov_core::save::decode(bytes);
  EXPECT_TRUE(loaded.has_value());
  auto census = ov_core::census::take(loaded->world.memory());
  EXPECT_TRUE(census.has_value());
  return *census;
}

struct Case {
  const char* script;
  const char* stage;
  // Frames played after the load; the script must have ended and its queued events must have been
  // used up by then.
  std::uint32_t frames;
  // 0 is also the default that the test restores; only the select-move-queue case asks for another
  // value.
  std::uint32_t rules = 0;
};

// Names the script and stage in the failure output in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.script << " on " << c.stage; }

// The CD and its manifests, written once for every case.
class QueueCensus : public ::testing::TestWithParam<Case> {
 protected:
  // A failure is kept as text and each case asserts that it is empty, so every case reports the
  // reason. The manifests are installed only if the CD was written, since the second call is
  // skipped when the first fails.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ov_test::TempDir>();
    std::string error;
    if (!ov_test::write_synthetic_cd(dir_->path() / "cd", error) ||
        !native_proofs::install_manifests(dir_->path() / "cd", error))
      setup_error_ = error.empty() ? "the synthetic CD" : error;
  }
  // Removes the directory when the suite ends, without waiting for static objects to be destroyed.
  static void TearDownTestSuite() { dir_.reset(); }
  static std::unique_ptr<ov_test::TempDir> dir_;
  static std::string setup_error_;
};
std::unique_ptr<ov_test::TempDir> QueueCensus::dir_;
std::string QueueCensus::setup_error_;

// Plays one script on two sessions made from the same native directory. The first gets the events
// through the input queue, the second gets a ready-made input record for each phase; equal
// censuses show that the queue turned the events into the same game.
TEST_P(QueueCensus, TheQueueGivesTheCensusOfTheScriptsRecords) {
  const Case& c = GetParam();
  ASSERT_TRUE(setup_error_.empty()) << setup_error_;
  std::string error;
  // Both names are needed: MONDE08.ETA is played by two scripts, and towns.txt runs on two stages.
  const auto native = dir_->path() / (std::string(c.stage) + "-" + c.script);
  ASSERT_TRUE(native_proofs::write_directory(dir_->path() / "cd", c.stage, native, error)) << error;
  const auto text =
      ov_common::file_io::read_regular(std::string(OV_SOURCE_DIR) + "/scripts/input/" + c.script, 1u << 20);
  ASSERT_TRUE(text.ok());
  const auto script =
      ovtool::parse_input_script(std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()));
  ASSERT_TRUE(script.has_value());

  // The sessions play under the script's rules; the default comes back after.
  struct Rules {
    explicit Rules(std::uint32_t rules) { ov_bridge::live_default_rules(rules); }
    // Runs even when an ASSERT leaves the test early, so the next case does not inherit these
    // rules. Being declared before both sessions, it is also destroyed after them.
    ~Rules() { ov_bridge::live_default_rules(0); }
  } rules(c.rules);
  // Through the queue: a frame's events handed over before its advance.
  auto queued = playing(native);
  ASSERT_NE(queued, nullptr);
  std::uint64_t handed = 0;
  for (std::uint32_t f = 1; f <= c.frames; ++f) {
    // The events must be in the queue before the advance of the same frame, or they would take
    // effect a frame late.
    ASSERT_EQ(script_queue::hand_to_queue(queued.get(), *script, f, &handed), 0) << queued->status.message;
    ASSERT_EQ(ov_bridge::live_advance(queued.get(), nullptr, nullptr), 0)
        << "frame " << f << ": " << queued->status.message;
  }
  // Every event handed over was counted by the session, so an equal census cannot come from input
  // that was lost on the way.
  EXPECT_EQ(ov_bridge::live_human_events(queued.get()), handed);
  // Nothing may still be waiting. If a script is made longer and this fails, its case needs more
  // frames.
  EXPECT_EQ(ov_bridge::live_pending_input(queued.get()), 0u);

  // Through the script's own records, frame by frame.
  auto recorded = playing(native);
  ASSERT_NE(recorded, nullptr);
  ovtool::ScriptReplay replay(*script);
  for (std::uint32_t f = 1; f <= c.frames; ++f) {
    const auto frame = replay.at(f);
    // One live_advance runs a frame's two phases together; here phase 2 and phase 3 are stepped
    // apart, each with its own record.
    for (std::uint32_t phase : {2u, 3u}) {
      const auto r = frame.record(phase, script->capture_flags());
      OvHostInput h{};
      h.size = sizeof h;
      h.flags = r.flags;
      h.x = r.x;
      h.y = r.y;
      // Messages and keys go across as addresses stored in integers, so the record must stay alive
      // until live_input_phase returns.
      h.messages = reinterpret_cast<std::uintptr_t>(r.messages);
      h.message_count = r.message_count;
      h.keys = reinterpret_cast<std::uintptr_t>(r.keys);
      h.key_count = r.key_count;
      ASSERT_EQ(ov_bridge::live_input_phase(recorded.get(), phase, &h), 0)
          << "frame " << f << ": " << recorded->status.message;
    }
  }
  // Comparing the JSON text makes a failure show which entries differ. The frame count and the two
  // fixed arguments are the same on both sides, so only the census can.
  EXPECT_EQ(ovtool::census_json(census_of(*queued), c.frames, "-", 0).dump(),
            ovtool::census_json(census_of(*recorded), c.frames, "-", 0).dump());
}

// Every script of scripts/input/ for a stage of the plain synthetic CD, with
// the frames it needs to end.
const Case kStageScripts[] = {
    Case{"battle-siege.txt", "MONDE14.ETA", 120}, Case{"box-select.txt", "MONDE11.ETA", 100},
    Case{"build-pick.txt", "MONDE08.ETA", 40},    Case{"build-raise.txt", "MONDE08.ETA", 40},
    Case{"busy.txt", "MONDE05.ETA", 40},          Case{"click-drag.txt", "MONDE03.ETA", 60},
    Case{"dwell-enter.txt", "MONDE07.ETA", 160},  Case{"harvest.txt", "MONDE11.ETA", 40},
    Case{"idle.txt", "MONDE01.ETA", 40},          Case{"orders.txt", "MONDE16.ETA", 40},
    Case{"panel.txt", "MONDE15.ETA", 505},        Case{"select-move-queue.txt", "MONDE04.ETA", 600, 2},
    Case{"spells.txt", "MONDE13.ETA", 160},       Case{"town.txt", "MONDE09.ETA", 40},
    Case{"towns.txt", "MONDE02.ETA", 40},         Case{"towns.txt", "MONDE06.ETA", 40}};

// Test names may hold only letters, digits and underscores, so the extensions are cut and dashes
// replaced: battle-siege.txt on MONDE14.ETA becomes battle_siege_MONDE14.
INSTANTIATE_TEST_SUITE_P(StageScripts, QueueCensus, ::testing::ValuesIn(kStageScripts),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           const std::string script = param.param.script;
                           const std::string stage = param.param.stage;
                           std::string name =
                               script.substr(0, script.find('.')) + "_" + stage.substr(0, stage.find('.'));
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// The files of scripts/input/ no stage case above plays, each with why.
struct Excluded {
  // The file name exactly as it stands in the directory, extension included, because the names are
  // compared as whole strings.
  const char* script;
  const char* reason;
};
const Excluded kNotStageScripts[] = {
    {"demo-campaign.txt", "the demo CD's campaign from its main menu (`ovtool live --menu`), not a stage"},
    {"key-held.txt", "a routine fixture's input (`ovtool fixture`), not a stage's"},
    {"movie-click.txt", "plays an event movie, which the bridge does not run yet"},
    {"movie-escape.txt", "plays an event movie, which the bridge does not run yet"},
    {"movie-message.txt", "plays an event movie, which the bridge does not run yet"},
    {"live-campaign.txt", "the front end's menus and a campaign (`ovtool live --menu`), not a stage"},
    {"live-load.txt", "the front end's load list (`ovtool live --menu`), not a stage"},
    {"live-menu-clicks.txt", "clicks on the front end's menus and options button (`ovtool live --menu`), not a stage"},
    {"live-saves.txt", "the front end's menus, slot saves and loads (`ovtool live --menu`), not a stage"},
    {"shell-campaign.txt", "the front end's menus (`ovtool shell`), not a stage"},
    {"shell-lists.txt", "the front end's menus (`ovtool shell`), not a stage"},
    {"shell-menus.txt", "the front end's menus (`ovtool shell`), not a stage"},
    {"shell-options.txt", "the front end's menus (`ovtool shell`), not a stage"},
    {"shell-pause-options.txt", "the front end's menus (`ovtool shell`), not a stage"},
    {"shell-result.txt", "the front end's menus (`ovtool shell`), not a stage"},
    {"stages.txt", "the table of how each stage runs, not a script"},
    {"trade-deal.txt", "the market CD's trade shows the messages of EVENTS.INI, which a native session does not read"},
};

// Keeps the two tables equal to the directory in both directions: a new script in neither table
// fails, and so does an entry whose file has gone.
TEST(QueueCensusScripts, EveryScriptIsPlayedOrExcludedWithItsReason) {
  std::set<std::string> listed;
  // A script played on two stages, such as towns.txt, counts once in the set.
  for (const Case& c : kStageScripts) listed.insert(c.script);
  for (const Excluded& e : kNotStageScripts) {
    // The insertion fails if the name is there already, which catches a script that is both played
    // and excluded, or excluded twice.
    EXPECT_TRUE(listed.insert(e.script).second) << e.script << " is both played and excluded";
    EXPECT_NE(std::string(e.reason), "");
  }
  std::set<std::string> present;
  // Looks at the directory itself and not below it, and takes only .txt files.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(OV_SOURCE_DIR) + "/scripts/input"))
    if (entry.path().extension() == ".txt") present.insert(entry.path().filename().string());
  EXPECT_EQ(present, listed);
}

}  // namespace queue_census_test
