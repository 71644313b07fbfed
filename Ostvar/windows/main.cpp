// ostvar: the game. With no mode option it is the application as the
// player starts it:
//
//   ostvar [--data-dir FOLDER] [--save-directory FOLDER] [--import-from SOURCE]
//
// the game at the legacy main menu on the imported data ("Dados" in the data
// folder), or the first-use import window when the data folder holds no
// complete import (with --import-from, importing SOURCE at once); the
// application's menus over the game window. The player's settings are kept
// in "Ostvar-ptbr/Ostvar.conf" of the user's configuration folder.
//
// The modes below serve the tests and the scripts.
//
//   ostvar --show PICTURE.png [--smooth] [--free-scaling] [--capture OUT.png] [--screenshot WINDOW.png]
//
// PICTURE.png is an 800 x 600 picture of palette indices, as `ovtool render`
// writes them. With --capture the view's picture is read back, checked
// against the picture and written to OUT.png; with --screenshot the whole
// window is written to WINDOW.png; either closes the window afterwards.
//
//   ostvar --movie FILE.AVI
//
// plays an AVI movie of the game (Cinepak pictures, PCM or MS-ADPCM sound)
// over the game view, prints how it ended and closes; Escape skips it.
//
//   ostvar --import-only SOURCE [--data-dir FOLDER]
//
// imports the player's CD (a raw image, its cue sheet, an ISO image or a
// copied folder) into the data folder without opening a window, verified
// against the import manifest in the application's resources, and prints
// one JSON line. The resources are the folder $OSTVAR_RESOURCES names, else
// share/ostvar beside the program's folder; the manifest is player/ in them.
//
//   ostvar --first-use [--data-dir FOLDER] [--screenshot WINDOW.png]
//
// opens the first-use window, which imports the CD the player chooses into
// the data folder as --import-only does, and closes once it is imported.
//
//   ostvar --key-bindings [--data-dir FOLDER] [--screenshot WINDOW.png]
//
// opens the shortcuts editor on atalhos.json in the data folder's saved
// games ("Partidas"); key names follow the layout $XKB_DEFAULT_LAYOUT names,
// else "us".
//
//   ostvar --play [--data-dir FOLDER] [--stage MONDExx.ETA | --menu] [--difficulty 0|1|2]
//                 [--save-directory FOLDER] [--screenshot-after-frames N WINDOW.png]
//
// opens the live game window on the imported data ("Dados" in the data
// folder) and plays the stage (MONDE01.ETA at difficulty 1 unless told), or
// the legacy main menu with its campaign, briefings, pause menu and saved
// games ("Partidas" in the data folder unless --save-directory names one). With --screenshot-after-frames the window's
// picture is written once N frames have run (at once while a legacy screen is open), or once the game stopped with its
// stop panel (the program then ends with 1), and the window closes. Closing the window by its close box pauses the game
// and ends the program. This is the bare game, without the application's menus.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Ostvar/display/movie_player.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/import/first_use.hpp"
#include "Ostvar/live/save_folder.hpp"
#include "Ostvar/platform/movie_view.hpp"
#include "Ostvar/settings/key_bindings_file.hpp"
#include "Ostvar/settings/key_names.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/desktop_settings.hpp"
#include "Ostvar/windows/edition.hpp"
#include "Ostvar/windows/game_window.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/key_bindings_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/window_picture.hpp"
#include "bridge/events_mapping.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ostvar [--data-dir FOLDER] [--save-directory FOLDER] [--import-from SOURCE]\n"
    "       ostvar --show PICTURE.png [--smooth] [--free-scaling] [--capture OUT.png] [--screenshot WINDOW.png]\n"
    "       ostvar --movie FILE.AVI\n"
    "       ostvar --import-only SOURCE [--data-dir FOLDER]\n"
    "       ostvar --first-use [--data-dir FOLDER] [--screenshot WINDOW.png]\n"
    "       ostvar --key-bindings [--data-dir FOLDER] [--screenshot WINDOW.png]\n"
    "       ostvar --play [--data-dir FOLDER] [--stage MONDExx.ETA | --menu] [--difficulty 0|1|2]\n"
    "                     [--save-directory FOLDER] [--screenshot-after-frames N WINDOW.png]\n";

