// Starting a game straight into play: a stage of an installation folder is
// the image the mission start's own steps give, put into play; the world
// takes its difficulty before the first frame; projectiles planted from a
// description are those the benchmark stage plants; the host's frame record.
#include "mission/play_start.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/game_files.hpp"
#include "data/mission_ini.hpp"
#include "frame/tick_routines.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "support/temp_dir.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace play_start_test {

namespace {

namespace ps = ov_core::play_start;
namespace me = ov_core::mission_entry;
namespace ff = ov_core::from_folder;
namespace gf = ov_core::game_files;
using ov_core::Bytes;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// These tests check starting a stage by comparing whole memory images: one call on an installation
// folder against an image built here step by step, or planted by the testkit. cd() supplies the
// synthetic files and installed() writes them to a temporary folder, both shared by the tests
// through function-local statics. A typical test reads that folder, starts a stage, and keeps an
// untouched copy of the image as the reference for what a later call changes or leaves alone.
// Refusals are judged by their error kind or text and, where an image was passed in, by that image
// being unchanged. The last test checks the written installation itself, on which the others rest.
const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

// The synthetic CD written as an installation, as `ovtool mkcd` writes it.
// Removed when the tests end.
const ov_test::TempDir& installed() {
  static const ov_test::TempDir dir;
  // Initialising this static runs the writing once, on the first call. It must come after dir,
  // whose path it uses. The lambda returns true even after a failure, so the failure is reported
  // in the first test that asks for the folder and the writing is not tried again.
  static const bool written = [] {
    std::string error;
    if (!ov_test::write_synthetic_cd(dir.path(), error)) ADD_FAILURE() << error;
    dir.put("WORLD/MONDE10B.ETA", cd().monde01);  // a variant of a mission with research before it
    return true;
  }();
  static_cast<void>(written);
  return dir;
}

ov_core::stage_name::Stage stage_named(std::string_view name) {
  // The parse result is dereferenced without a check, so the name must be a campaign stage name;
  // letter case does not matter, as the monde04.eta case shows.
  return *ov_core::stage_name::Stage::parse(ov_core::ByteView(reinterpret_cast<const u8*>(name.data()), name.size()));
}

// A mission start's steps one by one, without the text table, then play.
MemoriaJogo by_steps(std::string_view name, const Bytes& stage_bytes, const ov_core::mission_boot::BootSettings& s) {
  const ov_core::stage_name::Stage stage = stage_named(name);
  auto image = ov_core::mission_boot::startup(cd().files(), s);
  // The ASSERT_ macros return without a value, which a function returning an image cannot do,
  // hence EXPECT_ throughout.
  EXPECT_TRUE(image.has_value());
  // From here to the load the steps follow the order of a mission start: research, host binding,
  // mission number, variant. The result is compared as a whole image, so a step that is added to
  // the start and changes memory must be added here too.
  EXPECT_TRUE(me::stage_research(*image, stage.mission).has_value());
  EXPECT_TRUE(me::bind_host(*image, s.fill_byte).has_value());
  EXPECT_TRUE(image->set_u8(ov_core::memory_map::kMissionNumber, stage.mission).has_value());
  EXPECT_TRUE(me::stage_variant(*image, stage).has_value());
  const auto loaded =
      ov_core::mission_load::load(*image, stage_bytes, ov_core::mission_ini::MissionIni::parse(cd().monstre));
  EXPECT_TRUE(loaded.has_value());
  // Play is the last write, made on an image that is already loaded.
  EXPECT_TRUE(image->set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay).has_value());
  // Dereferencing yields an lvalue that return would copy, so the large image is moved out
  // explicitly.
  return std::move(*image);
}

TEST(PlayStart, AStageOfTheInstallationIsTheMissionStartsStepsPutIntoPlay) {
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value()) << files.error().message();
  struct Case {
    const char* name;
    // Points into the static synthetic CD, which outlives the table.
    const Bytes* bytes;
    ov_core::mission_boot::BootSettings settings;
  };
  // The second name is in lower case and must still find MONDE04.ETA; it also carries settings of
  // its own, so that they are seen to reach the image. MONDE10B.ETA is paired with the bytes of
  // monde01 because that is what installed() wrote under this name.
  const std::vector<Case> cases = {
      {"MONDE03.ETA", &cd().monde03, {}},
      {"monde04.eta", &cd().monde04, {7, 9, 0x3C}},
      {"MONDE10B.ETA", &cd().monde01, {}},
  };
  for (const Case& c : cases) {
    const auto started = ps::stage(*files, installed().str(), c.name, c.settings);
    ASSERT_TRUE(started.has_value()) << c.name << ": " << started.error().message();
    EXPECT_TRUE(started->image == by_steps(c.name, *c.bytes, c.settings)) << c.name;
    // The same without play: only the game mode differs.
    const auto loaded = ps::load_stage(*files, installed().str(), c.name, c.settings);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->loaded, started->loaded) << c.name;
    // This only shows that play has not begun. That no other byte differs is checked on
    // MONDE03.ETA in the next test.
    EXPECT_NE(*loaded->image.u8(ov_core::memory_map::kGameMode), ov_core::game_mode::kPlay) << c.name;
  }
}

