/*
 * Drives the front end by key presses through a chain of callbacks: a step waits until a delivered
 * status shows the expected screen, records its result under the next `kMenu` name, sends a key
 * and passes control to the following step. Names 0 to 8 are filled in walking order, from the
 * main menu to the Return that leaves the briefing, and the last wait, for the first stage, ends
 * the run. The steps share the run and a guarded pointer to the window.
 */
#include "Ostvar/windows/self_checks/campaign_checks/menu_check.hpp"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "Ostvar/movies/game_movies.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/walk.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::campaign_checks {

using ov_common::FrontEndScreen;

namespace {

namespace names = ostvar::self_checks::check_names;
namespace sc = ostvar::self_checks;

using ostvar::self_checks::kTries;
constexpr int kLongTries = 150;
// The menu's items below the first: the credits, the introduction.
constexpr int kCreditsDowns = 3, kIntroductionDowns = 2;
constexpr int kChoiceGapMs = 200, kPointerSettleMs = 300;
// The picture pixel the pointer rests on during the walk (x and y).
constexpr double kPointerAway = 4;
// The credits must have shown more than this many frames, the introduction
// more than this many pictures, the first stage more than this many frames.
constexpr int kCreditsFramesAbove = 4, kIntroductionPicturesAbove = 14;
constexpr std::uint64_t kStageFramesAbove = 39;
constexpr const char* kFirstStage = "MONDE01.ETA";
constexpr const char* kMainMenuMission = "MENU";

// A child of the run, which deletes it: the callbacks hold a bare `this`, so the walk must last as
// long as the run's waits and timers.
class MenuWalk final : public QObject {
 public:
  MenuWalk(SelfCheckRun& run, LiveWindow& window) : QObject(&run), run_(run), window_(&window) {}

  void start() {
    run_.waits().until(kTries, "main menu", sc::at_screen(FrontEndScreen::MainMenu),
                       [this](const LiveSnapshot& s) { main_menu(s); });
  }

 private:
  bool window_gone() const { return window_.isNull(); }
  // With no window or no movies the count is 0, which keeps the credits wait unmet instead of
  // reading through a null pointer.
  int credits_shown() const {
    const movies::GameMovies* movies = window_.isNull() ? nullptr : window_->game().movies();
    return movies == nullptr ? 0 : movies->credits_shown();
  }
  // A legacy movie plays: the game says so, or its player still shows it.
  bool movie_active(const LiveSnapshot& status) const {
    return sc::movie_active(status) || (!window_.isNull() && window_->movie_player().showing());
  }
  int movie_pictures() const { return window_.isNull() ? 0 : window_->movie_player().pictures_presented(); }
  void capture(const char* tag, std::function<void(bool)> done) {
    windows::self_checks::capture_own_window(window_.data(), sc::capture_path(run_.report_path(), tag),
                                             std::move(done));
  }

  // `downs` Down presses 0.2 s apart, then Return; whether every press went.
  void choose(int downs, std::function<void(bool)> done) {
    // Each call sends one key and asks for the rest with `downs - 1`. For 3 that is Down, Down,
    // Down, Return, with a gap after each Down, so also before Return. The counts start from the
    // menu's first item, so they hold only if that item is highlighted when the choice begins.
    if (downs == 0) {
      run_.press_key(KeyCode::return_key, std::move(done));
      return;
    }
    run_.press_key(KeyCode::down, [this, downs, done = std::move(done)](bool sent) {
      // A Down that was not sent ends the choice without Return, which would otherwise open the
      // wrong item.
      if (!sent) {
        done(false);
        return;
      }
      run_.after(kChoiceGapMs, [this, downs, done] { choose(downs - 1, done); });
    });
  }

