// Mission entry points on the synthetic CD: the stage file name check, a
// mission started from its stage file, the main menu, the prepared load after
// the briefing and the continuation after a victory, each leaving the world it
// started from unchanged.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/session_addresses.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "mission/type_tables.hpp"
#include "services/events_host.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "support/results.hpp"
#include "support/world_fixture.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace mission_entry_test {

namespace {

// A file source with no file, for the screens that open none.
ov_core::host_files::NoFiles no_files;

namespace me = ov_core::mission_entry;
using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::FrameInput;
using ov_core::memory::MemoriaJogo;
using ov_core::world::Clock;
using ov_core::world::World;

// The length comes from the string, so a zero byte inside it would be kept.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every name that the parser refuses gives this one error, whatever is wrong with it, so the tests
// compare the complete error and not just the failure.
const EngineError kBadName =
    EngineError::unported_callee("Mission entry requires an original MONDExx[variant].ETA filename", 0x46C1B8);

// Built once on first use and shared by the tests of this file, which therefore get it as const.
const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

// --- Stage names ------------------------------------------------------------------------

std::set<std::string> campaign_names() {
  // Builds the list independently of the parser under test: 25 plain names, then 4 variants for
  // mission 9 and 3 each for missions 10, 12 and 17, which makes 25 + 4 + 9 = 38.
  std::set<std::string> names;
  for (int m = 1; m <= 25; ++m) {
    const std::string base = std::string("MONDE") + char('0' + m / 10) + char('0' + m % 10);
    names.insert(base + ".ETA");
    // Missions with variants also keep their plain name, which was inserted just above; the
    // letters come on top of it.
    const int variants = m == 9 ? 4 : (m == 10 || m == 12 || m == 17) ? 3 : 0;
    for (int v = 0; v < variants; ++v) names.insert(base + char('A' + v) + ".ETA");
  }
  return names;
}

TEST(StageName, AcceptsExactlyTheCampaignsThirtyEightNames) {
  const std::set<std::string> valid = campaign_names();
  ASSERT_EQ(valid.size(), 38u);
  // Every two-digit number with no variant or any byte as the variant letter.
  std::size_t accepted = 0;
  // Goes through 100 numbers with 256 names each, one plain and 255 with an extra byte, 25600 in
  // all. An exhaustive search shows that nothing outside the list gets in, which a few samples
  // could not.
  for (int m = 0; m < 100; ++m) {
    const std::string base = std::string("MONDE") + char('0' + m / 10) + char('0' + m % 10);
    std::vector<std::string> names = {base + ".ETA"};
    // Starts at 1 because a zero byte in this place has a check of its own in the next test.
    // Values from 128 up become negative where char is signed but keep the same byte.
    for (int c = 1; c < 256; ++c) names.push_back(base + static_cast<char>(c) + ".ETA");
    for (const std::string& name : names) {
      const auto stage = ov_core::stage_name::Stage::parse(bytes(name));
      std::string upper = name;
      for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
      // The list holds capitals, so the name is looked up in upper case. This makes
      // \"MONDE09a.ETA\" expected as well as \"MONDE09A.ETA\".
      const bool expected = valid.count(upper) != 0;
      ASSERT_EQ(stage.has_value(), expected) << name;
      if (!stage) {
        EXPECT_EQ(stage.error(), kBadName);
        continue;
      }
      ++accepted;
      EXPECT_EQ(stage->mission, m);
      // A plain name has 11 characters, 5 + 2 + 4, and the variant letter makes it 12.
      EXPECT_EQ(stage->has_variant, name.size() == 12);
      if (stage->has_variant) {
        // The letter is character 7, counted from 0, and is stored as its distance from 'A': a C,
        // or a c, gives 2.
        EXPECT_EQ(stage->variant, upper[7] - 'A');
      }
    }
  }
  // 25 plain names plus 13 variants in each of two spellings give 51. The count guards against a
  // parser that accepts too little, should the expected set ever be wrong in the same way.
  EXPECT_EQ(accepted, 25u + 2 * 13u) << "a lower-case variant letter names the same file";
}

TEST(StageName, RefusesPathsDotsAndOtherNames) {
  // The cases cover variants and missions that do not exist, missing or extra characters, path
  // separators before, after and inside the digits, extra dots, a wrong extension and a capital O
  // in place of the zero.
  const std::vector<std::string> refused = {"",
                                            "MONDE09E.ETA",
                                            "MONDE11A.ETA",
                                            "MONDE26.ETA",
                                            "MONDE00.ETA",
                                            "MONDE1.ETA",
                                            "MONDE01.ETA.BAK",
                                            "../MONDE01.ETA",
                                            "..\\MONDE01.ETA",
                                            "/MONDE01.ETA",
                                            "C:\\MONDE01.ETA",
                                            "MONDE01/ETA",
                                            "MONDE01\\ETA",
                                            "MONDE0/.ETA",
                                            "MONDE0\\.ETA",
                                            "MONDE..ETA",
                                            "MONDE01..ETA",
                                            "MONDE09..ETA",
                                            "MONDE09/.ETA",
                                            "MONDE09\\.ETA",
                                            "MONDE01.ET",
                                            "MONDE01.ETB",
                                            "MONDEO1.ETA",
                                            "MUNDE01.ETA",
                                            ".MONDE01.ETA",
                                            "MONDE 1.ETA",
                                            "MONDE-1.ETA",
                                            "MONDE01 .ETA"};
  for (const std::string& name : refused) {
    const auto stage = ov_core::stage_name::Stage::parse(bytes(name));
    ASSERT_FALSE(stage.has_value()) << name;
    EXPECT_EQ(stage.error(), kBadName) << name;
  }
  // A NUL inside the name is part of the bytes, not its end.
  EXPECT_FALSE(ov_core::stage_name::Stage::parse(Bytes{'M', 'O', 'N', 'D', 'E', '0', '1', 0, '.', 'E', 'T', 'A'}));
}

TEST(StageName, LetterCaseDoesNotMatter) {
  // The members of Stage are, in order, whether there is a variant, its index and the mission, so
  // 'a' with mission 9 reads {true, 0, 9}.
  const auto stage = ov_core::stage_name::Stage::parse(bytes("monde09a.eta"));
  ASSERT_TRUE(stage) << ov_test::shown(stage);
  EXPECT_EQ(*stage, (ov_core::stage_name::Stage{true, 0, 9}));
  EXPECT_EQ(*ov_core::stage_name::Stage::parse(bytes("MoNdE17c.EtA")), (ov_core::stage_name::Stage{true, 2, 17}));
  EXPECT_EQ(*ov_core::stage_name::Stage::parse(bytes("MONDE25.ETA")), (ov_core::stage_name::Stage{false, 0, 25}));
}

// --- Starting a mission -------------------------------------------------------------------

MemoriaJogo started(u8 mission, ByteView stage, bool variant = false, u8 letter = 0) {
  // The mission number and variant are given apart from the stage file's bytes, so a test can
  // start mission 12 from the file of mission 1. On failure the test is marked as failed and an
  // empty image is returned.
  auto image = me::load_stage(cd().files(), {}, ov_core::stage_name::Stage{variant, letter, mission}, stage,
                              cd().monstre, cd().textes);
  if (!image) ADD_FAILURE() << image.error().display();
  return image ? std::move(*image) : MemoriaJogo{};
}

std::string path_of(const MemoriaJogo& m, u8 mission) {
  // Gives the path that the image's own state names for a mission, which is what the host has to
  // send. The variant letter depends on that state, so the same mission can have another path in
  // another image.
  return ov_core::type_tables::string(m, ov_core::memory_map::kPathPrefix).value() +
         ov_core::mission_load::mission_name(m, mission).value();
}

TEST(LoadStage, StartsTheMissionFromItsStageFile) {
  const MemoriaJogo m = started(1, cd().monde01);
  EXPECT_EQ(m.u8(ov_core::memory_map::kMissionNumber).value(), 1);
  // The width comes from the stage file, so 64 here shows that the map was read and not merely the
  // mission number set.
  EXPECT_EQ(m.u16(ov_core::memory_map::kMapWidth).value(), 64) << "the stage's map width";
  EXPECT_TRUE(World::load(m.clone(), Clock{0, 0, 30})) << "a world can be made of it";
  // The same files give the same image.
  EXPECT_EQ(ov_test::image_difference(m, started(1, cd().monde01)), "");
}

TEST(LoadStage, VariantsSetTheMission9ByteOrThePlayersField) {
  MemoriaJogo a = ov_test::mission_ready_image(9);
  // Variant A is stored as 0. A 3 is planted first so that writing the 0 can be told from leaving
  // the byte alone.
  ASSERT_TRUE(a.set_u8(ov_core::memory_map::kMission9Variant, 3));
  const MemoriaJogo before = a.clone();
  ASSERT_TRUE(me::stage_variant(a, ov_core::stage_name::Stage{true, 0, 9}));
  EXPECT_EQ(a.u8(ov_core::memory_map::kMission9Variant).value(), 0);
  // Putting the 3 back undoes the one expected write, so the comparison that follows covers the
  // rest of the image.
  ASSERT_TRUE(a.set_u8(ov_core::memory_map::kMission9Variant, 3));
  EXPECT_EQ(ov_test::image_difference(a, before), "") << "variant A of mission 9 writes only its byte";

  MemoriaJogo b = ov_test::mission_ready_image(10);
  // Mission 10 has no variant byte. Its variant is expressed through the players' sympathies, and
  // B is the index 1.
  ASSERT_TRUE(me::stage_variant(b, ov_core::stage_name::Stage{true, 1, 10}));
  const u32 records = b.u32(ov_core::memory_map::kPlayerRecordsCurrent).value();
  EXPECT_EQ(b.u16(records + ov_core::alliance::kSize * 1 + ov_core::alliance::kSympathies.offset).value(), 50);
  // 0xFFEC is -20 as a signed 16-bit value. Player 2's first sympathy is thus negative, while
  // players 1 and 3 have 50.
  EXPECT_EQ(b.u16(records + ov_core::alliance::kSize * 2 + ov_core::alliance::kSympathies.offset).value(), 0xFFEC);
  EXPECT_EQ(b.u16(records + ov_core::alliance::kSize * 3 + ov_core::alliance::kSympathies.offset).value(), 50);

  // Through the whole start the stage loads and keeps its mission number.
  const MemoriaJogo c = started(12, cd().monde01, true, 2);
  // The bytes are those of mission 1's file. The number must still be 12, so it comes from the
  // Stage given by the caller and not from the file.
  EXPECT_EQ(c.u8(ov_core::memory_map::kMissionNumber).value(), 12);
}

TEST(LoadStage, ResearchOfEarlierMissionsRunsOncePerMission) {
  // Mission 1: none; the stored research records stay as start-up left them.
  MemoriaJogo plain = ov_test::mission_ready_image(1);
  // The records are copied before the call because start-up has already filled them. The test asks
  // for no change, not for any particular content.
  const Bytes stored = plain.read_copy(ov_core::memory_map::kStoredResearch, 64).value();
  ASSERT_TRUE(me::stage_research(plain, 1));
  EXPECT_EQ(plain.read_copy(ov_core::memory_map::kStoredResearch, 64).value(), stored);
  // Mission 5: the mission number walks 2 to 5.
  MemoriaJogo five = ov_test::mission_ready_image(1);
  ASSERT_TRUE(me::stage_research(five, 5));
  // The image began at mission 1, so a final 5 shows that the steps for the earlier missions ended
  // on the mission to be played and did not run past it.
  EXPECT_EQ(five.u8(ov_core::memory_map::kMissionNumber).value(), 5);
}

TEST(LoadStage, RefusesBadEventsInputBeforeStarting) {
  ov_core::events_host::Input events;
  events.directory = bytes("X");  // too short
  events.file = bytes("[EVENTS]\n");
  const auto image = me::load_stage_with_events(cd().files(), {}, ov_core::stage_name::Stage{false, 0, 1}, cd().monde01,
                                                cd().monstre, cd().textes, events);
  ASSERT_FALSE(image);
  // The expected error comes from the input's own validation, so the load must pass that error on
  // unchanged instead of giving one of its own.
  EXPECT_EQ(image.error(), events.validate().error());
}

TEST(LoadStage, TruncatedStageIsAClearError) {
  // Just the first 100 bytes are given. The loader has to notice that the data ends and return an
  // error, not an image that is partly filled.
  const Bytes cut(cd().monde01.begin(), cd().monde01.begin() + 100);
  const auto image =
      me::load_stage(cd().files(), {}, ov_core::stage_name::Stage{false, 0, 1}, cut, cd().monstre, cd().textes);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), EngineError::unported_callee("MissionLoad truncated ETA", 0x458461));
}

