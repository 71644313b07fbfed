// What `ostvar` runs for each of its command-line modes (main.cpp's header
// describes them): the application as the player starts it, and the modes
// the tests and scripts use: a picture or a movie in the game view, the
// first-use import window, the shortcuts editor and the bare game.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/settings/user_settings.hpp"

namespace ostvar::windows::modes {

// The application's resources: $OSTVAR_RESOURCES, else share/ostvar beside
// the folder that holds the program (installed, or in the build tree).
std::string resources_folder(const char* program);
// The folder of the import manifest for the data folder of `line`: player/
// in the resources, or demo/player/ when the data folder holds the import
// of the demo's CD.
std::string import_resources(const char* program, const ostvar::self_checks::CommandLine& line);

// Why no window can open (no display, or one that cannot be reached), in
// the player's words naming `program`; none when one can.
std::optional<std::string> display_missing(const char* program);

// The data folder of `line` (read and accepted by `program`'s reader); none
// after refusing the line (no home folder to put it in; the mode then ends
// with 2).
std::optional<std::string> chosen_data_folder(const ostvar::self_checks::CommandLine& line,
                                              ostvar::self_checks::Program program);

// Whether the system gives the game view its OpenGL; false after saying
// "PROGRAM: OpenGLUnavailable: ..." on the standard error (the mode then ends
// with 1), before any window shows.
bool opengl_available(const char* program);

// The application with its menus on the data folder of `line`, the command
// line `words` as its reader took it; with a screenshot file, the window's
// picture is written once it shows and the application ends.
int run_shell(const std::vector<std::string>& words, const ostvar::self_checks::CommandLine& line,
              const std::string& resources, const std::string& version, const std::string& commit,
              const QString& screenshot = {});

// Plays the movie over the window's view; 0 when it finished.
int play_movie(const QString& path);
int first_use(const ostvar::self_checks::CommandLine& line, const std::string& resources, const QString& screenshot);
int key_bindings(const ostvar::self_checks::CommandLine& line, const QString& screenshot);

struct PlayOptions {
  session::CampaignSelection selection;
  // The game speed (none: normal, 30 frames per second).
  std::optional<settings::GameSpeed> speed;
  std::uint64_t shot_after_frames = 0;
  QString shot;
  // --save-directory names the saved games' folder (else the data folder's).
  bool save_directory_given = false;
  std::string source_commit;
};
// The bare game until the player closes it (or the screenshot is taken).
int play(const ostvar::self_checks::CommandLine& line, const std::string& resources, const PlayOptions& options);

// An 800 x 600 picture of palette indices in the game view.
int show_picture(const QString& show, bool smooth, bool free_scaling, const QString& capture,
                 const QString& screenshot);

}  // namespace ostvar::windows::modes
