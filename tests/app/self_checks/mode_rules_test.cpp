// The rules the campaign, defeat, play, play-stop, horizon, save and
// first-use checks judge by, and the status and record readings under them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/json_values.hpp"
#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "common/front_end_screens.hpp"

namespace mode_rules_test {

namespace {

using namespace ostvar::self_checks;

using ostvar::session::LiveStop;
using ov_common::FrontEndScreen;

// Fields not passed here keep their defaults, so a test that needs a running game, a stop or an
// outcome sets it on the returned copy.
LiveSnapshot snapshot(const char* mission, std::uint32_t screen, std::uint64_t frames) {
  LiveSnapshot s;
  s.mission = mission;
  s.front_end_screen = screen;
  s.metrics.frames = frames;
  return s;
}

// A value of another type reads as no value and is never converted, so a check can't judge by a
// number the program did not write as one.
TEST(JsonValues, ValuesReadOnlyWithTheirType) {
  const Json s = Json::parse(R"({"mode": 16, "mode_negative": -1, "mode_real": 2.0,
      "big": 4294967296, "mission": "MONDE01.ETA", "flag": true})");
  EXPECT_EQ(u32_at(s, "mode"), 16u);
  EXPECT_EQ(u32_at(s, "mode_negative"), std::nullopt);
  // 2.0 is a whole number in value but a real one in JSON, and the type decides.
  EXPECT_EQ(u32_at(s, "mode_real"), std::nullopt);
  // 4294967296 is 2^32, one past the largest 32-bit value. Cut to 32 bits it would read as 0, a
  // believable number, so the narrow reader gives nothing and the wide one the full value.
  EXPECT_EQ(u32_at(s, "big"), std::nullopt);
  EXPECT_EQ(u64_at(s, "big"), 4294967296u);
  EXPECT_EQ(u64_at(s, "mission"), std::nullopt);
  EXPECT_EQ(text_at(s, "mission"), "MONDE01.ETA");
  EXPECT_EQ(text_at(s, "flag"), std::nullopt);
  // A status that isn't an object has no entries to look up, and the reader answers that as it
  // does a missing key.
  EXPECT_EQ(u32_at(Json::array(), "mode"), std::nullopt);
  EXPECT_TRUE(same_entry(s, s, "mission"));
  EXPECT_TRUE(same_entry(s, s, "absent")) << "both absent";
  EXPECT_FALSE(same_entry(s, Json::object(), "mission")) << "one absent";
}

// Follows one snapshot before and after a stop is put in it, then the same questions asked of a
// Reply, which may hold no snapshot at all.
TEST(StatusReading, TheStopAndAReplyWithoutAGame) {
  LiveSnapshot stopped = snapshot("MONDE01.ETA", 0, 41);
  EXPECT_FALSE(engine_stopped(stopped));
  // Without a stop the text is an empty object rather than null, so it can still be parsed and
  // searched by key.
  EXPECT_EQ(stop_record_text(stopped), "{}");
  stopped.live_stop = LiveStop{40, "x at 0x401000"};
  EXPECT_TRUE(engine_stopped(stopped));
  // The phase comes from the stop's own frame, 40, and not from the 41 frames the snapshot counts.
  EXPECT_EQ(stop_record_text(stopped), R"({"detail":"x at 0x401000","phase":"frame40","type":"NativeStop"})");
  EXPECT_EQ(stop_detail(stopped), "x at 0x401000");
  EXPECT_EQ(stop_detail(snapshot("MONDE01.ETA", 0, 41)), "");

  // A reply without a game: no frames, no stop that is null, no stage, neither running nor suspended.
  const Reply none;
  EXPECT_EQ(frames(none), 0u);
  EXPECT_FALSE(stop_is_null(none)) << "a missing stop is not a null one";
  // An empty stage name must not match the absence of a game, which has no stage to compare.
  EXPECT_FALSE(in_stage(none, ""));
  EXPECT_FALSE(running(none));
  EXPECT_FALSE(suspended(none));
  EXPECT_EQ(status_record(none), Json::object());
  // The name aside, `running` is not set in this snapshot, so the reply reads as suspended
  // although it has a stage and frames.
  const Reply playing = snapshot("MONDE01.ETA", 0, 41);
  EXPECT_EQ(frames(playing), 41u);
  EXPECT_TRUE(stop_is_null(playing));
  EXPECT_FALSE(stop_is_null(Reply(stopped)));
  EXPECT_TRUE(in_stage(playing, "MONDE01.ETA"));
  EXPECT_TRUE(suspended(playing));
  EXPECT_EQ(status_record(playing)["native_metrics"]["frames"], 41);
}

// Three conditions hold together: the named stage, screen 0, and a frame count strictly above the
// given one. With 39 given, 40 frames pass and 39 do not, so a stage that stands still since the
// count was taken is not playing.
TEST(StatusReading, AStagePlaysWithoutAScreenPastItsFrames) {
  struct Case {
    LiveSnapshot status;
    bool plays;
  };
  const Case cases[] = {
      {snapshot("MONDE01.ETA", 0, 40), true},
      {snapshot("MONDE01.ETA", 0, 39), false},
      {snapshot("MONDE01.ETA", 16, 400), false},
      {snapshot("MENU", 0, 400), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stage_plays(c.status, "MONDE01.ETA", 39), c.plays)
        << c.status.mission << " " << c.status.front_end_screen << " " << c.status.metrics.frames;
  }
  EXPECT_TRUE(at_screen(snapshot("MENU", 2, 0), FrontEndScreen::MainMenu));
  // With the screen alone, at_screen returns a predicate to be asked about snapshots later; both
  // forms must give the same answer.
  EXPECT_TRUE(at_screen(FrontEndScreen::MainMenu)(snapshot("MENU", 2, 0)));
  EXPECT_FALSE(at_screen(FrontEndScreen::Briefing)(snapshot("MENU", 2, 0)));
}

// A request is a counter that rose between the two snapshots, missing counters standing for zero:
// none to 1 is a request, 1 to 1 is not. A start asks for more: the failure count must be there
// and be zero, and the track must fit. Tracks 2 and 3 pass in these rows and 4 does not, even with
// its start counted.
TEST(CampaignRules, TheMusicCountersFromTheVictoryToTheNextStage) {
  struct Case {
    const char* victory;
    const char* next;
    bool requested, started;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, false},  // no CD music at all
      {R"({"requests":1,"starts":1,"track":2,"failures":0})", R"({"requests":2,"starts":2,"track":3,"failures":0})",
       true, true},
      {nullptr, R"({"requests":1,"starts":1,"track":2,"failures":0})", true, true},
      {nullptr, R"({"requests":1,"starts":1,"track":4,"failures":0})", true, false},
      {R"({"requests":1,"starts":1})", R"({"requests":1,"starts":1,"track":2,"failures":0})", false, false},
      {nullptr, R"({"requests":1,"starts":1,"track":2,"failures":1})", true, false},
      {nullptr, R"({"requests":1,"starts":1,"track":2})", true, false},  // no failure count
  };
  // A null text leaves cd_music unset, which is a different state from counters that are present
  // and zero.
  const auto with_music = [](const char* music) {
    LiveSnapshot s;
    if (music != nullptr) s.cd_music = Json::parse(music);
    return s;
  };
  for (const Case& c : cases) {
    // Building a std::string from a null pointer is undefined, so rows without counters get a
    // label of their own for the failure message.
    const std::string next = c.next != nullptr ? c.next : "(none)";
    EXPECT_EQ(music_requested(with_music(c.victory), with_music(c.next)), c.requested) << next;
    EXPECT_EQ(music_started(with_music(c.victory), with_music(c.next)), c.started) << next;
  }
}