// --- Main menu ------------------------------------------------------------------------------

TEST(BootMainMenu, EntersTheMainMenu) {
  const auto image = me::boot_main_menu(cd().files(), {}, cd().textes, nullptr);
  ASSERT_TRUE(image) << ov_test::shown(image);
  // Mode 2 is the main menu; the MenuInit tests further down rely on this image being in that
  // mode.
  EXPECT_EQ(image->u8(ov_core::memory_map::kGameMode).value(), 2);
  EXPECT_EQ(image->u16(ov_core::memory_map::kMenuItemCount).value(), 5) << "five main-menu items";
  EXPECT_EQ(image->u16(ov_core::memory_map::kZoneLast).value(), 5) << "one zone per item";
  // Twenty pairs are four players with five each. Read as a 16-bit word, 0x00FF is the byte 255
  // followed by 0, the mark of an unused pair.
  for (u32 i = 0; i < 20; ++i) EXPECT_EQ(image->u16(ov_core::memory_map::kBestUnits + 2 * i).value(), 0x00FF);
}

// --- Worlds: prepared load and continuation ----------------------------------------------------

World world_of(MemoriaJogo image) {
  // The clock starts at tick 40 and not 0, so that a new world's stage start can be seen to come
  // from the clock it was made with.
  auto w = World::load(std::move(image), Clock{40, 1000, 30});
  if (!w) ADD_FAILURE() << w.error().display();
  return std::move(*w);
}

