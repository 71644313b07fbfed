/*
 * Walks the game's menus by key presses: the credits, the introduction, then a new game through
 * its briefing into the first stage. Each step presses its keys and gives `waits_.until` a
 * condition with the step to run once it holds, so the next keys go out only after the awaited
 * screen or movie is there. The walk comes back to the main menu after the credits and after the
 * introduction, because the following choice is made from there.
 */
#include "Ostvar/windows/preview/campaign_checks/menu_check.hpp"

#include <utility>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = self_checks::check_names;
using self_checks::Mode;

constexpr std::uint32_t kMainMenu = 2, kSinglePlayer = 3, kCredits = 10, kBriefing = 17;
constexpr int kTries = 100, kLongTries = 150;
// The menu's items below the first: the credits, the introduction.
constexpr int kCreditsDowns = 3, kIntroductionDowns = 2;
constexpr int kChoiceGapMs = 200, kPointerSettleMs = 300;
// The credits must have shown more than this many frames, the introduction
// more than this many pictures; the first stage more than this many frames.
constexpr int kCreditsFramesAbove = 4, kIntroductionPicturesAbove = 14;
constexpr std::uint64_t kStageFramesAbove = 39;
constexpr const char* kFirstStage = "MONDE01.ETA";
constexpr const char* kMainMenuMission = "MENU";

bool at_screen(const Json& status, std::uint32_t screen) { return self_checks::shell_mode(status) == screen; }

class MenuRun final : public CheckRun {
 public:
  explicit MenuRun(CheckPlace place) : CheckRun(Mode::menu, std::move(place)) {}

  void start() {
    waits_.until(kTries, "main menu", [](const Json& s) { return at_screen(s, kMainMenu); },
                 [this](const Json& s) { main_menu(s); });
  }

 private:
  bool view_shown() { return !window().view().isHidden(); }
  bool stop_panel_hidden() {
    QWidget* panel = window().content().stop_panel();
    return panel == nullptr || panel->isHidden();
  }
  // No movies object counts as 0 frames, so the credits wait goes on instead of reading through a
  // null pointer.
  int credits_shown() {
    const movies::GameMovies* movies = window().game().movies();
    return movies == nullptr ? 0 : movies->credits_shown();
  }
  bool movie_active() { return window().movie_player().showing(); }

  // `downs` Down presses 0.2 s apart, then Return; whether every press went.
  void choose(int downs, std::function<void(bool)> done) {
    // With the window gone, `done` is never called and the walk stops here.
    if (window_.isNull()) return;
    if (downs == 0) {
      done(press(window(), Key::enter));
      return;
    }
    // A refused Down ends the choice at once, without Return, which would otherwise open the wrong
    // item.
    if (!press(window(), Key::down)) {
      done(false);
      return;
    }
    // One Down per call, the rest after the gap: for 3 downs the presses go at about 0, 200 and
    // 400 ms, and Return at about 600 ms.
    scheduler_.after(kChoiceGapMs, [this, downs, done = std::move(done)] { choose(downs - 1, done); });
  }

  void main_menu(const Json& status) {
    record(names::kMenu[0], self_checks::text_at(status, "mission") == kMainMenuMission && view_shown() &&
                                stop_panel_hidden());
    // The pointer is moved before any key, and the first Down waits 300 ms so that the move has
    // been taken in by then.
    window().benchmark_pointer(4, 4);
    scheduler_.after(kPointerSettleMs, [this] {
      // `chosen` is not judged here but carried along to the credits check, which needs both the
      // presses and the picture.
      choose(kCreditsDowns, [this](bool chosen) {
        waits_.until(
            kTries, "credits",
            [this](const Json& s) { return at_screen(s, kCredits) && credits_shown() > kCreditsFramesAbove; },
            [this, chosen](const Json&) { credits(chosen); });
      });
    });
  }

  void credits(bool chosen) {
    record(names::kMenu[1], capture("credits.png") && chosen);
    record(names::kMenu[2], press(window(), Key::escape));
    waits_.until(kTries, "main menu", [](const Json& s) { return at_screen(s, kMainMenu); },
                 [this](const Json&) { introduction(); });
  }

  void introduction() {
    choose(kIntroductionDowns, [this](bool chosen) {
      record(names::kMenu[3], chosen);
      waits_.until(
          kLongTries, "introduction",
          [this](const Json&) {
            // The screen number is not asked for here; the player must be showing a movie and have
            // presented at least 15 pictures.
            return movie_active() && window().movie_player().pictures_presented() > kIntroductionPicturesAbove;
          },
          [this](const Json&) {
            record(names::kMenu[4], press(window(), Key::escape));
            // The introduction was recognised by the player, not by the screen, so the main menu's
            // number alone would not prove that Escape ended the movie.
            waits_.until(kTries, "main menu",
                         [this](const Json& s) { return at_screen(s, kMainMenu) && !movie_active(); },
                         [this](const Json&) { new_game(); });
          });
    });
  }

  void new_game() {
    record(names::kMenu[5], press(window(), Key::enter));
    // Each Return waits for the screen it acts on: one sent too early would go to the screen
    // before.
    waits_.until(kTries, "single player", [](const Json& s) { return at_screen(s, kSinglePlayer); },
                 [this](const Json&) {
                   record(names::kMenu[6], press(window(), Key::enter));
                   waits_.until(kTries, "briefing", [](const Json& s) { return at_screen(s, kBriefing); },
                                [this](const Json&) { briefing(); });
                 });
  }

  void briefing() {
    record(names::kMenu[7], view_shown());
    capture("briefing.png");
    record(names::kMenu[8], press(window(), Key::enter));
    // The briefing must give way to the named stage with more than 39 frames, so a stage that has
    // merely loaded does not finish the run.
    waits_.until(
        kLongTries, "first stage",
        [](const Json& s) { return self_checks::stage_plays(s, kFirstStage, kStageFramesAbove); },
        [this](const Json&) { run_.finish(); });
  }

  // Unlike the defeat run, this one writes the state it is handed and adds no entries of its own.
  void end(const std::optional<std::string>& error, const std::optional<Json>& state) override {
    write_common(error, state, Json::object(), true);
  }
};

}  // namespace

void start_menu_check(CheckPlace place) {
  if (place.window == nullptr) return;
  (new MenuRun(std::move(place)))->start();
}

}  // namespace ostvar::windows::campaign_checks
