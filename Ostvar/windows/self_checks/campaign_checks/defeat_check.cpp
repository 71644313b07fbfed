/*
 * Loads a saved defeat, follows its movie to the main menu and goes on to the campaign menu,
 * recording numbered checks. Control runs through start(), poll(), main_menu(), single() and
 * presented(); poll(), single() and presented() call themselves again after a pause with one try
 * fewer. Escape cuts the movie short once enough pictures have been shown, and Return leaves the
 * main menu. Failures found by these steps and the normal finish pass through end(), which reads a
 * last status for the report before finishing the run.
 */
#include "Ostvar/windows/self_checks/campaign_checks/defeat_check.hpp"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/walk.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "common/file_io.hpp"
#include "common/front_end_screens.hpp"
#include "common/sha256.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = ostvar::self_checks::check_names;
namespace sc = ostvar::self_checks;

// With the pauses below, the movie gets at least 1000 x 100 ms = 100 s and the campaign menu 100 x
// 100 ms = 10 s, plus the time the status replies take.
constexpr int kMovieTries = 1000, kSingleTries = 100, kPresentedTries = 40;
constexpr int kPollMs = 100, kPresentedPollMs = 50, kMainSettleMs = 500;
constexpr std::size_t kPresentationsNeeded = 2;
// The largest file whose digest is taken (saved games, movies and manifests are far smaller).
constexpr std::uint64_t kDigestLimit = 256ull << 20;
constexpr const char* kFixture = "caller-provided saved defeat; provenance in harness";

// The SHA-256 of a regular file as lower-case hexadecimal; "" when it cannot be read.
std::string file_digest(const std::string& path) {
  const auto read = ov_common::file_io::read_regular(path, kDigestLimit);
  return read.ok() ? ov_common::sha256::hex_of(read.bytes) : std::string();
}

// The digest the import manifest lists for `file`; none when the manifest
// cannot be read or does not list it.
std::optional<std::string> manifest_digest(const std::string& manifest_path, std::string_view file) {
  const auto read = ov_common::file_io::read_regular(manifest_path, kDigestLimit);
  if (!read.ok()) return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value, which is tested next.
  const Json manifest = Json::parse(read.bytes.begin(), read.bytes.end(), nullptr, false);
  if (manifest.is_discarded()) return std::nullopt;
  return sc::listed_digest(manifest, file);
}

// A child of the run, so the raw pointer kept in the run's complete_record stays valid as long as
// the run does.
class DefeatWalk final : public QObject {
 public:
  DefeatWalk(PreviewShell& shell, SelfCheckRun& run, LiveWindow& window)
      : QObject(&run), shell_(shell), run_(run), window_(&window) {}

  void start() {
    const ApplicationShell& app = shell_.shell();
    const saves::GameSaves* saves = window_->game().saves();
    // Taken before the slot is loaded, so the report identifies the file the walk started from;
    // empty when there are no saves or the file cannot be read.
    fixture_digest_ = saves == nullptr ? std::string() : file_digest(saves->path_of(saves::position_stem(1)));
    const std::filesystem::path data = ostvar::import::installed_folder(app.place().import.folder);
    const std::string movie = file_digest((data / sc::kDefeatMovieFile).string());
    // An unreadable movie gives "" and fails at once. A missing manifest entry fails as well,
    // because an empty optional never equals a string.
    run_.check(names::kDefeat[0],
               !movie.empty() && manifest_digest(app.place().import.manifest(), sc::kDefeatMovieFile) == movie);
    load_slot(shell_, saves::position_stem(1), [this](bool loaded) {
      run_.check(names::kDefeat[1], loaded);
      if (!loaded) {
        end("Defeat fixture could not load");
        return;
      }
      poll(kMovieTries);
    });
  }

  // The report's state: the record of a status read at the end; the game is left as it is.
  const Json& last_status() const { return last_; }
  // Stays -1 when Escape was never sent.
  int pictures_before_escape() const { return before_escape_; }
  const std::string& fixture_digest() const { return fixture_digest_; }

 private:
  void end(const std::optional<std::string>& error = std::nullopt) {
    // A finished run is left alone, so a late callback cannot end it twice.
    if (run_.finished()) return;
    run_.live().perform(session::Command::status, [this, error](const Reply& status) {
      // Stored before finish(), because the record takes its state from last_status().
      last_ = sc::status_record(status);
      run_.finish(error);
    });
  }
  void capture(const char* tag, std::function<void(bool)> done) {
    windows::self_checks::capture_own_window(window_.data(), sc::capture_path(run_.report_path(), tag),
                                             std::move(done));
  }

  // The defeat movie until the main menu; Escape once it has shown enough pictures.
  void poll(int tries) {
    // Each status has one of three outcomes: the main menu continues the walk, a null stop with
    // tries left polls again, and anything else ends the run with an error.
    run_.live().perform(session::Command::status, [this, tries](const Reply& status) {
      if (run_.finished() || window_.isNull()) return;
      if (status && sc::at_screen(*status, ov_common::FrontEndScreen::MainMenu)) {
        main_menu(*status);
      } else if (tries >= 1 && sc::stop_is_null(status)) {
        const int pictures = window_->movie_player().pictures_presented();
        // The negative start value makes this happen once: after the first count is stored, later
        // polls skip it and Escape is not sent again.
        if (before_escape_ < 0 && pictures >= sc::kPicturesBeforeEscape) {
          before_escape_ = pictures;
          run_.press_key(KeyCode::escape, {});
        }
        run_.after(kPollMs, [this, tries] { poll(tries - 1); });
      } else {
        end("Original defeat did not return to main menu");
      }
    });
  }