// Words 0 and 1 hold the mouse position. The 77 in word 5 has no meaning for the tests beyond
// showing that the input comes back unchanged.
FrameInput input_at(u32 x, u32 y) {
  FrameInput f;
  f.words[0] = x;
  f.words[1] = y;
  f.words[5] = 77;
  return f;
}

TEST(LoadPrepared, LoadsTheBriefedMissionIntoANewWorld) {
  MemoriaJogo m = started(1, cd().monde01);
  // Mode 0 is what the load accepts as a confirmed briefing; in mode 18 the same request is
  // refused, as the next test shows.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 0));
  const World w = world_of(std::move(m));
  const ov_test::WorldSnapshot before = ov_test::snapshot(w);
  const std::string path = path_of(w.memory(), 1);
  const auto next = me::load_prepared(w, bytes(path), cd().monde01, cd().monstre, input_at(123, 45));
  ASSERT_TRUE(next) << ov_test::shown(next);
  // The snapshot is compared right after the load succeeded, since a success also has to leave the
  // old world alone and put everything into the new one.
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  const World& n = next->first;
  // Here the new world's mouse comes from the frame input. A continuation after a victory differs,
  // as it keeps the old world's mouse.
  EXPECT_EQ(n.mouse(), (std::pair<u32, u32>{123, 45}));
  // The marker holds the tick at which the stage began, which is the tick 40 of the world that was
  // briefed.
  EXPECT_EQ(n.stage_start(), std::optional<ov_core::u64>{40});
  EXPECT_EQ(n.clock(), w.clock());
  EXPECT_EQ(next->second, input_at(123, 45));
}