// The application's resources: $OSTVAR_RESOURCES, else share/ostvar beside
// the folder that holds the program.
std::string resources_folder(const char* program) {
  if (const char* set = std::getenv("OSTVAR_RESOURCES"); set != nullptr && *set != '\0') return set;
  std::error_code error;
  const auto self = std::filesystem::canonical("/proc/self/exe", error);
  const auto base = error ? std::filesystem::absolute(program).parent_path() : self.parent_path();
  return (base.parent_path() / "share" / "ostvar").string();
}

// Plays the movie over the window's view, then quits with 0 when it finished.
int play_movie(const QString& path) {
  ostvar::windows::GameWindow window;
  ostvar::platform::QtMovieHost host;
  auto* screen = new ostvar::platform::MovieScreenWidget(&window.view());
  ostvar::platform::QtAudioSink audio;
  ostvar::display::MoviePlayer player(host, *screen, audio);
  window.show();
  int status = 1;
  QTimer::singleShot(0, &window, [&] {
    player.play(path.toStdString(), [&](ostvar::display::MoviePlayer::Completion kind, const std::string& text) {
      std::printf("%s\n", text.c_str());
      status = kind == ostvar::display::MoviePlayer::Completion::finished ? 0 : 1;
      QApplication::quit();
    });
  });
  struct EscapeSkips : QObject {
    ostvar::display::MoviePlayer& player;
    explicit EscapeSkips(ostvar::display::MoviePlayer& p) : player(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) player.skip();
      return false;
    }
  } escape(player);
  qApp->installEventFilter(&escape);
  QApplication::exec();
  qApp->removeEventFilter(&escape);
  player.cancel();
  return status;
}

// Stores the window's picture as a PNG file; says on stderr what went wrong
// and answers false when it could not.
bool write_window_png(QWidget& window, const QString& path) {
  const auto failure = ostvar::windows::write_window_png(window, QFile::encodeName(path).toStdString());
  if (failure) std::fprintf(stderr, "ostvar: %s\n", failure->c_str());
  return !failure;
}

// Writes the window's picture once it is on screen, then closes it.
void screenshot_then_quit(QWidget& window, const QString& path, int& status) {
  if (path.isEmpty()) return;
  QTimer::singleShot(0, &window, [&window, path, &status] {
    if (!write_window_png(window, path)) status = 1;
    QApplication::quit();
  });
}

int first_use(const std::vector<std::string>& words, const std::string& resources, const QString& screenshot) {
  const auto folder = ov_import::data_folder(words);
  if (!folder) {
    std::fprintf(stderr, "ostvar: no data folder (set HOME or use --data-dir)\n");
    return 1;
  }
  ov_import::remove_interrupted_imports(*folder);
  ostvar::windows::ImportWindow window({resources, *folder});
  int status = 1;
  window.finished = [&status](const ov_import::Report& report) {
    std::printf("%s (%lld files)\n", ov_import::imported_status(report).c_str(),
                static_cast<long long>(report.written));
    status = 0;
    QApplication::quit();
  };
  window.present();
  int shot = 0;
  screenshot_then_quit(window, screenshot, shot);
  QApplication::exec();
  return screenshot.isEmpty() ? status : shot;
}