  void main_menu(const LiveSnapshot& status) {
    if (window_gone()) return;
    run_.check(names::kMenu[0], status.mission == kMainMenuMission && picture_shown(*window_));
    // The pointer out of the items' way: the game's, and the system's with
    // it, so that the system pointer resting over an item cannot highlight
    // it again when the menu comes back after a movie.
    window_->benchmark_pointer(kPointerAway, kPointerAway);
    QCursor::setPos(window_->view().mapToGlobal(QPoint(0, 0)));
    // The first Down waits for the pointer move to take effect, or a late highlight could shift
    // the item the presses are counted from.
    run_.after(kPointerSettleMs, [this] {
      // The wait for the credits starts even when a press failed; `chosen` is carried along and
      // joins the capture's result in one check.
      choose(kCreditsDowns, [this](bool chosen) {
        run_.waits().until(
            kTries, "credits",
            [this](const LiveSnapshot& s) {
              return sc::at_screen(s, FrontEndScreen::Credits) && credits_shown() > kCreditsFramesAbove;
            },
            [this, chosen](const LiveSnapshot&) { credits(chosen); });
      });
    });
  }

  void credits(bool chosen) {
    capture("credits.png", [this, chosen](bool captured) {
      run_.check(names::kMenu[1], captured && chosen);
      // Escape goes out only from the capture's callback, so the picture is taken before the
      // credits are asked to close.
      run_.press_key(KeyCode::escape, [this](bool sent) {
        run_.check(names::kMenu[2], sent);
        run_.waits().until(kTries, "main menu", sc::at_screen(FrontEndScreen::MainMenu),
                           [this](const LiveSnapshot&) { introduction(); });
      });
    });
  }

  void introduction() {
    choose(kIntroductionDowns, [this](bool chosen) {
      run_.check(names::kMenu[3], chosen);
      // Needs a movie still playing and at least 15 pictures shown, so Escape interrupts a movie
      // that really ran.
      run_.waits().until(
          kLongTries, "introduction",
          [this](const LiveSnapshot& s) { return movie_active(s) && movie_pictures() > kIntroductionPicturesAbove; },
          [this](const LiveSnapshot&) {
            run_.press_key(KeyCode::escape, [this](bool sent) {
              run_.check(names::kMenu[4], sent);
              run_.waits().until(
                  kTries, "main menu",
                  [this](const LiveSnapshot& s) {
                    // The screen alone is not enough: while the player still shows the movie, the
                    // next Return could go to it instead of to the menu.
                    return sc::at_screen(s, FrontEndScreen::MainMenu) && !movie_active(s);
                  },
                  [this](const LiveSnapshot&) { new_game(); });
            });
          });
    });
  }

  void new_game() {
    // Return without any Down takes the first item, so this step too relies on the highlight being
    // back at the top.
    run_.press_key(KeyCode::return_key, [this](bool sent) {
      run_.check(names::kMenu[5], sent);
      run_.waits().until(kTries, "single player", sc::at_screen(FrontEndScreen::CampaignMenu),
                         [this](const LiveSnapshot&) { single_player(); });
    });
  }

  void single_player() {
    run_.press_key(KeyCode::return_key, [this](bool sent) {
      run_.check(names::kMenu[6], sent);
      run_.waits().until(kTries, "briefing", sc::at_screen(FrontEndScreen::Briefing),
                         [this](const LiveSnapshot&) { briefing(); });
    });
  }

  void briefing() {
    if (window_gone()) return;
    run_.check(names::kMenu[7], view_shown(*window_));
    capture("briefing.png", [this](bool) {
      run_.press_key(KeyCode::return_key, [this](bool sent) {
        run_.check(names::kMenu[8], sent);
        // The stage counts as playing from its 40th frame on.
        run_.waits().until(
            kLongTries, "first stage",
            [](const LiveSnapshot& s) { return sc::stage_plays(s, kFirstStage, kStageFramesAbove); },
            [this](const LiveSnapshot&) { run_.finish(); });
      });
    });
  }

  SelfCheckRun& run_;
  // Becomes null when the window is destroyed, which may happen between any two callbacks.
  QPointer<LiveWindow> window_;
};

}  // namespace

void start_menu_check(PreviewShell& shell, const std::string& report) {
  LiveWindow* window = shell.shell().live();
  if (window == nullptr) return;
  // The walk made here is not kept: the run is its parent and frees it.
  SelfCheckRun* run = new_run(shell, Mode::menu, report, windows::self_checks::FinalCapture::game_window);
  (new MenuWalk(*run, *window))->start();
}

}  // namespace ostvar::windows::campaign_checks