TEST(LoadPrepared, RefusalsLeaveTheWorldUnchanged) {
  MemoriaJogo m = started(1, cd().monde01);
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 18));
  // A clone is used because the same image is changed to mode 0 and used again in the second half.
  const World briefing = world_of(m.clone());
  const ov_test::WorldSnapshot before = ov_test::snapshot(briefing);
  // The path is the right one for mission 1, so mode 18 is the only reason left for the refusal.
  const auto refused = me::load_prepared(briefing, bytes(path_of(m, 1)), cd().monde01, cd().monstre, input_at(0, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            EngineError::unported_callee("Prepared mission load requires briefing confirmation", 0x42CAA9));
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(briefing)), "");

  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 0));
  const World w = world_of(std::move(m));
  std::string wrong = path_of(w.memory(), 1);
  // Flipping the bit 0x20 turns an ASCII letter into its other case. One letter is enough for a
  // mismatch, though the file name check would accept either spelling.
  wrong.back() = static_cast<char>(wrong.back() ^ 0x20);  // letter case differs
  const auto mismatch = me::load_prepared(w, bytes(wrong), cd().monde01, cd().monstre, input_at(0, 0));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), EngineError::unported_callee("Prepared mission filename mismatch", 0x46C1B8));
}

// The front end starts again only the stage file the game's state names:
// the path prefix and the mission's name with the variant the state chooses
// (mission 9's variant byte; for missions 10, 12 and 17 the players'
// sympathies), compared byte for byte. The plain file of a mission with
// variants, another of its variants, another mission's file and the name
// spelt in another case are refused, and the world is left as it was.
TEST(LoadPrepared, TakesOnlyThePathTheGamesStateNames) {
  struct Start {
    u8 mission;
    u8 variant;  // the variant the state chooses: 0 A, 1 B, 2 C
  };
  // The three cases cover both ways of choosing: mission 9 by its variant byte, missions 10 and 17
  // by the sympathies. None of them uses variant A, so a load that fell back on the first variant
  // would fail.
  for (const Start& start : {Start{9, 2}, Start{10, 1}, Start{17, 2}}) {
    const std::string what = "mission " + std::to_string(start.mission);
    const char chosen = static_cast<char>('A' + start.variant);
    MemoriaJogo m = started(start.mission, cd().monde09);
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 0));
    // The mission was started without a variant, so this call sets the state that decides the
    // name. It has to come before the world is made and the named path is read from it.
    ASSERT_TRUE(me::stage_variant(m, ov_core::stage_name::Stage{true, start.variant, start.mission}));
    const World w = world_of(std::move(m));
    const ov_test::WorldSnapshot before = ov_test::snapshot(w);
    const std::string prefix = ov_core::type_tables::string(w.memory(), ov_core::memory_map::kPathPrefix).value();
    const std::string stage = ov_core::type_tables::string(w.memory(), ov_core::memory_map::kNamePrefix).value();
    const std::string suffix = ov_core::type_tables::string(w.memory(), ov_core::memory_map::kNameSuffix).value();
    // The path up to the mission's two digits, then the name's end with or
    // without a variant letter.
    std::string head = prefix;
    // The first 12 characters of the name prefix are used and the mission's two digits follow. The
    // path is put together by hand so that it does not rest on mission_name alone.
    head.append(stage, 0, 12);
    head += static_cast<char>('0' + start.mission / 10);
    head += static_cast<char>('0' + start.mission % 10);
    const std::string plain = head + suffix;
    const auto with_letter = [&](char letter) {
      std::string path = head;
      path += letter;
      path += suffix;
      return path;
    };
    const std::string named = path_of(w.memory(), start.mission);
    // Checks that the path built by hand and the one the state names agree. If they did not, the
    // refusals below would prove nothing, because the other names would be malformed anyway.
    ASSERT_EQ(named, with_letter(chosen)) << what;
    std::string other_case = named;
    other_case.back() = static_cast<char>(other_case.back() ^ 0x20);
    std::vector<std::pair<std::string, bool>> cases = {
        {named, true}, {plain, false}, {path_of(w.memory(), 8), false}, {other_case, false}};
    // Adds the four remaining letters as refusals. For missions 10 and 17 these include D and E,
    // which are no variants of theirs; for mission 9 they include real variants that the state did
    // not choose.
    for (const char letter : {'A', 'B', 'C', 'D', 'E'})
      if (letter != chosen) cases.emplace_back(with_letter(letter), false);
    for (const auto& [path, taken] : cases) {
      // The same world is used for every path, including the accepted one. This is possible
      // because a load does not change it, and the snapshot after the loop covers all of these
      // calls together.
      const auto next = me::load_prepared(w, bytes(path), cd().monde09, cd().monstre, input_at(0, 0));
      if (taken) {
        EXPECT_TRUE(next) << what << ", " << path << ": " << ov_test::shown(next);
      } else {
        ASSERT_FALSE(next) << what << ", " << path;
        EXPECT_EQ(next.error(), EngineError::unported_callee("Prepared mission filename mismatch", 0x46C1B8))
            << what << ", " << path;
      }
    }
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << what;
  }
}