int key_bindings(const std::vector<std::string>& words, const QString& screenshot) {
  namespace hotkeys = ostvar::hotkeys;
  const auto folder = ov_import::data_folder(words);
  if (!folder) {
    std::fprintf(stderr, "ostvar: no data folder (set HOME or use --data-dir)\n");
    return 1;
  }
  const std::string file =
      hotkeys::bindings_file_path((std::filesystem::path(*folder) / ov_import::kSavesName).string());
  hotkeys::KeyBindings bindings;
  if (std::filesystem::exists(file)) {
    if (auto loaded = hotkeys::load_bindings(bindings, file); !loaded) {
      std::fprintf(stderr, "ostvar: %s\n", loaded.error().full_text().c_str());
    }
  }
  const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
  auto names = hotkeys::KeyNames::from_layout(layout != nullptr && *layout != '\0' ? layout : "us");
  if (!names) std::fprintf(stderr, "ostvar: key names: %s\n", names.error().c_str());
  const hotkeys::KeyNames key_names = names ? *names : hotkeys::KeyNames();
  // No game runs here: the shortcuts go to a router of their own.
  hotkeys::HotkeyRouter router(
      bindings, [] { return 0.0; }, [](const hotkeys::KeyEvent&) {});
  ostvar::windows::KeyBindingsWindow window(
      bindings, file, [&key_names](hotkeys::u16 code) { return key_names.label(code); },
      [&router](const hotkeys::KeyBindings& table) { return router.prepare_installation(table); });
  window.present();
  int status = 0;
  screenshot_then_quit(window, screenshot, status);
  QApplication::exec();
  return status;
}

struct PlayOptions {
  ostvar::live::CampaignSelection selection;
  std::uint64_t shot_after_frames = 0;
  QString shot;
};

// Plays in the live window until the player closes it (or the screenshot is taken).
int play(const std::vector<std::string>& words, const std::string& resources, const PlayOptions& options) {
  const auto folder = ov_import::data_folder(words);
  if (!folder) {
    std::fprintf(stderr, "ostvar: no data folder (set HOME or use --data-dir)\n");
    return 1;
  }
  ostvar::windows::LiveWindowOptions window_options;
  auto& setup = window_options.setup;
  setup.data_folder = ov_import::installed_folder(*folder);
  // The saved games go to the data folder's unless the command line names
  // a folder or asks for a self-check run (the live game's folder rule).
  setup.arguments = words;
  if (!ostvar::live::option_value(words, "--save-directory") && !ostvar::live::diagnostic_run(words)) {
    setup.save_folder = (std::filesystem::path(*folder) / ov_import::kSavesName).string();
  }
  setup.manifest_path = (std::filesystem::path(resources) / ov_import::kManifestName).string();
  setup.events_mapping = ov_bridge::kEventsMapping;
  setup.source_commit = OSTVAR_SOURCE_COMMIT;
  setup.player_edition = true;
  setup.selection = options.selection;
  ostvar::windows::LiveWindow window(std::move(window_options));

  int status = 0;
  bool shot_taken = false;
  bool pausing = false;
  const auto take_shot = [&](bool stopped) {
    if (shot_taken) return;
    shot_taken = true;
    // One more turn of the event loop draws what the last delivery changed.
    QTimer::singleShot(0, &window, [&, stopped] {
      if (!write_window_png(window, options.shot)) status = 1;
      if (stopped) status = 1;
      QApplication::quit();
    });
  };
  const auto stop_of = [](const ostvar::live::Snapshot& snapshot) -> std::optional<std::string> {
    const auto at = snapshot.find("live_stop");
    if (at == snapshot.end() || at->is_null()) return std::nullopt;
    const auto detail = at->find("detail");
    return at->is_object() && detail != at->end() && detail->is_string() ? detail->get<std::string>() : at->dump();
  };
  // Frames run since play started.
  const auto frames_of = [](const ostvar::live::Snapshot& snapshot) -> std::uint64_t {
    const auto metrics = snapshot.find("native_metrics");
    if (metrics == snapshot.end() || !metrics->is_object()) return 0;
    const auto frames = metrics->find("frames");
    return frames != metrics->end() && frames->is_number_unsigned() ? frames->get<std::uint64_t>() : 0;
  };
  const auto check = [&](const ostvar::live::Snapshot& snapshot) {
    if (const auto stop = stop_of(snapshot)) {
      std::fprintf(stderr, "ostvar: the game stopped: %s\n", stop->c_str());
      if (!options.shot.isEmpty()) take_shot(true);
      return false;
    }
    // A legacy screen (the main menu ...) runs no game frames: it is shot as it is.
    const bool screen_open = snapshot.value("original_shell_mode", 0u) != 0u;
    if (!options.shot.isEmpty() && (screen_open || frames_of(snapshot) >= options.shot_after_frames) && !pausing) {
      pausing = true;
      window.perform("live-pause", [&](const ostvar::live::Snapshot&) { take_shot(false); });
    }
    return true;
  };
  window.update = [&](const ostvar::live::Snapshot& snapshot) { check(snapshot); };
  window.closed_by_player = [] { QApplication::quit(); };
  // A new game: a fresh session, its first frame, then play.
  window.perform("live-reset", [&](const ostvar::live::Snapshot& reset) {
    if (!check(reset)) return;
    window.perform("live-step", [&](const ostvar::live::Snapshot& stepped) {
      if (!check(stepped)) return;
      window.perform("live-play", [&](const ostvar::live::Snapshot& playing) { check(playing); });
    });
  });
  QApplication::exec();
  return status;
}