TEST(PlayStart, TheSmallStageBootsToTheImageTheToolAlwaysLoaded) {
  // The digest `ovtool load DIR MONDE03.ETA` prints: the loaded image,
  // before play.
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value());
  const auto loaded = ps::load_stage(*files, installed().str(), "MONDE03.ETA", {});
  ASSERT_TRUE(loaded.has_value());
  // A fixed digest catches a change that both ways of loading would share, which the comparison
  // with by_steps cannot show.
  EXPECT_EQ(ov_test::image_sha256(loaded->image), "5cc2b0359734cc8b35c4713b6ab43e206052aef6bae133934daeb44f63303f92");
  EXPECT_EQ(loaded->loaded, (ov_core::mission_load::Loaded{6, 6, 334934}));
  // In play it differs by the game mode alone.
  const auto started = ps::stage(*files, installed().str(), "MONDE03.ETA", {});
  ASSERT_TRUE(started.has_value());
  MemoriaJogo expected = loaded->image;
  ASSERT_TRUE(expected.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay).has_value());
  EXPECT_TRUE(started->image == expected);
}

TEST(PlayStart, NamesOutsideTheCampaignAreRefusedBeforeAnyFileIsOpened) {
  // An empty folder, without even INSTALHD/: a refusal by name is the stage
  // name error, never a file-system error.
  ov_test::TempDir empty;
  const auto name_error = ov_core::EngineError::unported_callee(
      "Mission entry requires an original MONDExx[variant].ETA filename", ov_core::memory_map::kMissionNameAddress);
  // The names fail in different ways: a number outside the campaign, a path before or after a good
  // name, a variant letter refused for that mission, an empty name, and a file that is not a
  // stage.
  for (const char* name : {"MONDE26.ETA", "../MONDE01.ETA", "MONDE01.ETA/..", "MONDE09E.ETA", "", "OSTVAR.EXE"}) {
    // The four calls have different result types, so each lambda is called on the spot and reduces
    // its result to an optional error. One loop can then check them all; an empty optional means
    // that the call wrongly succeeded.
    const std::vector<std::pair<const char*, std::optional<gf::Error>>> refusals = {
        {"stage",
         [&] {
           auto r = ps::stage(empty.str(), name, {});
           return r ? std::nullopt : std::optional(r.error());
         }()},
        {"load_stage",
         [&] {
           auto r = ps::load_stage(empty.str(), name, {});
           return r ? std::nullopt : std::optional(r.error());
         }()},
        {"mission start",
         [&] {
           auto r = ff::stage(empty.str(), name, {});
           return r ? std::nullopt : std::optional(r.error());
         }()},
        {"projectiles",
         [&] {
           auto r = ps::projectile_file(empty.str(), name);
           return r ? std::nullopt : std::optional(r.error());
         }()},
    };
    for (const auto& [what, error] : refusals) {
      ASSERT_TRUE(error.has_value()) << what << " " << name;
      // The kind is checked first, because engine_error() is the detail that belongs to an Engine
      // error.
      EXPECT_EQ(error->kind(), gf::Error::Kind::Engine) << what << " " << name;
      EXPECT_EQ(error->engine_error(), name_error) << what << " " << name;
    }
  }
  // A campaign name in a folder without the installation is a file-system error.
  const auto missing = ps::stage(empty.str(), "MONDE01.ETA", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), gf::Error::Kind::FileSystem);
}

