/*
 * Takes a saved defeat through its movie and the main menu to the single-player screen, recording
 * named checks on the way. Each stage hands on to the next from a command's reply or a delayed
 * step, so nothing blocks the main thread and the order of the checks is the order of the game's
 * screens. The status kept on reaching the main menu is the one that later statuses are compared
 * with, to see that the game's frames were retained. A stage that does not come in its tries, or
 * meets an engine stop while polling, finishes the run with a message.
 */
#include "Ostvar/windows/preview/campaign_checks/defeat_check.hpp"

#include <cstdint>
#include <filesystem>
#include <utility>

#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = self_checks::check_names;
using self_checks::Mode;

constexpr std::uint32_t kMainMenu = 2, kSinglePlayer = 3;
constexpr int kMovieTries = 1000, kSingleTries = 100, kPresentedTries = 40;
// Tries and gap together bound each wait: 1000 x 100 ms gives the movie about 100 s, 100 x 100 ms
// gives single player about 10 s, and 40 looks 50 ms apart (39 gaps) give the presentations about
// 1.95 s. The time the status replies take comes on top of the first two.
constexpr int kPollMs = 100, kPresentedPollMs = 50, kMainSettleMs = 500;
constexpr std::size_t kPresentationsNeeded = 2;
// The largest file whose digest is taken (saved games and movies are far smaller).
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
  // The last argument turns parse exceptions off: malformed JSON comes back as a discarded value,
  // which the next line turns into "no digest" instead of a throw.
  const Json manifest = Json::parse(read.bytes.begin(), read.bytes.end(), nullptr, false);
  if (manifest.is_discarded()) return std::nullopt;
  return self_checks::listed_digest(manifest, file);
}

bool suspended(const Json& status) { return self_checks::bool_at(status, "native_running") == false; }

class DefeatRun final : public CheckRun {
 public:
  explicit DefeatRun(CheckPlace place) : CheckRun(Mode::defeat, std::move(place)) {}

  void start() {
    const saves::GameSaves* saves = window().game().saves();
    // Taken before the load, and only carried to the report, not judged by a check. It stays ""
    // when the game has no saves object or the file cannot be read.
    fixture_digest_ = saves == nullptr ? std::string() : file_digest(saves->path_of(saves::position_stem(1)));
    const std::string movie =
        file_digest((std::filesystem::path(place_.data_folder) / self_checks::kDefeatMovieFile).string());
    const auto expected = manifest_digest(place_.import_manifest, self_checks::kDefeatMovieFile);
    // A file missing from the manifest gives an empty optional, which never equals a string, so
    // the check fails. The emptiness test keeps an unreadable movie from matching an entry listed
    // as "".
    record(names::kDefeat[0], !movie.empty() && expected == movie);
    // Without a loader the run ends the same way as after a failed load.
    if (!place_.load_slot) {
      loaded(false);
      return;
    }
    place_.load_slot(saves::position_stem(1), [this](bool ok) { loaded(ok); });
  }

 private:
  bool view_shown() { return !window().view().isHidden(); }
  bool stop_panel_hidden() { return window().stop_panel() == nullptr || window().stop_panel()->isHidden(); }
  // A step still waiting when the run finishes is dropped here. Replies to commands do not pass
  // through this, so the polling ones test `finished()` themselves.
  void after(int ms, std::function<void()> work) {
    scheduler_.after(ms, [this, work = std::move(work)] {
      if (!run_.finished()) work();
    });
  }

  void loaded(bool ok) {
    record(names::kDefeat[1], ok);
    if (!ok) {
      run_.finish("Defeat fixture could not load");
      return;
    }
    poll(kMovieTries);
  }

  // The defeat movie until the main menu; Escape once it has shown enough pictures.
  void poll(int tries) {
    if (run_.finished()) return;
    commands_.perform("live-status", [this, tries](const Json& status) {
      if (run_.finished()) return;
      // The menu is tested before the tries, so reaching it on the last look still counts. With 0
      // tries left, or an engine stop in the status, the polling ends in the error below.
      if (self_checks::shell_mode(status) == kMainMenu) {
        main_menu(status);
      } else if (tries >= 1 && self_checks::stop_is_null(status)) {
        const int pictures = window().movie_player().pictures_presented();
        // Negative means Escape is still to be sent. Keeping the count before the press makes it a
        // single press, though later looks find more pictures.
        if (before_escape_ < 0 && pictures >= self_checks::kPicturesBeforeEscape) {
          before_escape_ = pictures;
          press(window(), Key::escape);
        }
        after(kPollMs, [this, tries] { poll(tries - 1); });
      } else {
        run_.finish("Original defeat did not return to main menu");
      }
    });
  }

