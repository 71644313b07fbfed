// What a new player meets at the first start ("--first-use-smoke REPORT
// --first-use-image CD.BIN --first-use-cue CD.cue --first-use-wrong FILE"),
// run in place of the launch on a data folder without an import: the import
// window at launch, its file chooser opened and cancelled, a file that is no
// CD refused with nothing written, the raw image copied (the window refusing
// to close meanwhile) and the game begun at the legacy main menu; then
// Return from the main menu into the first stage, the CD imported again
// from its cue sheet through "Importar o CD novamente…" (the question
// answered by the run, the stage standing still while the import window is
// open, the chooser opened and cancelled once more) and the one new game
// window at the main menu. Fourteen checks; the game window's picture
// beside the report when a game began; then the application quits.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Ostvar/windows/self_checks/self_check_run.hpp"

namespace ostvar::windows {
class ApplicationShell;
class LiveWindow;
}  // namespace ostvar::windows

namespace ostvar::windows::player_checks {

// The entries of the data folder `folder` whose names begin with the import's
// staging prefix, in the listing's order; none when it cannot be listed.
std::vector<std::string> staging_folders(const std::string& folder);
// The texts a player reads in `widget`: its labels' and text fields' texts,
// in the order of the widget tree (the widget first).
std::vector<std::string> widget_texts(const QWidget& widget);

class FirstUseCheck : public QObject {
  Q_OBJECT

 public:
  FirstUseCheck(ApplicationShell& shell, std::string report_path, QObject* parent = nullptr);

  // Starts the run on the shell, whose launch it replaces.
  void start();
  self_checks::SelfCheckRun* run() const { return run_; }

 private:
  // The import window's file chooser checked, cancelled and gone; `done`
  // gets whether all went right.
  void cancel_chooser(const std::string& label, std::function<void(bool)> done);
  void after_first_chooser(bool cancelled);
  void wrong_file_refused();
  void copy_under_way();
  void game_after_import();
  void play_stage();
  void reimport();
  void game_after_reimport();
  void final_checks();

  bool data_ready() const;
  void check_receipt(const char* info_key);

  ApplicationShell& shell_;
  std::string report_path_;
  QPointer<self_checks::SelfCheckRun> run_;
  std::string image_;
  std::string cue_;
  std::string wrong_;
  std::chrono::steady_clock::time_point import_began_;
  QPointer<LiveWindow> at_reimport_;
  const LiveWindow* at_reimport_address_ = nullptr;
};

}  // namespace ostvar::windows::player_checks
