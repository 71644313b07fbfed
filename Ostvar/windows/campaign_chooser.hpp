// The campaign chooser, "Ostvar · Campanha": a small window in which the
// user picks a stage of the campaign, one of its versions and a difficulty,
// and starts it. Its lists come from the campaign catalogue of the engine's
// resource folder (the library builds and checks it); the window refuses to
// open when that catalogue is not the whole campaign. Closing it hides it:
// it keeps its choices and can be shown again.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Ostvar/session/campaign_catalog.hpp"

class QComboBox;
class QPushButton;
class QCloseEvent;
class QKeyEvent;

namespace ostvar::windows {

class CampaignChooser : public QWidget {
  Q_OBJECT

 public:
  // The chooser over the catalogue of the import manifest at
  // `manifest_path`, built but not shown; or why there is none (the read
  // error, or the catalogue's Portuguese text).
  static session::Result<std::unique_ptr<CampaignChooser>, session::CampaignError> create(
      const std::string& manifest_path, QWidget* parent = nullptr);
  explicit CampaignChooser(session::CampaignCatalog catalog, QWidget* parent = nullptr);

  // Shows the window in front, with the "Voltar ao jogo" button only when
  // there is a game to go back to.
  void show_chooser(bool can_return);

  // The chosen stage file and difficulty (0 easy, 1 normal, 2 hard).
  std::string mission() const;
  std::uint32_t difficulty() const;

  // Set by the owner: the start button's choice, and the chooser left
  // without one (the cancel button or the close box).
  std::function<void(const std::string& mission, std::uint32_t difficulty)> selected;
  std::function<void()> cancelled;

  QComboBox* stage() const { return stage_; }
  QComboBox* variant() const { return variant_; }
  QComboBox* difficulty_list() const { return difficulty_; }
  QPushButton* start() const { return start_; }
  QPushButton* cancel() const { return cancel_; }
  const session::CampaignChoice& choice() const { return choice_; }

  // The stage list's action: the versions of the chosen stage.
  void change_stage();
  // The start button: hands the choice to the owner; the window stays.
  void begin();
  // The cancel button: hides the window and tells the owner.
  void back();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  session::CampaignChoice choice_;
  QComboBox* stage_ = nullptr;
  QComboBox* variant_ = nullptr;
  QComboBox* difficulty_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace ostvar::windows