TEST(PlayStart, NormalDifficultyLeavesTheWorldAsLoadedAndTheOthersChangeIt) {
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value());
  const auto started = ps::stage(*files, installed().str(), "MONDE03.ETA", {});
  ASSERT_TRUE(started.has_value());
  for (u32 mode = 0; mode <= 2; ++mode) {
    // The middle number is the execution mode and the last one the difficulty level. Level 1 must
    // leave every byte as loaded, whichever of the three modes is chosen.
    const auto normal = ps::world(started->image, {1, mode, 1});
    ASSERT_TRUE(normal.has_value()) << mode << ": " << normal.error().display();
    EXPECT_TRUE(normal->memory() == started->image) << mode;
    EXPECT_EQ(normal->execution_mode(), mode);
    EXPECT_EQ(normal->rules(), 1u);
    EXPECT_EQ(normal->ticks(), 0u);
  }
  // Only the fact of a change is checked for these two levels, not which bytes change. The started
  // image is const, so each world begins from the same memory.
  for (u32 level : {0u, 2u}) {
    const auto other = ps::world(started->image, {0, 0, level});
    ASSERT_TRUE(other.has_value()) << level << ": " << other.error().display();
    EXPECT_FALSE(other->memory() == started->image) << level;
  }
  // Levels and modes both run from 0 to 2; 3 is the first value refused for either.
  EXPECT_FALSE(ps::world(started->image, {0, 0, 3}).has_value());
  EXPECT_FALSE(ps::world(started->image, {0, 3, 1}).has_value());
}

TEST(PlayStart, ProjectilesPlantedFromTheirDescriptionAreTheBenchmarkStagesInBattle) {
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value());
  auto started = ps::stage(*files, installed().str(), ov_test::kBusyStageName, {});
  ASSERT_TRUE(started.has_value());
  // The copy is taken before the description is planted into started->image below, so both sides
  // begin from the same loaded stage.
  MemoriaJogo expected = started->image;
  ASSERT_TRUE(ov_test::plant_busy_projectiles(expected).has_value());

  const auto description = ps::projectile_file(installed().str(), "monde05.eta");
  ASSERT_TRUE(description.has_value()) << description.error().message();
  // The file's text must equal what describe() makes of the testkit's list, which ties the written
  // format to the one plant() reads.
  EXPECT_EQ(std::string(description->begin(), description->end()), ps::describe(ov_test::busy_projectiles()));
  const auto planted = ps::plant(
      started->image, std::string_view(reinterpret_cast<const char*>(description->data()), description->size()));
  ASSERT_TRUE(planted.has_value()) << planted.error().message();
  EXPECT_EQ(*planted, ov_test::kBusyProjectiles);
  // Going through text must give the same memory as planting the list directly, byte for byte.
  EXPECT_TRUE(started->image == expected);
}

TEST(PlayStart, AMalformedProjectileDescriptionPlantsNothing) {
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value());
  const auto started = ps::stage(*files, installed().str(), ov_test::kBusyStageName, {});
  ASSERT_TRUE(started.has_value());
  const std::string good = "0 5 100 200 1 10 0 4 4 0\n";
  // A line holds ten numbers. The bad ones have nine or eleven, a first number of 100, a kind of
  // 256, 0 or 35, a coordinate of 65536, a letter, or a minus sign. They start with 1 or 100, so
  // none fails merely for repeating the good line's 0.
  for (const char* bad : {"1 5 100 200 1 10 0 4 4\n", "1 5 100 200 1 10 0 4 4 0 0\n", "100 5 100 200 1 10 0 4 4 0\n",
                          "1 256 100 200 1 10 0 4 4 0\n", "1 5 65536 200 1 10 0 4 4 0\n", "1 5 x 200 1 10 0 4 4 0\n",
                          "1 5 -1 200 1 10 0 4 4 0\n", "1 0 100 200 1 10 0 4 4 0\n", "1 35 100 200 1 10 0 4 4 0\n"}) {
    MemoriaJogo image = started->image;
    const auto planted = ps::plant(image, good + "# a comment\n\n" + bad);
    ASSERT_FALSE(planted.has_value()) << bad;
    EXPECT_EQ(planted.error().kind(), gf::Error::Kind::Text) << bad;
    EXPECT_NE(planted.error().message().find("line 4"), std::string::npos) << planted.error().message();
    // The valid first line must leave no trace either. A description is planted whole or not at
    // all.
    EXPECT_TRUE(image == started->image) << bad;
  }
  MemoriaJogo image = started->image;
  EXPECT_EQ(ps::plant(image, "1 35 100 200 1 10 0 4 4 0\n").error().message(),
            "projectile description line 1: projectile kind 35 does not exist (kinds 1 to 34)");
}

