// The game window: the game view placed on the picture's rectangle of its
// content, with whole-number scaling when the window is large enough and free
// scaling otherwise, black around it. The live session, the menus and the
// import come to it later.
#pragma once

#include <QMainWindow>

#include "Ostvar/platform/game_view.hpp"

namespace ostvar::windows {

class GameWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit GameWindow(input::HotkeyRouter* router = nullptr, QWidget* parent = nullptr);
  platform::GameView& view() { return *view_; }
  // Whole-number scaling (the default) or free scaling.
  void set_integer_scaling(bool on);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_view();

  QWidget* content_ = nullptr;
  platform::GameView* view_ = nullptr;
  bool integer_ = true;
};

}  // namespace ostvar::windows