TEST(CampaignRules, TheDefeatMovieIsKnownByItsExactPathAndItsEscape) {
  // The helper takes the path first, while MovieCounters takes the status first; swapping them
  // would compile and test the wrong field.
  const auto movie = [](const char* path, const char* status) {
    LiveSnapshot s;
    s.movies = ostvar::session::MovieCounters{status, path, false};
    return s;
  };
  EXPECT_TRUE(defeat_movie_asked(movie("C:\\OSTVAR\\events\\Over_fr.avi", "")));
  // The same path in capitals is refused, as is the one with forward slashes below: the text is
  // compared character by character, not as a file name.
  EXPECT_FALSE(defeat_movie_asked(movie("C:\\OSTVAR\\EVENTS\\OVER_FR.AVI", "")));
  EXPECT_FALSE(defeat_movie_asked(movie("C:/OSTVAR/events/Over_fr.avi", "")));
  EXPECT_FALSE(defeat_movie_asked(LiveSnapshot{}));
  EXPECT_TRUE(movie_ended_by_escape(movie("", "Filme original interrompido com Esc")));
  EXPECT_FALSE(movie_ended_by_escape(movie("", "Reprodução interrompida")));

  const LiveSnapshot at40 = snapshot("MENU", 2, 40);
  // Retained means an equal count. One more frame, 41 after 40, already shows that the game went
  // on.
  EXPECT_TRUE(frames_retained(at40, at40));
  EXPECT_FALSE(frames_retained(at40, snapshot("MENU", 2, 41)));
  EXPECT_FALSE(frames_retained(at40, std::nullopt)) << "no game answered later";

  const Json manifest = {
      {"outputs",
       {{{"path", "WORLD/MONDE01.ETA"}, {"sha256", "aa"}}, {{"path", "movies/OVER_FR.AVI"}, {"sha256", "bb"}}}}};
  // The lookup must go past the first entry to reach this digest. The manifest spells the file in
  // capitals, unlike the path the game asks for, so the two constants can't be exchanged.
  EXPECT_EQ(listed_digest(manifest, kDefeatMovieFile), "bb");
  EXPECT_EQ(listed_digest(manifest, "movies/INTROFR.AVI"), std::nullopt);
  EXPECT_EQ(listed_digest(Json::array(), kDefeatMovieFile), std::nullopt);
}