// The briefing took the press that started the stage (its release comes to
// play, which never had the press): the stage starts with no button down,
// no click and no box, as does the next stage after a victory.
TEST(LoadPrepared, TheNewStageStartsWithTheMouseLetGoOf) {
  // The planted values describe buttons held down: the down, click and box bytes are 1 and the two
  // release bytes 0. All six must be 0 in the new stage, so a button is let go of without a
  // release being reported.
  const std::pair<u32, u8> held[] = {{ov_core::memory_map::kLeftDown, 1},    {ov_core::memory_map::kLeftReleased, 0},
                                     {ov_core::memory_map::kDoubleClick, 1}, {ov_core::memory_map::kRightDown, 1},
                                     {ov_core::memory_map::kRightUp, 0},     {ov_core::memory_map::kBoxSelection, 1}};
  MemoriaJogo m = started(1, cd().monde01);
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 0));
  for (const auto& [address, value] : held) ASSERT_TRUE(m.set_u8(address, value));
  // The image is cloned because its held buttons are needed again for the victory below.
  const World briefed = world_of(m.clone());
  const auto next =
      me::load_prepared(briefed, bytes(path_of(briefed.memory(), 1)), cd().monde01, cd().monstre, input_at(300, 200));
  ASSERT_TRUE(next) << ov_test::shown(next);
  for (const auto& [address, value] : held) {
    EXPECT_EQ(next->first.memory().u8(address).value(), 0) << std::hex << address;
    EXPECT_EQ(briefed.memory().u8(address).value(), value) << "the briefed world is not changed";
  }

  // The second half takes the same held buttons through the other way into a stage, where the
  // result and the win flag are needed too.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMissionResult, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kWinFlag, 1));
  const World won = world_of(std::move(m));
  const auto continued =
      me::continue_victory(won, bytes(path_of(won.memory(), 2)), cd().monde02, cd().monstre, input_at(0, 0));
  ASSERT_TRUE(continued) << ov_test::shown(continued);
  for (const auto& [address, value] : held) EXPECT_EQ(continued->first.memory().u8(address).value(), 0) << address;
}

