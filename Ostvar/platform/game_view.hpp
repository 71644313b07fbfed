// The game view: an OpenGL 3.3 view in which the game is shown. The 800 x 600
// surface of palette indices stays 8-bit on the GPU; the palette shader turns
// it into colour, nearest or smoothed after the look-up, over the whole view
// (its window places it on the picture's rectangle). Frames arrive two ways:
// from the play presenter, which the live game feeds from its own thread and
// the view paints when a publication changed the picture (and whenever the
// window needs a paint: shown, resized, uncovered), or directly with
// present() for one-off pictures. Nothing paints on a timer: a still picture
// is drawn once. The view also turns mouse, wheel and
// keys into live input events, reads its picture back for checks, and draws
// the order-queue markers over the picture.
#pragma once

#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/input/key_repeats.hpp"
#include "Ostvar/input/view_input.hpp"
#include "Ostvar/platform/view_error.hpp"
#include "Ostvar/presentation/markers.hpp"
#include "Ostvar/presentation/presenter.hpp"
#include "common/expected.hpp"

class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace ostvar::platform {

class MarkerOverlay;

// Evidence of a read-back capture.
struct CaptureEvidence {
  std::int64_t pixels_checked = 0;
  std::string path;
  std::string sha256;
};

class GameView : public QOpenGLWidget, protected QOpenGLExtraFunctions, private input::ViewFocus {
  Q_OBJECT

 public:
  // Whether the system gives the OpenGL the view needs, asked before any
  // window shows one (a window showing the view without OpenGL cannot even
  // be composed): none, or "OpenGLUnavailable" saying what is missing.
  static std::optional<ViewError> opengl_unavailable();

  // router: the keyboard shortcut router, or none (keys then go on to the window).
  explicit GameView(input::HotkeyRouter* router = nullptr, QWidget* parent = nullptr);
  ~GameView() override;

  // The presenter the live game publishes to; made on first call.
  presentation::Presenter& play_presenter();
  // Starts presenting now (the usual way to start it): the newest frame is
  // painted, then every publication that changes the picture.
  void start_presenting();
  // Draws now, as a paint does: the presenter's newest frame while it presents.
  void draw_tick();
  // The paints of the view so far (each drawing of the picture, the direct
  // path's and draw_tick()'s included).
  std::int64_t paints() const { return paints_; }

  // Draws one frame at once (the direct path) and waits until it is on screen.
  ov_common::Expected<void, ViewError> present(presentation::SurfaceView surface, presentation::PaletteView palette);
  std::int64_t presented_frames() const { return presented_frames_; }
  // When direct presentations reached the screen, at or after `since` (uptime).
  std::vector<double> direct_presented_times(double since) const;
  // Direct presentations of a time window on the uptime clock (any thread).
  presentation::DirectMetrics test_metrics(double start, double end, bool detailed) const;

  // Reads the picture shown last back from the GPU, checks every pixel against
  // the surface through the palette, writes it as PNG and returns the
  // evidence. Fails with "OpenGLReadbackUnavailable" before any picture was
  // shown and "OpenGLReadbackPixelMismatch" (code: the byte offset of the
  // first wrong pixel, 4 bytes a pixel) without writing anything.
  ov_common::Expected<CaptureEvidence, ViewError> capture(const std::string& path, presentation::SurfaceView surface,
                                                          presentation::PaletteView palette);

  void set_smooth_filter(bool on);
  bool smooth_filter() const { return smooth_; }
  void set_hides_system_cursor(bool hide);
  bool hides_system_cursor() const { return hides_cursor_; }

  // The first failure of setting up OpenGL (shown once the view is first drawn).
  const std::optional<ViewError>& setup_failure() const { return setup_failure_; }

  input::ViewInput& input() { return input_; }
  // The view's viewport policy: its bounds, free scaling, y down.
  std::optional<ov_media::viewport::Policy> viewport() const;

  // The order-queue markers drawn over the picture.
  void show_waypoints(const presentation::OrderQueueMarkers& markers);
  const presentation::OrderQueueMarkers& waypoints() const { return waypoints_; }
  // The overlay, once it was made (none before a first non-empty set).
  MarkerOverlay* marker_overlay() const { return overlay_; }

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // input::ViewFocus: the view's focus as its input asks for it.
  void take_focus() override;
  bool has_key_focus() override;
  // A key event told apart from a repeat and handed on; whether it was
  // handled, or none when the key has no code.
  std::optional<bool> take_key(const QKeyEvent& event);
  bool hand_on(const input::ViewKey& key);
  bool upload_and_draw(const std::uint8_t* surface, const std::uint8_t* palette, bool smooth);
  void layout_waypoints();
  void update_geometry();
  void presented_swap();
  // Asks for one paint on the view's thread; any thread. Requests made before
  // that paint was asked for on the view's thread make no more.
  void request_paint();

  std::unique_ptr<presentation::Presenter> presenter_;
  std::atomic<bool> paint_requested_{false};
  std::int64_t paints_ = 0;
  std::unique_ptr<QOpenGLShaderProgram> program_;
  std::unique_ptr<QOpenGLVertexArrayObject> vao_;
  unsigned surface_texture_ = 0;
  unsigned palette_texture_ = 0;
  std::optional<ViewError> setup_failure_;

  // The direct path's frame.
  std::vector<std::uint8_t> direct_surface_;
  std::vector<std::uint8_t> direct_palette_;
  bool direct_pending_ = false;
  std::int64_t presented_frames_ = 0;
  // The direct presentations' times: the live game reads them from its own
  // thread (its metrics), so they are kept under the view's test lock.
  mutable std::mutex test_lock_;
  std::vector<double> test_presented_;

  // What the last paint drew, for the swap that follows it.
  struct Shown {
    bool from_presenter = false;
    std::uint64_t epoch = 0;
    std::uint64_t frame = 0;
  };
  std::optional<Shown> last_drawn_;
  bool shown_any_ = false;
  // Whether the last picture drawn came from the presenter (else from present()).
  bool shown_from_presenter_ = false;

  bool smooth_ = false;
  bool hides_cursor_ = false;
  input::ViewInput input_;
  // How long a release with a time waits for the press that would make it a
  // repeat: the window system sends the two at once, so a few milliseconds.
  static constexpr int kReleaseWaitMs = 15;
  input::KeyRepeats repeats_;
  QTimer release_wait_;
  presentation::OrderQueueMarkers waypoints_;
  MarkerOverlay* overlay_ = nullptr;
};

}  // namespace ostvar::platform
