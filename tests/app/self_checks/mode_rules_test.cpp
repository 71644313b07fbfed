// The rules the campaign, defeat, play, play-stop, horizon, save and
// first-use checks judge by, and the status readings under them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"

namespace mode_rules_test {

namespace {

using namespace ostvar::self_checks;

TEST(StatusReading, ValuesReadOnlyWithTheirType) {
  const Json s = Json::parse(R"({"original_shell_mode": 16, "mode_negative": -1, "mode_real": 2.0,
      "big": 4294967296, "native_metrics": {"frames": 41}, "live_stop": null, "mission": "MONDE01.ETA"})");
  EXPECT_EQ(front_end_screen(s), 16u);
  EXPECT_EQ(u32_at(s, "mode_negative"), std::nullopt);
  EXPECT_EQ(u32_at(s, "mode_real"), std::nullopt);
  EXPECT_EQ(u32_at(s, "big"), std::nullopt);
  EXPECT_EQ(u64_at(s, "big"), 4294967296u);
  EXPECT_EQ(frames(s), 41u);
  EXPECT_EQ(frames(Json::parse(R"({"native_metrics": {"frames": "41"}})")), 0u);
  EXPECT_EQ(frames(Json::object()), 0u);
  EXPECT_TRUE(stop_is_null(s));
  EXPECT_FALSE(engine_stopped(s));
  EXPECT_FALSE(stop_is_null(Json::object())) << "a missing stop is not a null one";
  const Json stopped = {{"live_stop", {{"detail", "x at 0x401000"}}}};
  EXPECT_TRUE(engine_stopped(stopped));
  EXPECT_EQ(stop_record_text(stopped), R"({"detail":"x at 0x401000"})");
}

TEST(StatusReading, AStagePlaysWithoutAScreenPastItsFrames) {
  struct Case {
    const char* status;
    bool plays;
  };
  const Case cases[] = {
      {R"({"mission":"MONDE01.ETA","original_shell_mode":0,"native_metrics":{"frames":40}})", true},
      {R"({"mission":"MONDE01.ETA","native_metrics":{"frames":40}})", true},
      {R"({"mission":"MONDE01.ETA","original_shell_mode":"0","native_metrics":{"frames":40}})", true},
      {R"({"mission":"MONDE01.ETA","native_metrics":{"frames":39}})", false},
      {R"({"mission":"MONDE01.ETA","original_shell_mode":16,"native_metrics":{"frames":400}})", false},
      {R"({"mission":"MENU","native_metrics":{"frames":400}})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(stage_plays(Json::parse(c.status), "MONDE01.ETA", 39), c.plays) << c.status;
}

TEST(CampaignRules, TheMusicCountersFromTheVictoryToTheNextStage) {
  struct Case {
    const char* victory;
    const char* next;
    bool requested, started;
  };
  const Case cases[] = {
      {R"({})", R"({})", false, false},  // no CD music at all
      {R"({"cd_music":{"requests":1,"starts":1,"track":2,"failures":0}})",
       R"({"cd_music":{"requests":2,"starts":2,"track":3,"failures":0}})", true, true},
      {R"({})", R"({"cd_music":{"requests":1,"starts":1,"track":2,"failures":0}})", true, true},
      {R"({})", R"({"cd_music":{"requests":1,"starts":1,"track":4,"failures":0}})", true, false},
      {R"({"cd_music":{"requests":1,"starts":1}})", R"({"cd_music":{"requests":1,"starts":1,"track":2,"failures":0}})",
       false, false},
      {R"({})", R"({"cd_music":{"requests":1,"starts":1,"track":2,"failures":1}})", true, false},
      {R"({})", R"({"cd_music":{"requests":1,"starts":1,"track":2}})", true, false},  // no failure count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(music_requested(Json::parse(c.victory), Json::parse(c.next)), c.requested) << c.next;
    EXPECT_EQ(music_started(Json::parse(c.victory), Json::parse(c.next)), c.started) << c.next;
  }
}

TEST(CampaignRules, TheDefeatMovieIsKnownByItsExactPathAndItsEscape) {
  EXPECT_TRUE(defeat_movie_asked({{"movie_path", "C:\\OSTVAR\\events\\Over_fr.avi"}}));
  EXPECT_FALSE(defeat_movie_asked({{"movie_path", "C:\\OSTVAR\\EVENTS\\OVER_FR.AVI"}}));
  EXPECT_FALSE(defeat_movie_asked({{"movie_path", "C:/OSTVAR/events/Over_fr.avi"}}));
  EXPECT_FALSE(defeat_movie_asked(Json::object()));
  EXPECT_TRUE(movie_ended_by_escape({{"movie_status", "Filme original interrompido com Esc"}}));
  EXPECT_FALSE(movie_ended_by_escape({{"movie_status", "Reprodução interrompida"}}));

  const Json none = Json::object();
  const Json at40 = {{"native_metrics", {{"frames", 40}}}};
  const Json at41 = {{"native_metrics", {{"frames", 41}}}};
  EXPECT_TRUE(frames_retained(none, none));
  EXPECT_TRUE(frames_retained(at40, at40));
  EXPECT_FALSE(frames_retained(at40, at41));
  EXPECT_FALSE(frames_retained(none, at40));

  const Json manifest = {
      {"outputs",
       {{{"path", "WORLD/MONDE01.ETA"}, {"sha256", "aa"}}, {{"path", "movies/OVER_FR.AVI"}, {"sha256", "bb"}}}}};
  EXPECT_EQ(listed_digest(manifest, kDefeatMovieFile), "bb");
  EXPECT_EQ(listed_digest(manifest, "movies/INTROFR.AVI"), std::nullopt);
  EXPECT_EQ(listed_digest(Json::array(), kDefeatMovieFile), std::nullopt);
}

TEST(PlayRules, TheReportPassesPastPhase281WithTheWindowsAsTheyMustBe) {
  Json chooser = Json::object();
  for (const auto name : check_names::kPlay) chooser[std::string(name)] = true;
  const PlayWindows shown{true, false, false, true, false};
  const Json record = {{"phase_index", 282}, {"live_stop", nullptr}};
  EXPECT_TRUE(play_passed(record, chooser, shown));
  EXPECT_FALSE(play_passed({{"phase_index", 281}, {"live_stop", nullptr}}, chooser, shown));
  EXPECT_FALSE(play_passed({{"phase_index", 282}}, chooser, shown)) << "no live_stop entry";
  Json ten = chooser;
  ten.erase("chooserCaptured");
  EXPECT_FALSE(play_passed(record, ten, shown));
  PlayWindows chooser_left = shown;
  chooser_left.chooser_visible = true;
  EXPECT_FALSE(play_passed(record, chooser, chooser_left));
  PlayWindows research = shown;
  research.research_window_visible = true;
  EXPECT_FALSE(play_passed(record, chooser, research));
}

TEST(PlayRules, ANamedStopNamesALegacyAddressOfSixToEightDigits) {
  struct Case {
    const char* detail;
    bool named;
  };
  const Case cases[] = {
      {"BatimentSoignePerso at 0x424c2e", true},
      {"x at 0x00424C2E", true},
      {"at 0x12345", false},
      {"0x1234567890", true},  // a longer run holds a match
      {"0x 424c2e", false},
      {"", false},
      {"0x12345 then 0xabcdef", true},
  };
  for (const Case& c : cases) EXPECT_EQ(names_legacy_address(c.detail), c.named) << c.detail;
  EXPECT_EQ(stop_detail({{"detail", "BatimentSoignePerso at 0x424c2e"}}), "BatimentSoignePerso at 0x424c2e");
  EXPECT_EQ(stop_detail({{"detail", 3}}), "");
}

TEST(PlayRules, ARunWithoutAStopIsASkipOnlyWhenNoStopCanBeReached) {
  const auto status = [](const char* mission, std::uint64_t human, std::uint64_t n, bool running, int outcome) {
    return Json{{"mission", mission},
                {"native_metrics", {{"humanEvents", human}, {"frames", n}}},
                {"live_stop", nullptr},
                {"native_running", running},
                {"campaign_outcome", outcome}};
  };
  struct Case {
    Json status;
    bool unreachable;
  };
  const Case cases[] = {
      {status("MONDE12.ETA", 0, 72000, true, 0), true},  {status("MONDE12.ETA", 0, 71999, true, 0), false},
      {status("MONDE12.ETA", 0, 1200, false, 1), true},  {status("MONDE12.ETA", 0, 1199, false, 1), false},
      {status("MONDE12.ETA", 0, 5000, false, 0), false}, {status("MONDE12.ETA", 1, 72000, true, 0), false},
      {status("MONDE01.ETA", 0, 72000, true, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(stop_unreachable(c.status), c.unreachable) << c.status.dump();
  const Json skip = unreachable_stop_record(cases[0].status, true);
  EXPECT_EQ(skip["declaredSkip"], "No engine stop reachable on the consumer path");
  EXPECT_EQ(skip["framesWithoutStop"], 72000);
  EXPECT_EQ(skip["passed"], true);
  EXPECT_EQ(missing_stop_record(cases[1].status)["error"], "No named engine stop within 110 seconds");
}

TEST(PlayRules, TheHorizonPassesPast18400PhasesAnd9199Surfaces) {
  const auto final_status = [](std::uint64_t phases, std::uint64_t surfaces, bool stopped) {
    Json s = {{"verified_phases", phases}, {"verified_surfaces", surfaces}};
    s["live_stop"] = stopped ? Json{{"detail", "end of the proofs"}} : Json(nullptr);
    return s;
  };
  const Json clean = {{"path", "h.metal.png"}, {"sha256", "ab"}};
  EXPECT_TRUE(horizon_passed(final_status(18401, 9200, true), clean, true));
  EXPECT_FALSE(horizon_passed(final_status(18400, 9200, true), clean, true));
  EXPECT_FALSE(horizon_passed(final_status(18401, 9199, true), clean, true));
  EXPECT_FALSE(horizon_passed(final_status(18401, 9200, false), clean, true)) << "the watchdog's end";
  EXPECT_FALSE(horizon_passed(final_status(18401, 9200, true), {{"error", "x"}}, true));
  EXPECT_FALSE(horizon_passed(final_status(18401, 9200, true), clean, false));

  // Statuses every 0.1 s: the progress file every 2 s and a little, never more often.
  ProgressThrottle throttle;
  std::vector<double> writes;
  for (int tick = 1; tick <= 100; ++tick) {
    const double now = 1.0 + tick * 0.1;
    if (throttle.due(now)) {
      throttle.written(now);
      writes.push_back(now);
    }
  }
  ASSERT_GE(writes.size(), 4u);
  for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GT(writes[i] - writes[i - 1], 2.0);
  EXPECT_LE(writes[1] - writes[0], 2.11);
}

TEST(SaveRules, AlliancesAreComparedMaskByMask) {
  const Json after_load = Json::parse(R"({"players":[{"allianceMask":1},{"allianceMask":2},{"allianceMask":4},{}]})");
  EXPECT_EQ(alliance_masks(after_load), (std::vector<std::int64_t>{1, 2, 4, -1}));
  EXPECT_TRUE(alliances_kept(after_load, after_load));
  const Json changed = Json::parse(R"({"players":[{"allianceMask":1},{"allianceMask":3},{"allianceMask":4},{}]})");
  EXPECT_FALSE(alliances_unchanged(after_load, changed));
  const Json unread = Json::parse(R"({"playersRead": 5, "players": []})");
  EXPECT_TRUE(alliances_unchanged(unread, Json::object()));
  EXPECT_FALSE(alliances_kept(unread, unread)) << "kept needs at least one entry";
}

TEST(SaveRules, CompanionsDatedEntriesAndTheLoadedFrame) {
  const std::string digest(64, 'a');
  EXPECT_EQ(companion_name("autosave", digest), "autosave.ovs." + digest + ".view");
  const std::vector<std::string> names = {"autosave.ovs", "autosave.ovs." + digest + ".view", "autosave.ovs.old.view",
                                          "autosave.ovs.tmp-12-3", "rapido.ovs.x.view"};
  EXPECT_EQ(companions(names, "autosave").size(), 2u) << "a second companion fails slotWithOneView";
  EXPECT_EQ(companions(names, "rapido").size(), 1u);

  EXPECT_TRUE(dated_autosave_title("Salvamento automático · 03/11 14:05"));
  EXPECT_FALSE(dated_autosave_title("Salvamento automático · vazio"));
  EXPECT_FALSE(dated_autosave_title("Salvamento automático · 3/11 14:05"));
  EXPECT_FALSE(dated_autosave_title("Salvamento automático · 03/11 14:05 "));

  EXPECT_TRUE(resumes_at_saved_frame(300, 300));
  EXPECT_TRUE(resumes_at_saved_frame(300, 419));
  EXPECT_FALSE(resumes_at_saved_frame(300, 420));
  EXPECT_FALSE(resumes_at_saved_frame(300, 299));
  EXPECT_FALSE(resumes_at_saved_frame(0, 10)) << "no autosave frame";
}

TEST(SaveRules, ThePlayLengthIsASignedWholeNumberElse120) {
  struct Case {
    std::optional<std::string> text;
    std::int64_t seconds;
  };
  const std::vector<Case> cases = {{"10", 10},
                                   {"+10", 10},
                                   {"-3", -3},
                                   {"0", 0},
                                   {std::nullopt, 120},
                                   {"", 120},
                                   {"+", 120},
                                   {"-", 120},
                                   {"+-3", 120},
                                   {"1.5", 120},
                                   {"10s", 120},
                                   {" 10", 120},
                                   {"0x10", 120},
                                   {"9223372036854775807", 9223372036854775807},
                                   {"9223372036854775808", 120}};
  for (const Case& c : cases) EXPECT_EQ(save_load_seconds(c.text), c.seconds) << c.text.value_or("(none)");
}

TEST(SaveRules, TheFirstCaptionOfTheLegacyListAndTheWrongFilesRefusal) {
  std::vector<std::uint8_t> table(330, 0);
  table[0] = 1;
  const std::string caption = "Base renomeada \xB7 03/11 14:05";  // " · " in the legacy code page
  std::copy(caption.begin(), caption.end(), table.begin() + 1);
  EXPECT_EQ(first_caption(table), "Base renomeada · 03/11 14:05");
  std::vector<std::uint8_t> full(330, 'x');
  EXPECT_EQ(first_caption(full).size(), 32u) << "at most 32 bytes";

  const std::string text = "“notas.txt” não parece ser o CD do Ostvar. Escolha a imagem OSTVAR_BR_.BIN …";
  EXPECT_TRUE(wrong_file_refused("Não foi possível importar o CD", text, "notas.txt"));
  EXPECT_FALSE(wrong_file_refused("Não foi possível importar o CD", text, "outro.txt"));
  EXPECT_FALSE(wrong_file_refused("Erro", text, "notas.txt"));
  EXPECT_FALSE(
      wrong_file_refused("Não foi possível importar o CD", "\"notas.txt\" não parece ser o CD do Ostvar", "notas.txt"));
}

}  // namespace

}  // namespace mode_rules_test