// Makes a world in mission 1 with the given result and win flag, so that a test can leave out
// either half of a victory. The mouse is put at 300, 200, unlike any frame input used with it.
World won_world(u8 result, u8 won) {
  MemoriaJogo m = started(1, cd().monde01);
  EXPECT_TRUE(m.set_u8(ov_core::memory_map::kMissionResult, result));
  EXPECT_TRUE(m.set_u8(ov_core::memory_map::kWinFlag, won));
  World w = world_of(std::move(m));
  w.set_mouse(300, 200);
  return w;
}

TEST(ContinueVictory, LoadsTheNextMissionIntoANewWorld) {
  const World w = won_world(1, 1);
  const ov_test::WorldSnapshot before = ov_test::snapshot(w);
  const auto name = me::next_name(w);
  ASSERT_TRUE(name) << ov_test::shown(name);
  EXPECT_EQ(*name, path_of(w.memory(), 2));
  // Finding the next name raises the mission number, as the campaign does. The old world must not
  // show this, or the continuation would start from mission 2 and look for mission 3.
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << "next_name works on a copy";

  // The input gives the mouse as 1, 2 so that it differs from the world's 300, 200 and the origin
  // of the new position can be told.
  const auto next = me::continue_victory(w, bytes(*name), cd().monde02, cd().monstre, input_at(1, 2));
  ASSERT_TRUE(next) << ov_test::shown(next);
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  const World& n = next->first;
  EXPECT_EQ(n.memory().u8(ov_core::memory_map::kMissionNumber).value(), 2);
  // The win flag is cleared for the new stage, which would otherwise begin as already won.
  EXPECT_EQ(n.memory().u8(ov_core::memory_map::kWinFlag).value(), 0);
  EXPECT_EQ(n.memory().u8(ov_core::memory_map::kGameMode).value(), 0);
  EXPECT_EQ(n.mouse(), (std::pair<u32, u32>{300, 200})) << "the old world's mouse, not the frame input's";
  EXPECT_EQ(n.stage_start(), std::optional<ov_core::u64>{40});
  // The new world's stored records are compared with the old world's current ones: research gained
  // in the finished mission is what is carried over.
  EXPECT_EQ(n.memory().read_copy(ov_core::memory_map::kStoredResearch, 64).value(),
            w.memory().read_copy(ov_core::memory_map::kResearch, 64).value())
      << "research records stored for the next mission";
}

TEST(ContinueVictory, RefusalsChangeNothing) {
  struct Case {
    u8 result, won;
    bool right_path;
    EngineError error;
  };
  const EngineError no_victory = EngineError::unported_callee("Mission continuation requires victory", 0x42CA6E);
  const EngineError mismatch = EngineError::unported_callee("MissionNext host filename mismatch", 0x46C08C);
  // The first two cases show that neither the result nor the win flag is enough without the other.
  // The third is a full victory with mission 3's path where mission 2's is due.
  for (const Case& c : {Case{1, 0, true, no_victory}, Case{0, 1, true, no_victory}, Case{1, 1, false, mismatch}}) {
    const World w = won_world(c.result, c.won);
    const ov_test::WorldSnapshot before = ov_test::snapshot(w);
    std::string path = path_of(w.memory(), 2);
    if (!c.right_path) path = path_of(w.memory(), 3);
    const auto next = me::continue_victory(w, bytes(path), cd().monde02, cd().monstre, input_at(0, 0));
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), c.error);
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
    // The path can be checked only after the number was raised to name mission 2, so this shows
    // that the raising was done on a copy.
    EXPECT_EQ(w.memory().u8(ov_core::memory_map::kMissionNumber).value(), 1) << "the incremented number did not leak";
  }
}

