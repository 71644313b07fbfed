// The first-use window: shown when the data folder holds no complete import,
// it tells the player where the game's files come from, lets them choose the
// CD's image, cue sheet or folder, imports it on a thread of its own with a
// progress bar and a status line, shows why an import failed, and hands the
// import's report to its owner once the data folder is ready. Created once
// and reused for every later import.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Ostvar/import/first_use.hpp"

class QLabel;
class QMenuBar;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QFileDialog;

namespace ostvar::windows {

class ImportWindow : public QWidget {
  Q_OBJECT

 public:
  inline static const char* const kTitle = "Ostvar — importar o CD original";
  inline static const char* const kFailureTitle = "Não foi possível importar o CD";
  // The progress bar counts in thousandths of the import.
  static constexpr int kProgressSteps = 1000;

  explicit ImportWindow(ostvar::import::ImportPlace place, QWidget* parent = nullptr);
  // A running import is abandoned: its thread reports to nothing from now
  // on and ends with the process, leaving its staging folder, which the
  // next start removes (the application quits during a copy this way).
  ~ImportWindow() override;

  // Called on the main thread with the report after a successful import.
  std::function<void(const ostvar::import::Report&)> finished;

  // Imports from an image, cue sheet or folder; ignored while an import runs.
  void start(const QString& path);
  bool busy() const { return busy_; }
  // Whether the window may close now: never while an import runs.
  bool may_close() const { return !busy_; }

  // Brings the window to the front, ready for the keyboard.
  void present();
  // With a game behind the window (a second import), its button reads
  // "Voltar ao jogo": it, or closing the window, hides the window and calls
  // `back` instead of quitting the application; no return while an import
  // runs. An empty `back` gives the first use's "Sair" again.
  void set_return_to_game(std::function<void()> back);
  // The application's menus above the window's content, which keeps its
  // size and place under them; given once.
  void set_menu_bar(QMenuBar* bar);
  // Opens the file chooser over the window (the choose button's action).
  void choose_source();

  QLabel* status_label() const { return status_; }
  QProgressBar* progress_bar() const { return progress_; }
  QPushButton* choose_button() const { return choose_; }
  QPushButton* quit_button() const { return quit_; }
  inline static const char* const kQuitTitle = "Sair";
  inline static const char* const kBackTitle = "Voltar ao jogo";
  // The last failure's alert while it is shown.
  QMessageBox* alert() const;
  QFileDialog* chooser() const;

 Q_SIGNALS:
  // After the outcome was shown: the report, or the failure's text.
  void import_succeeded();
  void import_failed(const QString& description);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void show_progress(double fraction, const QString& text);
  void update_quit_button();
  void finish(const ostvar::import::Result<ostvar::import::Report, ostvar::import::Error>& outcome);

  ostvar::import::ImportPlace place_;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* quit_ = nullptr;
  QPointer<QWidget> alert_;
  QPointer<QWidget> chooser_;
  bool busy_ = false;
  bool quitting_ = false;       // "Sair" was pressed
  std::function<void()> back_;  // the game to return to, if any
  // What the import's thread reports to: this window, or none once it is gone.
  struct Reports {
    std::mutex lock;
    ImportWindow* window = nullptr;
  };
  std::shared_ptr<Reports> reports_;
  std::thread worker_;
};

}  // namespace ostvar::windows
