// ostvar-live-saves: plays a stage of an imported data folder through the
// application's live game (its loop stepped frame by frame as fast as it
// goes, its save queue, its saved games and autosaves) without a window,
// taking a periodic autosave every few frames and a quick save every M ms of
// the game's clock, and prints a line for each save written. It is the process scripts/check-save-kills --app kills at
// random moments; with --saves it ends on its own once that many saves of each kind are written.
//
// usage: ostvar-live-saves DATA MANIFEST SAVES [--stage MONDExx.ETA] [--autosave-frames N]
//                          [--quick-every-ms M] [--saves K]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/game/stepped_game.hpp"
#include "Ostvar/session/stepped_threads.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "bridge/events_mapping.hpp"

namespace {

// The main thread: it keeps the first stop reason the game delivers, and the
// last sheet shown (a stage-start autosave that failed shows one, and the
// stage waits for the player).
class Watch final : public ostvar::session::SteppedMain {
 public:
  void delivered(const ostvar::session::Delivery& delivery) override {
    if (delivery.status.stop_reason && !stopped) stopped = delivery.status.stop_reason;
  }
  void show_sheet(const std::string& message, const std::string& detail, std::function<void()> closed) override {
    sheet = message + ": " + detail;
    if (closed) closed();
  }
  std::optional<std::string> stopped;
  std::optional<std::string> sheet;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "ostvar-live-saves: %s\nusage: ostvar-live-saves DATA MANIFEST SAVES [--stage MONDExx.ETA] "
               "[--autosave-frames N] [--quick-every-ms M] [--saves K]\n",
               why);
  return 2;
}

std::optional<std::uint64_t> number(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto value = std::stoull(text);
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage("DATA, MANIFEST and SAVES are needed");
  std::string stage = "MONDE02.ETA";
  std::uint64_t autosave_frames = 6;
  std::uint64_t quick_every_ms = 150;
  std::uint64_t saves_wanted = 0;  // 0: until killed
  for (int i = 4; i < argc; ++i) {
    const std::string word = argv[i];
    if (i + 1 >= argc) return usage(("a value is missing after " + word).c_str());
    const std::string value = argv[++i];
    if (word == "--stage") {
      stage = value;
      continue;
    }
    const auto n = number(value);
    if (!n) {
      std::string why = word;
      why.append(" needs a whole number from 1, not '").append(value).append("'");
      return usage(why.c_str());
    }
    if (word == "--autosave-frames") {
      autosave_frames = *n;
    } else if (word == "--quick-every-ms") {
      quick_every_ms = *n;
    } else if (word == "--saves") {
      saves_wanted = *n;
    } else {
      return usage(("unknown option " + word).c_str());
    }
  }

  // This program's thread stands for the main thread and the live queue;
  // nothing is presented.
  Watch watch;
  ostvar::game::LiveGame::Setup setup;
  setup.data_folder = argv[1];
  setup.manifest_path = argv[2];
  setup.save_folder = argv[3];
  setup.events_mapping = ov_bridge::kEventsMapping;
  setup.source_commit = "live-saves";
  setup.selection.mission = stage;
  setup.with_parts = true;
  // A self-check run: the autosave comes every `autosave_frames` frames.
  setup.command_line.diagnostic = true;
  setup.command_line.autosave_test_frames = autosave_frames;
  auto stepped = std::make_unique<ostvar::game::SteppedGame>(std::move(setup), &watch);
  ostvar::game::LiveGame& game = stepped->game();
  game.set_frame_rate(ostvar::settings::frame_rate(ostvar::settings::GameSpeed::quadruple));

  std::uint64_t autosaves_seen = 0;
  std::uint64_t quick_saves = 0;
  std::uint64_t quick_refusals = 0;
  bool quick_pending = false;
  bool playing = false;
  game.perform(ostvar::session::Command::reset, [&](const ostvar::session::LiveSnapshot&) {
    game.perform(ostvar::session::Command::play, [&](const ostvar::session::LiveSnapshot&) {
      playing = true;
      std::printf("playing %s\n", game.saves() != nullptr ? "with saves" : "without saves");
      std::fflush(stdout);
    });
  });
  stepped->settle();

  const double quick_every = static_cast<double>(quick_every_ms) / 1000.0;
  double next_quick = stepped->clock().now + quick_every;
  int status = 0;
  for (;;) {
    bool advanced = playing && stepped->frame().has_value();
    if (!advanced && playing && !watch.stopped && watch.sheet) {
      // The stage waits for the player after a failed stage-start autosave:
      // told, and started again as the player would.
      std::printf("the stage waits: %s\n", watch.sheet->c_str());
      std::fflush(stdout);
      watch.sheet.reset();
      game.perform(ostvar::session::Command::play, [](const ostvar::session::LiveSnapshot&) {});
      stepped->settle();
      advanced = stepped->frame().has_value();
    }
    if (watch.stopped || !advanced) {
      std::fprintf(stderr, "ostvar-live-saves: the game stopped: %s\n",
                   watch.stopped ? watch.stopped->c_str() : "it does not go on");
      status = 1;
      break;
    }
    if (auto* saves = game.saves(); saves != nullptr && saves->autosaves().count() > autosaves_seen) {
      autosaves_seen = saves->autosaves().count();
      std::printf("autosave %llu\n", static_cast<unsigned long long>(autosaves_seen));
      std::fflush(stdout);
    }
    if (!quick_pending && stepped->clock().now >= next_quick && game.saves() != nullptr) {
      quick_pending = true;
      game.saves()->quick_save([&](const std::optional<ostvar::saves::SaveFailure>& failure) {
        quick_pending = false;
        next_quick = stepped->clock().now + quick_every;
        if (failure) {
          ++quick_refusals;
          std::printf("quick save refused: %s\n", failure->description.c_str());
        } else {
          ++quick_saves;
          std::printf("quick save %llu\n", static_cast<unsigned long long>(quick_saves));
        }
        std::fflush(stdout);
      });
    }
    if (saves_wanted != 0 && autosaves_seen >= saves_wanted && quick_saves >= saves_wanted) break;
  }
  // The saves asked for are written before the program ends.
  game.close();
  stepped->settle();
  if (game.saves() != nullptr) game.saves()->flush_saves();
  stepped->settle();
  stepped.reset();
  std::printf("done: %llu autosaves, %llu quick saves, %llu quick saves refused\n",
              static_cast<unsigned long long>(autosaves_seen), static_cast<unsigned long long>(quick_saves),
              static_cast<unsigned long long>(quick_refusals));
  return status;
}
