#include "Ostvar/windows/command_line_modes.hpp"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QSurfaceFormat>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/game/command_line_saves.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/import/first_use.hpp"
#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/input/key_names.hpp"
#include "Ostvar/movies/movie_player.hpp"
#include "Ostvar/platform/game_view.hpp"
#include "Ostvar/platform/movie_view.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/desktop_settings.hpp"
#include "Ostvar/windows/edition.hpp"
#include "Ostvar/windows/game_window.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/key_bindings_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/self_checks/player_checks/player_modes.hpp"
#include "Ostvar/windows/window_picture.hpp"
#include "bridge/events_mapping.hpp"
#include "common/file_io.hpp"
#include "common/shown_text.hpp"

namespace ostvar::windows::modes {

namespace {

// "ostvar: TEXT" on the standard error: a text that names a file from
// outside reaches the terminal without its control bytes.
void say(const std::string& text) { std::fprintf(stderr, "ostvar: %s\n", ov_common::shown_text::masked(text).c_str()); }

// Stores the window's picture as a PNG file; says on stderr what went wrong
// and answers false when it could not.
bool write_window_png(QWidget& window, const QString& path) {
  const auto failure = ostvar::windows::write_window_png(window, QFile::encodeName(path).toStdString());
  if (failure) say(*failure);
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

struct Picture {
  std::vector<std::uint8_t> surface;
  std::vector<std::uint8_t> palette;
};

// The largest picture file --show reads (an 800 x 600 PNG of palette
// indices is far smaller).
constexpr std::uint64_t kPictureLimit = 64u << 20;

// An 800 x 600 picture of palette indices; none with the reason on stderr.
// Only a regular file is opened (never blocking on a named pipe).
std::optional<Picture> read_picture(const QString& path) {
  const std::string file = QFile::encodeName(path).toStdString();
  const auto read = ov_common::file_io::read_regular(file, kPictureLimit);
  if (!read.ok()) {
    say(ov_common::file_io::read_error(file, read, kPictureLimit, "a picture"));
    return std::nullopt;
  }
  QImage image;
  image.loadFromData(read.bytes.data(), static_cast<int>(read.bytes.size()));
  if (image.isNull()) {
    say(file + ": not a picture Qt can read");
    return std::nullopt;
  }
  if (image.format() != QImage::Format_Indexed8 || image.width() != 800 || image.height() != 600) {
    say(file + ": needs 800 x 600 palette indices (8 bits a pixel)");
    return std::nullopt;
  }
  Picture p{std::vector<std::uint8_t>(ostvar::presentation::kSurfaceBytes),
            std::vector<std::uint8_t>(ostvar::presentation::kPaletteBytes)};
  for (int y = 0; y < 600; ++y) std::memcpy(p.surface.data() + 800 * y, image.constScanLine(y), 800);
  const QVector<QRgb> table = image.colorTable();
  for (int i = 0; i < table.size() && i < 256; ++i) {
    const std::size_t at = 3 * static_cast<std::size_t>(i);
    p.palette[at] = static_cast<std::uint8_t>(qRed(table[i]));
    p.palette[at + 1] = static_cast<std::uint8_t>(qGreen(table[i]));
    p.palette[at + 2] = static_cast<std::uint8_t>(qBlue(table[i]));
  }
  return p;
}

}  // namespace

bool opengl_available(const char* program) {
  const auto refused = ostvar::platform::GameView::opengl_unavailable();
  if (refused) std::fprintf(stderr, "%s: %s\n", program, refused->description.c_str());
  return !refused;
}

std::optional<std::string> chosen_data_folder(const ostvar::self_checks::CommandLine& line,
                                              ostvar::self_checks::Program program) {
  auto folder = ostvar::import::data_folder(line.value("--data-dir"));
  if (!folder) {
    (void)ostvar::self_checks::refuse(program,
                                      "sem pasta de dados: defina HOME ou XDG_DATA_HOME, ou indique --data-dir PASTA");
  }
  return folder;
}

std::string resources_folder(const char* program) {
  if (const char* set = std::getenv("OSTVAR_RESOURCES"); set != nullptr && *set != '\0') return set;
  std::error_code error;
  const auto self = std::filesystem::canonical("/proc/self/exe", error);
  const auto base = error ? std::filesystem::absolute(program).parent_path() : self.parent_path();
  return (base.parent_path() / "share" / "ostvar").string();
}

std::string import_resources(const char* program, const ostvar::self_checks::CommandLine& line) {
  const std::filesystem::path resources = resources_folder(program);
  const std::string player = (resources / "player").string();
  // The demo's resources are a resources folder of their own.
  const std::string demo = (resources / "demo" / "player").string();
  const auto folder = ostvar::import::data_folder(line.value("--data-dir"));
  const auto holds = [&folder](const std::string& place) {
    return ostvar::import::installed((std::filesystem::path(place) / ostvar::import::kManifestName).string(), *folder);
  };
  return folder && !holds(player) && holds(demo) ? demo : player;
}

std::optional<std::string> display_missing(const char* program) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // Another platform chosen for Qt (offscreen, wayland...), or a Wayland
  // session: Qt answers for it.
  const std::string_view platform = set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  if (!platform.empty() && platform.substr(0, 3) != "xcb") return std::nullopt;
  if (platform.empty() && set("WAYLAND_DISPLAY")) return std::nullopt;
  if (!set("DISPLAY"))
    return "não há tela onde abrir a janela ($DISPLAY não está definida); inicie o " + std::string(program) +
           " numa sessão gráfica (ostvar --import-only CD importa um CD sem janela)";
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool refused = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (refused)
    return "não foi possível chegar à tela " + std::string(std::getenv("DISPLAY")) + " para abrir a janela; inicie o " +
           std::string(program) + " numa sessão gráfica";
  return std::nullopt;
}

int play_movie(const QString& path) {
  ostvar::windows::GameWindow window;
  ostvar::platform::QtMovieThreads host;
  auto* screen = new ostvar::platform::MovieScreenWidget(&window.view());
  ostvar::platform::QtAudioSink audio;
  ostvar::movies::MoviePlayer player(host, *screen, audio);
  window.show();
  int status = 1;
  QTimer::singleShot(0, &window, [&] {
    player.play(path.toStdString(), [&](ostvar::movies::MoviePlayer::Completion kind, const std::string& text) {
      std::printf("%s\n", text.c_str());
      status = kind == ostvar::movies::MoviePlayer::Completion::finished ? 0 : 1;
      QApplication::quit();
    });
  });
  struct EscapeSkips : QObject {
    ostvar::movies::MoviePlayer& player;
    explicit EscapeSkips(ostvar::movies::MoviePlayer& p) : player(p) {}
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

int first_use(const ostvar::self_checks::CommandLine& line, const std::string& resources, const QString& screenshot) {
  const auto folder = chosen_data_folder(line, ostvar::self_checks::Program::game);
  if (!folder) return ostvar::self_checks::kRefusedStatus;
  ostvar::import::remove_interrupted_imports(*folder);
  ostvar::windows::ImportWindow window({resources, *folder});
  int status = 1;
  window.finished = [&status](const ostvar::import::Report& report) {
    std::printf("%s (%lld files)\n", ostvar::import::imported_status(report).c_str(),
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

int key_bindings(const ostvar::self_checks::CommandLine& line, const QString& screenshot) {
  const auto folder = chosen_data_folder(line, ostvar::self_checks::Program::game);
  if (!folder) return ostvar::self_checks::kRefusedStatus;
  const std::string file =
      input::bindings_file_path((std::filesystem::path(*folder) / ostvar::import::kSavesName).string());
  // A file that cannot be read or used (a link to itself, a damaged text)
  // is named in the editor, which opens on the default shortcuts and can
  // write them over it, as the game names it and plays on.
  auto read = input::load_bindings_for_play(file);
  input::KeyBindings bindings = read.read ? std::move(*read.read) : input::KeyBindings();
  if (read.notice) say(*read.notice);
  const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
  auto names = input::KeyNames::from_layout(layout != nullptr && *layout != '\0' ? layout : "us");
  if (!names) std::fprintf(stderr, "ostvar: key names: %s\n", names.error().c_str());
  const input::KeyNames key_names = names ? *names : input::KeyNames();
  // No game runs here: the shortcuts go to a router of their own.
  input::HotkeyRouter router(
      bindings, [] { return 0.0; }, [](const input::KeyEvent&) {});
  ostvar::windows::KeyBindingsWindow window(
      bindings, file, [&key_names](input::u16 code) { return key_names.label(code); },
      [&router](const input::KeyBindings& table) { return router.prepare_installation(table); });
  if (read.notice) window.set_file_notice(*read.notice);
  window.present();
  int status = 0;
  screenshot_then_quit(window, screenshot, status);
  QApplication::exec();
  return status;
}

// Plays in the live window until the player closes it (or the screenshot is taken).

int play(const ostvar::self_checks::CommandLine& line, const std::string& resources, const PlayOptions& options) {
  const auto folder = chosen_data_folder(line, ostvar::self_checks::Program::game);
  if (!folder) return ostvar::self_checks::kRefusedStatus;
  // As every way in: an import stopped between its two renames gets its
  // previous "Dados" back before anything looks for it.
  ostvar::import::remove_interrupted_imports(*folder);
  if (!opengl_available("ostvar")) return 1;
  ostvar::windows::LiveWindowOptions window_options;
  auto& setup = window_options.setup;
  setup.data_folder = ostvar::import::installed_folder(*folder);
  // The saved games go to the data folder's unless the command line names
  // a folder (the live game's folder rule; no self-check runs with --play).
  setup.command_line = ostvar::game::command_line_saves(ostvar::self_checks::Program::game, line);
  if (!options.save_directory_given) {
    setup.save_folder = (std::filesystem::path(*folder) / ostvar::import::kSavesName).string();
  }
  setup.manifest_path = (std::filesystem::path(resources) / ostvar::import::kManifestName).string();
  setup.events_mapping = ov_bridge::kEventsMapping;
  setup.source_commit = options.source_commit;
  setup.player_edition = true;
  setup.selection = options.selection;
  window_options.speed = options.speed;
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
  const auto check = [&](const ostvar::session::LiveSnapshot& snapshot) {
    if (snapshot.live_stop) {
      std::fprintf(stderr, "ostvar: the game stopped: %s\n", snapshot.live_stop->detail.c_str());
      if (!options.shot.isEmpty()) take_shot(true);
      return false;
    }
    // A legacy screen (the main menu ...) runs no game frames: it is shot as
    // it is; a stage after the frames run since play started.
    const bool screen_open = snapshot.front_end_screen != 0;
    if (!options.shot.isEmpty() && (screen_open || snapshot.metrics.frames >= options.shot_after_frames) && !pausing) {
      pausing = true;
      window.perform(ostvar::session::Command::pause, [&](const ostvar::session::LiveSnapshot&) { take_shot(false); });
    }
    return true;
  };
  struct Watch final : LiveWindowObserver {
    explicit Watch(const decltype(check)& c) : check_snapshot(c) {}
    void snapshot_updated(const ostvar::session::LiveSnapshot& snapshot) override { check_snapshot(snapshot); }
    void closed_by_player() override { QApplication::quit(); }
    const decltype(check)& check_snapshot;
  } watch(check);
  window.set_observer(&watch);
  // A new game: a fresh session, its first frame, then play.
  window.perform(ostvar::session::Command::reset, [&](const ostvar::session::LiveSnapshot& reset) {
    if (!check(reset)) return;
    window.perform(ostvar::session::Command::step, [&](const ostvar::session::LiveSnapshot& stepped) {
      if (!check(stepped)) return;
      window.perform(ostvar::session::Command::play,
                     [&](const ostvar::session::LiveSnapshot& playing) { check(playing); });
    });
  });
  QApplication::exec();
  window.set_observer(nullptr);
  return status;
}

int run_shell(const std::vector<std::string>& words, const ostvar::self_checks::CommandLine& line,
              const std::string& resources, const std::string& version, const std::string& commit,
              const QString& screenshot) {
  if (!ostvar::windows::kPlayerEdition) {
    return ostvar::self_checks::refuse(ostvar::self_checks::Program::game,
                                       "this build's preview edition is the program ostvar-preview");
  }
  const auto folder = chosen_data_folder(line, ostvar::self_checks::Program::game);
  if (!folder) return ostvar::self_checks::kRefusedStatus;
  if (!opengl_available("ostvar")) return 1;
  // The application ends with its last window: the import window's close
  // box, or the game window's (which only hides it, and so says so).
  ostvar::windows::DesktopSettingsStore settings;
  ostvar::windows::ShellPlace place{words, {resources, *folder}, version, commit};
  place.line = line;
  ostvar::windows::ApplicationShell shell(std::move(place), &settings);
  ostvar::windows::player_checks::attach_player_modes(shell);
  shell.start();
  int status = 0;
  QTimer poll;
  if (!screenshot.isEmpty()) {
    // The game window once its legacy screen shows (a few ticks more for its
    // picture), else the import window; the wait is bounded.
    constexpr int kTicks = 600, kSettle = 5;
    int ticks = 0, shown = 0;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      ++ticks;
      LiveWindow* game = shell.live();
      // A stopped game is pictured with its stop panel.
      if (game != nullptr &&
          (game->front_end_screen() != ov_common::FrontEndScreen::None || !game->stop_report().empty()))
        ++shown;
      QWidget* window = game != nullptr ? static_cast<QWidget*>(game) : shell.import_window();
      if (shown < kSettle && (game != nullptr || window == nullptr) && ticks < kTicks) return;
      poll.stop();
      if (ticks >= kTicks) {
        std::fputs("ostvar: the game did not show its main menu in time\n", stderr);
        status = 1;
      }
      if (window != nullptr && !write_window_png(*window, screenshot)) status = 1;
      QApplication::quit();
    });
    poll.start(100);
  }
  const int ended = QApplication::exec();
  // Quitting during an import abandons it (the quit path has run): its
  // thread still works, so the process ends here, before anything it uses
  // is torn down; its staging folder stays for the next start to remove.
  if (const ostvar::windows::ImportWindow* import = shell.import_window(); import != nullptr && import->busy()) {
    std::fflush(nullptr);
    std::_Exit(ended);
  }
  return status != 0 ? status : ended;
}

int show_picture(const QString& show, bool smooth, bool free_scaling, const QString& capture,
                 const QString& screenshot) {
  const auto picture = read_picture(show);
  if (!picture) return 1;

  ostvar::windows::GameWindow window;
  window.set_integer_scaling(!free_scaling);
  window.view().set_smooth_filter(smooth);
  window.show();
  const ostvar::presentation::SurfaceView surface(picture->surface.data(), ostvar::presentation::kSurfaceBytes);
  const ostvar::presentation::PaletteView palette(picture->palette.data(), ostvar::presentation::kPaletteBytes);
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

}  // namespace ostvar::windows::modes
