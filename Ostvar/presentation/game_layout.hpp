// Where the live window's content goes: the game picture, the stop panel and
// the preview edition's controls row. The picture fills what the bottom band
// leaves (the controls row, the stop panel, or both); the player edition has
// no controls and keeps only the stop panel's band, black around the picture.
// Every rectangle here is in the content view's own coordinates with the
// origin at the top left and y growing down, as the window system places
// widgets; the bands are measured from the bottom edge.
#pragma once

#include <array>
#include <optional>

#include "media/viewport.hpp"

namespace ostvar::presentation {

using ov_media::viewport::Rect;

// The content view's state as the layout reads it.
struct LayoutState {
  double width = 800;
  double height = 704;
  double backing_scale = 1;  // backing pixels per point (1 without a window)
  ov_media::viewport::Mode scale_mode = ov_media::viewport::Mode::continuous_fit;
  bool immersive = false;
  bool player = false;
  bool has_stop_panel = false;
  bool stop_panel_shown = false;  // only counts with a stop panel
};

// The controls row is hidden in the player edition, and in the immersive
// preview while no stop panel is shown.
bool controls_hidden(const LayoutState& state);

inline constexpr double kStopPanelHeight = 160;

struct GamePlacement {
  bool controls_hidden = false;
  bool black_background = false;  // black around the picture (immersive or player)
  double bottom_inset = 0;        // the band under the picture
  Rect content;                   // what the picture may fill, at least 1 point high
  // Where the game view goes; none when no placement fits even with free
  // scaling (the view then stays where it was).
  std::optional<Rect> game;
  std::optional<Rect> stop_panel;  // with a stop panel, shown or not
};

GamePlacement place_game(const LayoutState& state);

// The nine widgets of the preview edition's controls row, for a content view
// of this size: the play, step and reset buttons, the status label (its width
// follows the window), the record and export buttons, the mode and speed
// controls and the music label (it keeps its distance to the right edge).
// Narrower than the 800 points the row was drawn for, the five buttons
// shrink with the window, and the music label starts no further left than
// where it was drawn, narrowing instead: nothing overlaps down to the
// window's smallest width (640).
enum class Control { play, step, reset, status, record, export_input, mode, rate, music };
inline constexpr int kControlCount = 9;
Rect control_frame(Control control, double width, double height);

// The stop panel's widgets for a panel of this width (it is always 160 high):
// the title (width follows), the copy button (keeps its distance to the right
// edge), the report's scroll view (width follows), the guidance line (width
// follows) and the "Continuar campanha" button. A title or guidance whose
// text needs a second line at this width (1 or 2 lines, as the window measures
// them) takes it from the report's height.
enum class StopPanelPart { title, copy_button, report, guidance, continue_button };
Rect stop_panel_frame(StopPanelPart part, double panel_width, int title_lines = 1, int guidance_lines = 1);

}  // namespace ostvar::presentation