// Starts from a report that passes and spoils one condition at a time, so each failure below has a
// single cause. The phase must be past 281: 282 passes and 281 does not.
TEST(PlayRules, TheReportPassesPastPhase281WithTheWindowsAsTheyMustBe) {
  Json chooser = Json::object();
  // Filling the table from the list of names keeps this test valid when a check is added to the
  // list.
  for (const auto name : check_names::kPlay) chooser[std::string(name)] = true;
  // The values go to the fields by position, so a field added or moved in PlayWindows changes what
  // this line says without an error from the compiler.
  const PlayWindows shown{true, false, false, true, false};
  const auto paused = [](std::int32_t phase_index, bool stopped) {
    LiveSnapshot s;
    s.phase_index = phase_index;
    if (stopped) s.live_stop = LiveStop{1, "x"};
    return Reply(s);
  };
  const Reply record = paused(282, false);
  EXPECT_TRUE(play_passed(record, chooser, shown));
  EXPECT_FALSE(play_passed(paused(281, false), chooser, shown));
  EXPECT_FALSE(play_passed(paused(282, true), chooser, shown)) << "a stop";
  EXPECT_FALSE(play_passed(std::nullopt, chooser, shown)) << "no game paused";
  Json ten = chooser;
  // A check that is absent fails the report just as a false one would, even with the remaining
  // ones true.
  ten.erase("chooserCaptured");
  EXPECT_FALSE(play_passed(record, ten, shown));
  PlayWindows chooser_left = shown;
  chooser_left.chooser_visible = true;
  EXPECT_FALSE(play_passed(record, chooser, chooser_left));
  PlayWindows research = shown;
  research.research_window_visible = true;
  EXPECT_FALSE(play_passed(record, chooser, research));
}

// The address may stand anywhere in the text, with hex digits in either case right after the 0x.
// Five digits are too few, but the search goes on after them: "0x12345 then 0xabcdef" is named by
// its second address. Ten digits pass because the first eight already match.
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
}