// --- Frame context ------------------------------------------------------------------------------

TEST(BindFrameContext, WritesTheLow16BitsOfTheMouseAndTheCounters) {
  MemoriaJogo m = ov_test::mission_ready_image(1);
  // Both mouse values exceed 16 bits: 0x12345 is stored as 0x2345, and 0x10258 as 0x0258, which is
  // 600. The three counters are kept as full 32-bit values.
  ASSERT_TRUE(me::bind_frame_context(m, {0x12345, 0x10258}, {7, 8, 9}));
  EXPECT_EQ(m.u16(ov_core::memory_map::kMouseX).value(), 0x2345);
  EXPECT_EQ(m.u16(ov_core::memory_map::kMouseY).value(), 0x0258);
  EXPECT_EQ(m.u32(ov_common::session_addresses::kFrameCounter).value(), 7u);
  EXPECT_EQ(m.u32(ov_core::memory_map::kFrameCounter2).value(), 8u);
  EXPECT_EQ(m.u32(ov_common::session_addresses::kFrameCounter3).value(), 9u);
}

}  // namespace

namespace {

// --- MenuInit into the main menu --------------------------------------------------------------

namespace cf = ov_core::campaign_flow;

MemoriaJogo menu_image() {
  // Each call boots a new image, so the tests can change it freely. It starts in mode 2, which is
  // why tests of entering the menu first have to set another mode.
  auto image = me::boot_main_menu(cd().files(), {}, cd().textes, nullptr);
  if (!image) ADD_FAILURE() << image.error().display();
  return std::move(*image);
}

TEST(MenuInit, NothingHappensForTheCurrentModeOrAnotherPlayer) {
  MemoriaJogo m = menu_image();
  const MemoriaJogo before = m.clone();
  const u8 local = m.u8(ov_core::memory_map::kLocalPlayer).value();
  // The image is already in mode 2, so asking for mode 2 yields false. That is a successful call
  // that did nothing, not an error.
  EXPECT_FALSE(*cf::menu_init(m, local, 2, no_files));
  // The mode is changed so that the request would have an effect for the local player. The other
  // player's number is then the one reason left for doing nothing.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 3));
  EXPECT_FALSE(*cf::menu_init(m, static_cast<u8>(local + 1), 2, no_files));
  // Undoes the test's own write before the comparison with the untouched copy.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 2));
  EXPECT_EQ(ov_test::image_difference(m, before), "");
}

TEST(MenuInit, ReturnsToTheMainMenuAndResetsTheCampaignState) {
  MemoriaJogo m = menu_image();
  const MemoriaJogo fresh = m.clone();
  // Without another mode the call would return at once, as the previous test shows, and none of
  // the planted values would be reset.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 3));
  // 0xFE is -2 as a signed byte. Widened with its sign it becomes 0xFFFE, whereas a plain widening
  // would give 0x00FE.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kViewMargin, 0xFE));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStoredResearch + 16 + 2, 9));
  // Offset 6 is the fourth of the first player's pairs. It gets a value that is not the unused
  // mark, so the reset back to 0x00FF can be seen.
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kBestUnits + 6, 0x1234));
  ASSERT_TRUE(*cf::menu_init(m, m.u8(ov_core::memory_map::kLocalPlayer).value(), 2, no_files));
  EXPECT_EQ(m.u8(ov_core::memory_map::kGameMode).value(), 2);
  EXPECT_EQ(m.u16(ov_core::memory_map::kSavedViewportMargin).value(), 0xFFFE) << "the margin kept sign-extended";
  EXPECT_EQ(m.u8(ov_core::memory_map::kViewMargin).value(), 0);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStoredResearch + 16 + 2).value(), 0);
  EXPECT_EQ(m.u16(ov_core::memory_map::kBestUnits + 6).value(), 0x00FF);
  EXPECT_EQ(m.u16(ov_core::memory_map::kMenuItemCount).value(), 5);
  for (u32 i = 0; i < 5; ++i) {
    // The items must equal those that the boot produced, so both ways into the main menu give the
    // same one.
    EXPECT_EQ(m.u32(ov_core::memory_map::kMenuItems + 4 * i).value(),
              fresh.u32(ov_core::memory_map::kMenuItems + 4 * i).value());
    // The zone for item i has the number i + 1, as the items' zones begin at number 1. The field
    // at offset 4 goes up in steps of 25: 286, 311, 336, 361 and 386.
    EXPECT_EQ(m.u32(ov_core::memory_map::kZones + 16 * (i + 1) + 4).value(), 286 + 25 * i);
    EXPECT_EQ(m.u32(ov_core::memory_map::kZones + 16 * (i + 1) + 8).value(), 800u);
  }
}

