// Clicks and pointer moves made by the program at a pixel of the game's
// 800 x 600 picture, sent to the game view as the window system's own mouse
// events, so that they take the same way as a person's: the view turns them
// into live input events. The self-check and benchmark modes drive the game
// with them.
#pragma once

#include <Qt>

#include "Ostvar/platform/game_view.hpp"

namespace ostvar::windows {

// Brings the view's window to the front, gives the view the focus and sends
// a press and a release of the left (or right) button at the picture pixel
// (x, y), cut to whole pixels; `click_count` 2 makes the press the second of
// a double click. False, with nothing sent, for a pixel outside the picture,
// a value that is not a finite number or a view with no picture area.
bool click_game_view(platform::GameView& view, double x, double y, bool right, int click_count,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Moves the pointer over the picture pixel (x, y) with no button held; false
// as above.
bool move_pointer_over(platform::GameView& view, double x, double y);

}  // namespace ostvar::windows