// The application as the player starts it.
int run_shell(const std::vector<std::string>& words, const std::string& resources) {
  if (!ostvar::windows::kPlayerEdition) {
    std::fputs("ostvar: the preview edition's start-up is not built\n", stderr);
    return 2;
  }
  const auto folder = ov_import::data_folder(words);
  if (!folder) {
    std::fprintf(stderr, "ostvar: no data folder (set HOME or use --data-dir)\n");
    return 1;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  ostvar::windows::DesktopSettingsStore settings;
  ostvar::windows::ShellPlace place{words, {resources, *folder}, OSTVAR_VERSION, OSTVAR_SOURCE_COMMIT};
  ostvar::windows::ApplicationShell shell(std::move(place), &settings);
  shell.start();
  return QApplication::exec();
}

struct Picture {
  std::vector<std::uint8_t> surface;
  std::vector<std::uint8_t> palette;
};

// An 800 x 600 picture of palette indices; none with the reason on stderr.
std::optional<Picture> read_picture(const QString& path) {
  const QImage image(path);
  if (image.isNull()) {
    std::fprintf(stderr, "ostvar: %s: not a picture Qt can read\n", path.toLocal8Bit().constData());
    return std::nullopt;
  }
  if (image.format() != QImage::Format_Indexed8 || image.width() != 800 || image.height() != 600) {
    std::fprintf(stderr, "ostvar: %s: needs 800 x 600 palette indices (8 bits a pixel)\n",
                 path.toLocal8Bit().constData());
    return std::nullopt;
  }
  Picture p{std::vector<std::uint8_t>(ostvar::display::kSurfaceBytes),
            std::vector<std::uint8_t>(ostvar::display::kPaletteBytes)};
  for (int y = 0; y < 600; ++y) std::memcpy(p.surface.data() + 800 * y, image.constScanLine(y), 800);
  const QVector<QRgb> table = image.colorTable();
  for (int i = 0; i < table.size() && i < 256; ++i) {
    const auto at = static_cast<std::size_t>(3 * i);
    p.palette[at] = static_cast<std::uint8_t>(qRed(table[i]));
    p.palette[at + 1] = static_cast<std::uint8_t>(qGreen(table[i]));
    p.palette[at + 2] = static_cast<std::uint8_t>(qBlue(table[i]));
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // The headless import opens no window and needs no display.
  const std::vector<std::string> words(argv, argv + argc);
  for (const auto& word : words) {
    if (word == "--import-only") {
      return ov_import::headless(words, (std::filesystem::path(resources_folder(argv[0])) / "player").string(),
                                 std::cout, std::cerr);
    }
  }

  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);

  QString show;
  QString movie;
  QString capture;
  QString screenshot;
  bool smooth = false;
  bool free_scaling = false;
  bool import_window = false;
  bool editor = false;
  bool live = false;
  PlayOptions play_options;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--show" && i + 1 < args.size()) {
      show = args[++i];
    } else if (args[i] == "--movie" && i + 1 < args.size()) {
      movie = args[++i];
    } else if (args[i] == "--capture" && i + 1 < args.size()) {
      capture = args[++i];
    } else if (args[i] == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (args[i] == "--smooth") {
      smooth = true;
    } else if (args[i] == "--free-scaling") {
      free_scaling = true;
    } else if (args[i] == "--first-use") {
      import_window = true;
    } else if (args[i] == "--key-bindings") {
      editor = true;
    } else if (args[i] == "--play") {
      live = true;
    } else if (args[i] == "--stage" && i + 1 < args.size()) {
      play_options.selection.mission = args[++i].toStdString();
    } else if (args[i] == "--menu") {
      play_options.selection.mission = "MENU";
    } else if (args[i] == "--difficulty" && i + 1 < args.size()) {
      bool ok = false;
      const uint value = args[++i].toUInt(&ok);
      if (!ok || value > 2) {
        std::fputs("ostvar: --difficulty takes 0, 1 or 2\n", stderr);
        return 2;
      }
      play_options.selection.difficulty = value;
    } else if (args[i] == "--screenshot-after-frames" && i + 2 < args.size()) {
      bool ok = false;
      play_options.shot_after_frames = args[++i].toULongLong(&ok);
      play_options.shot = args[++i];
      if (!ok) {
        std::fputs("ostvar: --screenshot-after-frames takes a frame count and a file\n", stderr);
        return 2;
      }
    } else if (args[i] == "--data-dir" && i + 1 < args.size()) {
      ++i;  // read by data_folder
    } else if (args[i] == "--save-directory" && i + 1 < args.size()) {
      ++i;  // read by the live game's save folder rule
    } else if (args[i] == "--import-from" && i + 1 < args.size()) {
      ++i;  // read by the start-up's import window
    } else if (args[i] == "--player-smoke" || args[i] == "--save-manager-smoke" || args[i] == "--first-use-smoke" ||
               args[i] == "--first-use-quit-at") {
      std::fprintf(stderr, "ostvar: %s: the start-up's self-checks are not built\n", args[i].toUtf8().constData());
      return 2;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!movie.isEmpty()) return play_movie(movie);
  if (import_window)
    return first_use(words, (std::filesystem::path(resources_folder(argv[0])) / "player").string(), screenshot);
  if (editor) return key_bindings(words, screenshot);
  if (live) return play(words, (std::filesystem::path(resources_folder(argv[0])) / "player").string(), play_options);
  if (show.isEmpty()) return run_shell(words, (std::filesystem::path(resources_folder(argv[0])) / "player").string());
  const auto picture = read_picture(show);
  if (!picture) return 1;

  ostvar::windows::GameWindow window;
  window.set_integer_scaling(!free_scaling);
  window.view().set_smooth_filter(smooth);
  window.show();
  const ostvar::display::SurfaceView surface(picture->surface.data(), ostvar::display::kSurfaceBytes);
  const ostvar::display::PaletteView palette(picture->palette.data(), ostvar::display::kPaletteBytes);
  int status = 0;
  QTimer::singleShot(0, &window, [&] {
    if (auto shown = window.view().present(surface, palette); !shown) {
      std::fprintf(stderr, "ostvar: %s\n", shown.error().description.c_str());
      status = 1;
      QApplication::quit();
      return;
    }
    if (capture.isEmpty() && screenshot.isEmpty()) return;
    if (!capture.isEmpty()) {
      auto evidence = window.view().capture(capture.toStdString(), surface, palette);
      if (!evidence) {
        std::fprintf(stderr, "ostvar: %s (code %lld)\n", evidence.error().description.c_str(),
                     static_cast<long long>(evidence.error().code));
        status = 1;
      } else {
        std::printf("%s: %lld pixels checked, sha256 %s\n", evidence->path.c_str(),
                    static_cast<long long>(evidence->pixels_checked), evidence->sha256.c_str());
      }
    }
    if (!screenshot.isEmpty() && !write_window_png(window, screenshot)) status = 1;
    QApplication::quit();
  });
  const int ran = QApplication::exec();
  return status != 0 ? status : ran;
}
