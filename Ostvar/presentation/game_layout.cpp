#include "Ostvar/presentation/game_layout.hpp"

#include <algorithm>

namespace ostvar::presentation {

namespace vp = ov_media::viewport;

namespace {

// The bands under the picture: the stop panel's, and the controls row's
// (which sits under the stop panel when both are shown).
constexpr double kPanelBand = 175;
constexpr double kControlsBand = 105;
constexpr double kControlsAndPanelBand = 275;
// The stop panel's distance from the bottom edge.
constexpr double kPanelBottomPlayer = 10;
constexpr double kPanelBottomPreview = 105;
constexpr double kPanelMargin = 15;

// The widths the frames below were drawn for.
constexpr double kDrawnContentWidth = 800;
constexpr double kDrawnPanelWidth = 770;
// The controls row's margins, and the buttons' row as drawn from its first
// button's left edge to its last one's right edge.
constexpr double kRowMargin = 15;
constexpr double kDrawnRowWidth = 710;
// A line of the stop panel's title or guidance.
constexpr double kStopLine = 22;

// A rectangle given from the bottom left of a box `height` high, turned into
// top-left coordinates.
Rect from_bottom(double x, double y, double w, double h, double height) {
  return Rect{x, height - y - h, std::max(w, 0.0), h};
}

}  // namespace

bool controls_hidden(const LayoutState& state) {
  if (state.player) return true;
  return state.immersive && !(state.has_stop_panel && state.stop_panel_shown);
}

GamePlacement place_game(const LayoutState& state) {
  GamePlacement out;
  out.controls_hidden = controls_hidden(state);
  out.black_background = state.immersive || state.player;
  const bool panel_shown = state.has_stop_panel && state.stop_panel_shown;
  const double panel_inset = panel_shown ? kPanelBand : 0;
  const double controls_inset = panel_shown ? kControlsAndPanelBand : kControlsBand;
  if (state.player) {
    out.bottom_inset = panel_inset;
  } else {
    out.bottom_inset = out.controls_hidden ? 0 : controls_inset;
  }
  const double content_height = std::max(state.height - out.bottom_inset, 1.0);
  out.content = from_bottom(0, out.bottom_inset, state.width, content_height, state.height);

  auto policy = vp::Policy::make(out.content, state.backing_scale, state.scale_mode, vp::YAxis::down);
  if (!policy && state.scale_mode != vp::Mode::continuous_fit) {
    policy = vp::Policy::make(out.content, state.backing_scale, vp::Mode::continuous_fit, vp::YAxis::down);
  }
  if (policy) out.game = policy->viewport_in_window();

  if (state.has_stop_panel) {
    const double bottom = state.player ? kPanelBottomPlayer : kPanelBottomPreview;
    out.stop_panel = from_bottom(kPanelMargin, bottom, state.width - 2 * kPanelMargin, kStopPanelHeight, state.height);
  }
  return out;
}

Rect control_frame(Control control, double width, double height) {
  const double grow = width - kDrawnContentWidth;
  // Narrower than drawn, the buttons' row shrinks to the window's width
  // (widths and gaps alike), and the music label starts no further left
  // than the speed control's end: it gives way, cut at its tail.
  const double shrink = std::min(1.0, (width - 2 * kRowMargin) / kDrawnRowWidth);
  const auto button = [&](double x, double w) {
    return from_bottom(kRowMargin + (x - kRowMargin) * shrink, 36, w * shrink, 27, height);
  };
  switch (control) {
    case Control::play:
      return button(15, 100);
    case Control::step:
      return button(125, 140);
    case Control::reset:
      return button(275, 100);
    case Control::status:
      return from_bottom(15, 8, 770 + grow, 22, height);
    case Control::record:
      return button(385, 170);
    case Control::export_input:
      return button(565, 160);
    case Control::mode:
      return from_bottom(15, 66, 190, 25, height);
    case Control::rate:
      return from_bottom(220, 66, 225, 25, height);
    case Control::music: {
      const double x = 455 + std::max(grow, 0.0);
      return from_bottom(x, 68, width - kRowMargin - x, 22, height);
    }
  }
  return {};
}

Rect stop_panel_frame(StopPanelPart part, double panel_width, int title_lines, int guidance_lines) {
  const double grow = panel_width - kDrawnPanelWidth;
  // A second line of the title or of the guidance is taken from the report.
  const double title_extra = kStopLine * (std::clamp(title_lines, 1, 2) - 1);
  const double guidance_extra = kStopLine * (std::clamp(guidance_lines, 1, 2) - 1);
  switch (part) {
    case StopPanelPart::title:
      return from_bottom(0, 132 - title_extra, 550 + grow, kStopLine + title_extra, kStopPanelHeight);
    case StopPanelPart::copy_button:
      return from_bottom(570 + grow, 130, 170, 27, kStopPanelHeight);
    case StopPanelPart::report:
      return from_bottom(0, 28 + guidance_extra, panel_width, 98 - title_extra - guidance_extra, kStopPanelHeight);
    case StopPanelPart::guidance:
      return from_bottom(0, 2, panel_width, kStopLine + guidance_extra, kStopPanelHeight);
    case StopPanelPart::continue_button:
      return from_bottom(0, 0, 205, 27, kStopPanelHeight);
  }
  return {};
}

}  // namespace ostvar::presentation