  void main_menu(const LiveSnapshot& status) {
    // Kept as the baseline for both later tests that the frames were retained.
    main_ = status;
    // True by arrival: poll() calls this only after finding the main menu.
    run_.check(names::kDefeat[2], true);
    run_.check(names::kDefeat[3], sc::defeat_movie_asked(status));
    // A movie that ends before enough pictures were counted leaves -1 here and fails the check.
    run_.check(names::kDefeat[4], before_escape_ >= sc::kPicturesBeforeEscape);
    run_.check(names::kDefeat[5], sc::movie_ended_by_escape(status));
    run_.check(names::kDefeat[6], picture_shown(*window_));
    run_.check(names::kDefeat[7], !status.running);
    capture("", [this](bool captured) {
      run_.check(names::kDefeat[8], captured);
      // The pause gives the game time in which frames could advance; the status read afterwards is
      // compared with main_ to show whether they did.
      run_.after(kMainSettleMs, [this] {
        run_.live().perform(session::Command::status, [this](const Reply& later) {
          if (run_.finished() || window_.isNull()) return;
          run_.check(names::kDefeat[9], sc::frames_retained(main_, later));
          window_->capture(sc::capture_path(run_.report_path(), "metal.png"), [this](const Json& result) {
            run_.check(names::kDefeat[10], sc::readback_succeeded(result));
            run_.press_key(KeyCode::return_key, [this](bool sent) {
              run_.check(names::kDefeat[11], sent);
              // The wait starts even if the key was not sent; the check has recorded that, and the
              // tries then run out.
              single(kSingleTries);
            });
          });
        });
      });
    });
  }

  void single(int tries) {
    run_.live().perform(session::Command::status, [this, tries](const Reply& status) {
      if (run_.finished() || window_.isNull()) return;
      if (status && sc::at_screen(*status, ov_common::FrontEndScreen::CampaignMenu)) {
        run_.check(names::kDefeat[12], picture_shown(*window_));
        run_.check(names::kDefeat[13], sc::frames_retained(main_, status) && sc::suspended(status));
        // Marks when the campaign menu was found; presented() asks for presentation times against
        // this moment.
        seen_ = presentation::uptime_seconds();
        presented(kPresentedTries);
      } else if (tries >= 1 && sc::stop_is_null(status)) {
        run_.after(kPollMs, [this, tries] { single(tries - 1); });
      } else {
        end("Original SinglePlayer entry did not complete");
      }
    });
  }

  void presented(int tries) {
    if (run_.finished() || window_.isNull()) return;
    // Asks the window directly instead of sending a status command, because what counts here is
    // pictures presented, not the game's state.
    if (window_->presented_times(seen_).size() >= kPresentationsNeeded) {
      run_.check(names::kDefeat[14], true);
      capture("single.png", [this](bool captured) {
        run_.check(names::kDefeat[15], captured);
        // The window may have gone while the capture ran, and the next line would then dereference
        // null.
        if (window_.isNull()) return;
        window_->capture(sc::capture_path(run_.report_path(), "single-metal.png"), [this](const Json& result) {
          run_.check(names::kDefeat[16], sc::readback_succeeded(result));
          end();
        });
      });
    } else if (tries < 2) {
      // Stops below 2, so 40 tries allow 39 pauses of 50 ms, about 1.95 s, before the diagnostics
      // are reported.
      end("Original SinglePlayer drawables were not presented · " + window_->presentation_diagnostics(seen_));
    } else {
      run_.after(kPresentedPollMs, [this, tries] { presented(tries - 1); });
    }
  }

  PreviewShell& shell_;
  SelfCheckRun& run_;
  QPointer<LiveWindow> window_;
  std::string fixture_digest_;
  int before_escape_ = -1;
  LiveSnapshot main_;
  Json last_;
  double seen_ = 0;
};

}  // namespace

void start_defeat_check(PreviewShell& shell, const std::string& report) {
  LiveWindow* window = shell.shell().live();
  if (window == nullptr) return;
  SelfCheckRun* run = new_run(shell, Mode::defeat, report, windows::self_checks::FinalCapture::none);
  auto* walk = new DefeatWalk(shell, *run, *window);
  // The values are read through the walk when the record is completed, not now, since the count
  // and last status are known only at the end.
  run->complete_record = [walk](sc::RunRecord& record) {
    record.state = walk->last_status();
    record.extra["moviePicturesBeforeEscape"] = walk->pictures_before_escape();
    record.extra["sourceSaveSHA256"] = walk->fixture_digest();
    record.extra["fixture"] = kFixture;
    record.extra["humanWinClaim"] = false;
  };
  // Started after complete_record is set, so a run that ends early still reports the walk's
  // values.
  walk->start();
}

}  // namespace ostvar::windows::campaign_checks