// The harvest stage's workers, frozen for one frame after the load: the flag
// bit of effect 1 and its timer; a malformed line, or one naming an empty
// unit slot, puts nothing on any unit.
TEST(PlayStart, LastingEffectsArePutOnTheUnitsTheirDescriptionNames) {
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value());
  const auto started = ps::stage(*files, installed().str(), ov_test::kHarvestStageName, {});
  ASSERT_TRUE(started.has_value()) << started.error().message();
  const auto description = ps::effect_file(installed().str(), "monde11.eta");
  ASSERT_TRUE(description.has_value()) << description.error().message();
  EXPECT_EQ(std::string(description->begin(), description->end()), ps::describe_effects(ov_test::harvest_effects()));
  MemoriaJogo image = started->image;
  const auto planted = ps::plant_effects(
      image, std::string_view(reinterpret_cast<const char*>(description->data()), description->size()));
  ASSERT_TRUE(planted.has_value()) << planted.error().message();
  EXPECT_EQ(*planted, ov_test::kHarvestCampWorkers);
  const u32 first = *ov_core::memory_map::unit_record(image, 0);
  // 0x02 is bit 1, for effect 1, and the dword at offset 228 is the timer with one frame left.
  EXPECT_EQ(*image.u8(first + 220), 0x02);
  EXPECT_EQ(*image.u32(first + 228), 1u);

  // In turn: two numbers instead of three, a slot past the last one (799), an effect number that
  // is refused, a letter for the timer, and a slot that holds no unit.
  for (const char* bad : {"5 1\n", "800 1 1\n", "5 5 1\n", "5 1 x\n", "700 1 1\n"}) {
    MemoriaJogo again = started->image;
    const auto refused = ps::plant_effects(again, std::string("0 1 1\n# a comment\n\n") + bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().kind(), gf::Error::Kind::Text) << bad;
    EXPECT_NE(refused.error().message().find("line 4"), std::string::npos) << refused.error().message();
    EXPECT_TRUE(again == started->image) << bad;
  }
}

// The installation's EVENTS.INI bound after the load: the game is told its
// file name under the host's directory and holds the bytes, and a message
// takes its text from them; an image already bound is not bound again, and a
// folder without the file says so.
TEST(PlayStart, TheEventsHostIsBoundToTheInstallationsFile) {
  namespace mm = ov_core::memory_map;
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value());
  const auto started = ps::stage(*files, installed().str(), "MONDE03.ETA", {});
  ASSERT_TRUE(started.has_value()) << started.error().message();
  const auto file = ps::events_file(installed().str());
  ASSERT_TRUE(file.has_value()) << file.error().message();
  EXPECT_EQ(*file, ov_test::synthetic_events_ini());
  MemoriaJogo image = started->image;
  ASSERT_TRUE(ps::bind_events(image, *file));
  const std::string name = "C:\\OSTVAR\\EVENTS.INI";
  // The extra byte is the terminating zero, which the game's copy of the name must include.
  EXPECT_EQ(image.read_copy(mm::kEventsFileName, name.size() + 1).value(),
            Bytes(name.c_str(), name.c_str() + name.size() + 1));
  // The region's first dword is the length of the file's bytes.
  EXPECT_EQ(*image.u32(mm::kEventsRegion), file->size());
  EXPECT_FALSE(ps::bind_events(image, *file));

  const ov_test::TempDir bare;
  const auto missing = ps::events_file(bare.str());
  EXPECT_FALSE(missing.has_value());
}

TEST(PlayStart, TheHostsFrameRecordAtRestHoldsTheLoopStackAndNoQuit) {
  const auto f = ps::host_input();
  for (std::size_t i = 0; i < f.words.size(); ++i) {
    // Word 10 carries the loop stack; every other word must be zero.
    EXPECT_EQ(f.words[i], i == 10 ? ps::kLoopStack : 0u) << i;
  }
}

TEST(InstallFolder, TheSyntheticCdIsWrittenAsAnInstallation) {
  const auto files = gf::Files::read(installed().str());
  ASSERT_TRUE(files.has_value()) << files.error().message();
  // The order must follow gf::kInstallFiles, since one index picks the file read, the bytes
  // expected and the name printed.
  const Bytes* expected[] = {&cd().exe,         &cd().ini,          &cd().rul,     &cd().sbl,   &cd().tableau_col,
                             &cd().couleur_map, &cd().platgame_pie, &cd().monstre, &cd().textes};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(files->files[i], *expected[i]) << gf::kInstallFiles[i];
  // MONDE10B.ETA is not listed: installed() adds it after the CD has been written.
  const std::pair<const char*, const Bytes*> stages[] = {{"MONDE01.ETA", &cd().monde01},
                                                         {"MONDE02.ETA", &cd().monde02},
                                                         {"MONDE03.ETA", &cd().monde03},
                                                         {"MONDE04.ETA", &cd().monde04},
                                                         {"MONDE05.ETA", &cd().monde05}};
  for (const auto& [name, bytes] : stages) {
    const auto read = gf::Files::stage_file(installed().str(), name);
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(*read, *bytes) << name;
  }
}

}  // namespace

}  // namespace play_start_test