// The skip needs the stage MONDE12.ETA, no human event and no stop. Then either the game is still
// running after 72000 frames, or it is no longer running, has an outcome and played at least 1200.
// The pairs 72000/71999 and 1200/1199 fix both limits; 5000 frames without an outcome are not
// enough when the game isn't running.
TEST(PlayRules, ARunWithoutAStopIsASkipOnlyWhenNoStopCanBeReached) {
  const auto status = [](const char* mission, std::uint64_t human, std::uint64_t n, bool running,
                         std::uint32_t outcome) {
    LiveSnapshot s = snapshot(mission, 0, n);
    s.metrics.human_events = human;
    s.running = running;
    s.campaign_outcome = outcome;
    return Reply(s);
  };
  struct Case {
    Reply status;
    bool unreachable;
  };
  const Case cases[] = {
      {status("MONDE12.ETA", 0, 72000, true, 0), true},  {status("MONDE12.ETA", 0, 71999, true, 0), false},
      {status("MONDE12.ETA", 0, 1200, false, 1), true},  {status("MONDE12.ETA", 0, 1199, false, 1), false},
      {status("MONDE12.ETA", 0, 5000, false, 0), false}, {status("MONDE12.ETA", 1, 72000, true, 0), false},
      {status("MONDE01.ETA", 0, 72000, true, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(stop_unreachable(c.status), c.unreachable) << status_record(c.status).dump();
  EXPECT_FALSE(stop_unreachable(std::nullopt)) << "no game answered";
  Reply stopped = cases[0].status;
  // The row copied here is one that counts as unreachable, so the added stop alone turns the
  // answer.
  stopped->live_stop = LiveStop{72000, "x"};
  EXPECT_FALSE(stop_unreachable(stopped));
  // The record says passed and names the skip beside it, so a reader can tell it from a run that
  // did reach a stop. The frames and the snapshot come from the status that justified it.
  const Json skip = unreachable_stop_record(cases[0].status, true);
  EXPECT_EQ(skip["declaredSkip"], "No engine stop reachable on the consumer path");
  EXPECT_EQ(skip["framesWithoutStop"], 72000);
  EXPECT_EQ(skip["passed"], true);
  EXPECT_EQ(skip["snapshot"], status_record(cases[0].status));
  EXPECT_EQ(missing_stop_record(cases[1].status)["error"], "No named engine stop within 110 seconds");
  // With no reply the snapshot is still an object, empty, so the record has the same shape in both
  // cases.
  EXPECT_EQ(missing_stop_record(std::nullopt)["snapshot"], Json::object());
}

// Both limits are exclusive: 18401 phases and 9200 surfaces are the least that pass. Unlike the
// play check, this one needs a stop, since a run without one was ended by the watchdog. A capture
// that holds an error fails it too, and so does a false last argument.
TEST(PlayRules, TheHorizonPassesPast18400PhasesAnd9199Surfaces) {
  const auto final_status = [](std::uint64_t phases, std::uint64_t surfaces, bool stopped) {
    LiveSnapshot s;
    s.verified_phases = phases;
    s.verified_surfaces = surfaces;
    if (stopped) s.live_stop = LiveStop{1, "end of the proofs"};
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
      // Asking whether a write is due and reporting one are separate calls; the interval is
      // counted from the time reported here.
      throttle.written(now);
      writes.push_back(now);
    }
  }
  // An assertion, not an expectation, because the lines below read the first two entries.
  ASSERT_GE(writes.size(), 4u);
  for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GT(writes[i] - writes[i - 1], 2.0);
  // A gap must be more than 2 s, so with a status every 0.1 s the next write falls about 2.1 s
  // after the last. The extra 0.01 allows for rounding in the sums.
  EXPECT_LE(writes[1] - writes[0], 2.11);
}

// Started needs a running game with 10 frames and ignores the screen. Resumed needs a running game
// on screen 0 and ignores the frames. Playing needs all of it. So 9 frames on screen 0 are resumed
// only, and 10 frames on screen 16 started only.
TEST(SaveRules, TheStatesOfPlayThePauseAndSaveChecksWaitFor) {
  struct Case {
    std::uint32_t screen;
    bool running;
    std::uint64_t frames;
    bool started, resumed, playing;
  };
  const Case cases[] = {
      {0, true, 10, true, true, true},    {0, true, 9, false, true, false},      {0, false, 10, false, false, false},
      {16, true, 10, true, false, false}, {16, false, 400, false, false, false},
  };
  for (const Case& c : cases) {
    LiveSnapshot s = snapshot("MONDE01.ETA", c.screen, c.frames);
    s.running = c.running;
    EXPECT_EQ(play_started(s), c.started) << c.screen << " " << c.running << " " << c.frames;
    EXPECT_EQ(play_resumed(s), c.resumed) << c.screen << " " << c.running << " " << c.frames;
    EXPECT_EQ(playing(s), c.playing) << c.screen << " " << c.running << " " << c.frames;
  }
}

TEST(SaveRules, AlliancesAreComparedMaskByMask) {
  const Json after_load = Json::parse(R"({"players":[{"allianceMask":1},{"allianceMask":2},{"allianceMask":4},{}]})");
  // A player without a mask gives -1 and keeps its place, so the players after it are still
  // compared with their own masks.
  EXPECT_EQ(alliance_masks(after_load), (std::vector<std::int64_t>{1, 2, 4, -1}));
  EXPECT_TRUE(alliances_kept(after_load, after_load));
  const Json changed = Json::parse(R"({"players":[{"allianceMask":1},{"allianceMask":3},{"allianceMask":4},{}]})");
  EXPECT_FALSE(alliances_unchanged(after_load, changed));
  const Json unread = Json::parse(R"({"playersRead": 5, "players": []})");
  // Neither side has a mask to compare, so nothing has changed; the stricter rule below refuses
  // the same input because nothing was read either.
  EXPECT_TRUE(alliances_unchanged(unread, Json::object()));
  EXPECT_FALSE(alliances_kept(unread, unread)) << "kept needs at least one entry";
}

TEST(SaveRules, CompanionsDatedEntriesAndTheLoadedFrame) {
  const std::string digest(64, 'a');
  EXPECT_EQ(companion_name("autosave", digest), "autosave.ovs." + digest + ".view");
  // The list holds the slot itself, two views of it, a temporary file and a view of another slot.
  // Only names that begin with the slot and end in .view count; the middle need not be a digest,
  // as "old" and "x" show.
  const std::vector<std::string> names = {"autosave.ovs", "autosave.ovs." + digest + ".view", "autosave.ovs.old.view",
                                          "autosave.ovs.tmp-12-3", "rapido.ovs.x.view"};
  EXPECT_EQ(companions(names, "autosave").size(), 2u) << "a second companion fails slotWithOneView";
  EXPECT_EQ(companions(names, "rapido").size(), 1u);

  EXPECT_TRUE(dated_autosave_title("Salvamento automático · 03/11 14:05"));
  EXPECT_FALSE(dated_autosave_title("Salvamento automático · vazio"));
  // The day and month need two digits each, and the title must end with the minutes: one space
  // more is refused.
  EXPECT_FALSE(dated_autosave_title("Salvamento automático · 3/11 14:05"));
  EXPECT_FALSE(dated_autosave_title("Salvamento automático · 03/11 14:05 "));

  // The loaded frame may lie from the saved one up to 119 past it: for 300, that is 300 to 419. A
  // saved frame of 0 means there was none, so 10 is refused although it is within that distance.
  EXPECT_TRUE(resumes_at_saved_frame(300, 300));
  EXPECT_TRUE(resumes_at_saved_frame(300, 419));
  EXPECT_FALSE(resumes_at_saved_frame(300, 420));
  EXPECT_FALSE(resumes_at_saved_frame(300, 299));
  EXPECT_FALSE(resumes_at_saved_frame(0, 10)) << "no autosave frame";
}

// The reader refuses any other text before the check starts.
TEST(SaveRules, ThePlayLengthIsTheSecondsTheReaderTookElse120) {
  EXPECT_EQ(save_load_seconds(std::nullopt), 120);
  // An explicit zero is kept; only a missing value becomes 120.
  EXPECT_EQ(save_load_seconds(0u), 0);
  EXPECT_EQ(save_load_seconds(10u), 10);
  EXPECT_EQ(save_load_seconds(86400u), 86400);
}

TEST(SaveRules, TheFirstCaptionOfTheLegacyListAndTheWrongFilesRefusal) {
  std::vector<std::uint8_t> table(330, 0);
  table[0] = 1;
  // The space after \xB7 also ends the escape, which would otherwise take in any hex digits that
  // followed.
  const std::string caption = "Base renomeada \xB7 03/11 14:05";  // " · " in the legacy code page
  std::copy(caption.begin(), caption.end(), table.begin() + 1);
  // The caption begins at the second byte and stops before the zeros. Its one-byte dot comes back
  // as the two bytes of UTF-8.
  EXPECT_EQ(first_caption(table), "Base renomeada · 03/11 14:05");
  // No byte here is zero, so only the length limit can end the caption.
  std::vector<std::uint8_t> full(330, 'x');
  EXPECT_EQ(first_caption(full).size(), 32u) << "at most 32 bytes";

  const std::string text = "“notas.txt” não parece ser o CD do Ostvar. Escolha a imagem OSTVAR_BR_.BIN …";
  // The title must match and the text must name the chosen file in curly quotes. The refusals
  // below change the file, then the title, then the text.
  EXPECT_TRUE(wrong_file_refused("Não foi possível importar o CD", text, "notas.txt"));
  EXPECT_FALSE(wrong_file_refused("Não foi possível importar o CD", text, "outro.txt"));
  EXPECT_FALSE(wrong_file_refused("Erro", text, "notas.txt"));
  EXPECT_FALSE(
      wrong_file_refused("Não foi possível importar o CD", "\"notas.txt\" não parece ser o CD do Ostvar", "notas.txt"));
}

}  // namespace

}  // namespace mode_rules_test