  void main_menu(const Json& status) {
    main_ = status;
    record(names::kDefeat[2], true);
    record(names::kDefeat[3], self_checks::defeat_movie_asked(status));
    record(names::kDefeat[4], before_escape_ > self_checks::kPicturesBeforeEscape - 1);
    record(names::kDefeat[5], self_checks::movie_ended_by_escape(status));
    record(names::kDefeat[6], view_shown() && stop_panel_hidden());
    record(names::kDefeat[7], suspended(status));
    record(names::kDefeat[8], capture({}));
    // `frames_retained` compares two statuses, so a second one is read 500 ms after the first.
    // Enter waits for the capture's reply: pressed earlier, it could change the screen while the
    // main menu is being captured.
    after(kMainSettleMs, [this] {
      commands_.perform("live-status", [this](const Json& later) {
        if (run_.finished()) return;
        record(names::kDefeat[9], self_checks::frames_retained(main_, later));
        window().capture(self_checks::capture_path(place_.report, "metal.png"), [this](const Json& result) {
          if (run_.finished()) return;
          record(names::kDefeat[10], self_checks::readback_succeeded(result));
          record(names::kDefeat[11], press(window(), Key::enter));
          single(kSingleTries);
        });
      });
    });
  }

  void single(int tries) {
    if (run_.finished()) return;
    commands_.perform("live-status", [this, tries](const Json& status) {
      if (run_.finished()) return;
      if (self_checks::shell_mode(status) == kSinglePlayer) {
        record(names::kDefeat[12], view_shown() && stop_panel_hidden());
        record(names::kDefeat[13], self_checks::frames_retained(main_, status) && suspended(status));
        // The start from which `presented` asks for presentation times; taken earlier, it could
        // let in pictures of the main menu.
        seen_ = presentation::uptime_seconds();
        presented(kPresentedTries);
      } else if (tries >= 1 && self_checks::stop_is_null(status)) {
        after(kPollMs, [this, tries] { single(tries - 1); });
      } else {
        run_.finish("Original SinglePlayer entry did not complete");
      }
    });
  }

  void presented(int tries) {
    // Tested before the tries, so the last look counts too: from 40 the looks run down to `tries`
    // 1, and that one fails the run with the diagnostics instead of waiting again.
    if (window().presented_times(seen_).size() >= kPresentationsNeeded) {
      record(names::kDefeat[14], true);
      record(names::kDefeat[15], capture("single.png"));
      window().capture(self_checks::capture_path(place_.report, "single-metal.png"), [this](const Json& result) {
        record(names::kDefeat[16], self_checks::readback_succeeded(result));
        run_.finish();
      });
    } else if (tries < 2) {
      run_.finish("Original SinglePlayer drawables were not presented · " +
                  window().presentation_diagnostics(seen_));
    } else {
      after(kPresentedPollMs, [this, tries] { presented(tries - 1); });
    }
  }

  // The report's state is a status read at the end (the game is left as it is).
  void end(const std::optional<std::string>& error, const std::optional<Json>&) override {
    // `error` is captured by value because the reply may come after the caller's reference is
    // gone.
    commands_.perform("live-status", [this, error](const Json& status) {
      write_common(error, status,
                   {{"moviePicturesBeforeEscape", before_escape_},
                    {"sourceSaveSHA256", fixture_digest_},
                    {"fixture", kFixture},
                    {"humanWinClaim", false}},
                   false);
    });
  }

  std::string fixture_digest_;
  // -1 until Escape is due, then the pictures shown at that moment. The report carries it as it
  // stands, so -1 there means the movie never reached the count.
  int before_escape_ = -1;
  Json main_;
  double seen_ = 0;
};

}  // namespace

// Without a window no run is made. Otherwise it is created with `new`, since its callbacks hold
// `this` and run after this function has returned.
void start_defeat_check(CheckPlace place) {
  if (place.window == nullptr) return;
  (new DefeatRun(std::move(place)))->start();
}

}  // namespace ostvar::windows::campaign_checks