TEST(MenuInit, RefusalsNameTheirRoutine) {
  struct Case {
    u32 address;
    u32 value;
    // The width selects the setter, so that planting a small field does not overwrite the bytes
    // next to it.
    u8 width;  // 1, 2 or 4 bytes
    EngineError error;
  };
  const std::vector<Case> cases = {
      {ov_core::memory_map::kGameMode, 6, 1,
       EngineError::unported_callee("MenuInit multiplayer source bitmaps", 0x4682F5)},
      {ov_core::memory_map::kScreenWidth, 640, 2,
       EngineError::unported_callee("MenuInit 640-wide device transition", 0x468BFF)},
      {ov_core::memory_map::kCreditsHandle, 0x1234, 4,
       EngineError::unported_callee("FreeCredits handle outside the FLC allocation", 0x43ECFC)},
      {0x508038, 1, 4, EngineError::unported_callee("mpClose live network", 0x46CE60)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = menu_image();
    // Mode 3 is set before the case's own value. The order matters for the first case, which
    // plants its 6 in the same byte and would otherwise lose it.
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kGameMode, 3));
    const bool planted = c.width == 1   ? m.set_u8(c.address, static_cast<u8>(c.value)).has_value()
                         : c.width == 2 ? m.set_u16(c.address, static_cast<u16>(c.value)).has_value()
                                        : m.set_u32(c.address, c.value).has_value();
    ASSERT_TRUE(planted);
    const auto r = cf::menu_init(m, m.u8(ov_core::memory_map::kLocalPlayer).value(), 2, no_files);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  MemoriaJogo m = menu_image();
  // Here nothing in the image is spoiled. The target mode 19 itself is refused, with an error and
  // not with the false that means there is nothing to do.
  const auto other = cf::menu_init(m, m.u8(ov_core::memory_map::kLocalPlayer).value(), 19, no_files);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), EngineError::unported_callee("MenuInit unported target mode", 0x4682BB));
}

// --- Entering play ----------------------------------------------------------------------------

// The synthetic CD's first phase stops in a display routine the engine does
// not run yet; `enter` hands that error back as the phase gives it.
TEST(Enter, RunsTheFirstPhaseOfTheNewWorld) {
  for (const u32 mode : {0u, 1u, 2u}) {
    auto m = ov_test::synthetic_tick_image(cd().files(), {});
    ASSERT_TRUE(m) << ov_test::shown(m);
    const FrameInput input = ov_test::synthetic_frame_input();
    // The expected outcome comes from running the phase directly on a clone. The clone has to be
    // taken first, because enter takes over the image further down.
    auto direct = World::load(m->clone(), Clock{0, 0, 30});
    ASSERT_TRUE(direct);
    ov_core::Result<FrameInput> phase = FrameInput{};
    // Mode 1 has a first phase of its own, started with keys after the mode is set. Modes 0 and 2
    // both begin with phase 1 of the ordinary frame step.
    if (mode == 1) {
      ASSERT_TRUE(direct->set_execution_mode(1));
      phase = direct->start_phase_with_keys(input, {});
    } else {
      phase = direct->frame_step(1, input);
    }
    const std::array<u32, 8> words = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto entered = me::enter(std::move(*m), Clock{0, 0, 30}, input, words, mode);
    // Success and failure are both valid outcomes, as long as enter and the direct run agree; on
    // failure the errors must be equal as well, and the checks of the result are skipped.
    ASSERT_EQ(entered.has_value(), phase.has_value()) << mode;
    if (!entered) {
      EXPECT_EQ(entered.error(), phase.error()) << mode;
      continue;
    }
    EXPECT_EQ(entered->first.execution_mode(), mode);
    // The eight extra words go into the frame input from word 3 on, so 1 arrives in word 3 and 8
    // in word 10.
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(entered->second.words[3 + i], i + 1);
  }
}

}  // namespace

}  // namespace mission_entry_test
