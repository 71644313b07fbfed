/*
 * Draws 800x600 palette-indexed pictures with OpenGL and passes Qt's mouse, wheel and key events
 * to input_ in the view's own terms. Pictures come by two routes: the presenter's callbacks ask
 * for a repaint, which may happen from another thread, while present() copies a picture and draws
 * it at once. Both meet in paintGL, which notes in last_drawn_ what it drew, and presented_swap
 * then reports that picture with its time once Qt has swapped. A failure while setting up OpenGL
 * is kept in setup_failure_, after which paintGL only clears to black and present() returns the
 * failure.
 */
#include "Ostvar/platform/game_view.hpp"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstring>

#include "Ostvar/platform/key_translation.hpp"
#include "Ostvar/platform/marker_overlay.hpp"
#include "Ostvar/platform/palette_shader.hpp"
#include "Ostvar/presentation/palette_surface.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"

namespace ostvar::platform {

namespace {

// Without a description the domain stands in for it, so the text is not empty as long as the
// domain is not.
ViewError error(const char* domain, std::string description = {}) {
  return ViewError{domain, 1, description.empty() ? domain : std::move(description)};
}

input::Point point_of(const QPointF& p) { return {p.x(), p.y()}; }

// The view's shaders need OpenGL 3.3.
std::optional<ViewError> version_refusal(const QSurfaceFormat& actual) {
  // The pair compares the major number first, so 4.1 passes although its minor number is below 3,
  // and 3.2 is refused.
  if (actual.version() >= qMakePair(3, 3)) return std::nullopt;
  return error("OpenGLUnavailable", "OpenGLUnavailable: OpenGL 3.3 is needed, the system gives " +
                                        std::to_string(actual.majorVersion()) + "." +
                                        std::to_string(actual.minorVersion()));
}

}  // namespace

// Creates a throwaway context to learn the version, so it can be asked before a view exists. It
// uses the application's default surface format, not the one the constructor sets on the view.
std::optional<ViewError> GameView::opengl_unavailable() {
  QOpenGLContext context;
  context.setFormat(QSurfaceFormat::defaultFormat());
  if (!context.create()) return error("OpenGLUnavailable", "OpenGLUnavailable: no OpenGL context");
  return version_refusal(context.format());
}

GameView::GameView(input::HotkeyRouter* router, QWidget* parent)
    : QOpenGLWidget(parent), input_(presentation::uptime_seconds, router) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  // The format has to be set before the widget is first shown, because QOpenGLWidget makes its
  // context then.
  setFormat(format);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent would not
  // see the pointer just passing over.
  setMouseTracking(true);
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] { presented_swap(); });
  input_.set_focus(this);
  // A key release that repeats_ holds back is handed on when this timer runs out, unless a later
  // event settles it first.
  release_wait_.setSingleShot(true);
  release_wait_.setInterval(kReleaseWaitMs);
  connect(&release_wait_, &QTimer::timeout, this, [this] {
    if (const auto released = repeats_.flush()) hand_on(*released);
  });
}

void GameView::take_focus() { setFocus(Qt::MouseFocusReason); }

bool GameView::has_key_focus() { return window() != nullptr && window()->isActiveWindow() && hasFocus(); }

GameView::~GameView() {
  // The callbacks capture this view, so they are emptied before anything they would touch is torn
  // down.
  if (presenter_) {
    presenter_->on_running({});
    presenter_->on_new_picture({});
  }
  // The textures, the vertex array and the program belong to the view's context, which must be
  // current while they are deleted.
  makeCurrent();
  if (surface_texture_ != 0) glDeleteTextures(1, &surface_texture_);
  if (palette_texture_ != 0) glDeleteTextures(1, &palette_texture_);
  vao_.reset();
  program_.reset();
  doneCurrent();
}

// Makes the presenter on first use. It is given the current smooth_ here because set_smooth_filter
// can forward a change only to a presenter that already exists.
presentation::Presenter& GameView::play_presenter() {
  if (!presenter_) {
    presenter_ = std::make_unique<presentation::Presenter>(presentation::uptime_seconds);
    presenter_->set_smooth_filter(smooth_);
    // The presenter may be started and fed from another thread.
    presenter_->on_running([this](bool on) {
      if (on) request_paint();
    });
    presenter_->on_new_picture([this] { request_paint(); });
  }
  return *presenter_;
}

// Any number of requests made before the view's thread gets to them become one queued call: the
// first sets the flag and the others return at once. The flag is cleared before update(), so a
// request arriving after that queues a new call and is not lost.
void GameView::request_paint() {
  if (paint_requested_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        paint_requested_ = false;
        update();
      },
      Qt::QueuedConnection);
}

void GameView::start_presenting() { play_presenter().start(presentation::uptime_seconds()); }

// Paints straight into the view's framebuffer instead of waiting for Qt's next paint event, so it
// has to make the context current and bind the framebuffer itself. The closing update() has Qt
// compose the window again. Nothing happens before the context exists.
void GameView::draw_tick() {
  if (!isValid()) return;
  makeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  paintGL();
  doneCurrent();
  update();
}

// Works in logical pixels with the window's pixel ratio beside them, taken as 1 while there is no
// window. None is returned when no policy can be made from these values.
std::optional<ov_media::viewport::Policy> GameView::viewport() const {
  const double scale = window() != nullptr ? window()->devicePixelRatioF() : 1.0;
  auto policy =
      ov_media::viewport::Policy::make({0, 0, static_cast<double>(width()), static_cast<double>(height())}, scale,
                                       ov_media::viewport::Mode::continuous_fit, ov_media::viewport::YAxis::down);
  if (!policy) return std::nullopt;
  return *policy;
}

// Each failure is stored, not thrown, and the first two return early with program_ or vao_ not
// ready for use. Drawing must therefore be preceded by the setup_failure_ check in paintGL.
void GameView::initializeGL() {
  initializeOpenGLFunctions();
  if (auto refused = version_refusal(context()->format())) {
    setup_failure_ = std::move(refused);
    return;
  }
  program_ = std::make_unique<QOpenGLShaderProgram>();
  if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kPaletteVertexShader) ||
      !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kPaletteFragmentShader) || !program_->link()) {
    setup_failure_ = error("OpenGLShaderCompilation", "OpenGLShaderCompilation: " + program_->log().toStdString());
    return;
  }
  vao_ = std::make_unique<QOpenGLVertexArrayObject>();
  vao_->create();
  glGenTextures(1, &surface_texture_);
  glGenTextures(1, &palette_texture_);
  // Rows are packed one after another, with no padding between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, surface_texture_);
  // An integer texture can only be sampled with nearest filtering, and the default minifying
  // filter would also expect mipmaps. Smoothing is therefore left to the shader, through its
  // "smoothing" uniform.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // One byte a pixel, kept as an unsigned integer so that the shader reads the palette index
  // itself and not a fraction of 255. Storage is reserved once here, and each draw only replaces
  // its contents.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, 800, 600, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, palette_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The palette is a texture of 256 by 1, three bytes a colour, 768 bytes in all.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  if (glGetError() != GL_NO_ERROR) setup_failure_ = error("OpenGLAllocationFailed");
}

void GameView::resizeGL(int, int) { update_geometry(); }

// Input and waypoint markers both depend on the view's size and pixel ratio, so they are brought
// up to date together.
void GameView::update_geometry() {
  const double scale = window() != nullptr ? window()->devicePixelRatioF() : 1.0;
  input_.set_geometry(width(), height(), scale);
  layout_waypoints();
}

// Needs the context current, the target framebuffer bound and a setup that succeeded. The surface
// must hold 480,000 bytes and the palette 768, since GL reads that many from the bare pointers.
// The result is false when GL reports an error, and the callers then do not count the picture as
// shown.
bool GameView::upload_and_draw(const std::uint8_t* surface, const std::uint8_t* palette, bool smooth) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, surface_texture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 800, 600, GL_RED_INTEGER, GL_UNSIGNED_BYTE, surface);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, palette_texture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_BYTE, palette);
  const qreal ratio = devicePixelRatioF();
  // The viewport is in device pixels: a view of 1000x700 at a ratio of 1.5 draws into 1500x1050.
  // The lower bound of 1 keeps a collapsed view from giving the shader a zero target size.
  const float w = static_cast<float>(std::max(1.0, width() * ratio));
  const float h = static_cast<float>(std::max(1.0, height() * ratio));
  glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  program_->bind();
  program_->setUniformValue("surface", 0);
  program_->setUniformValue("palette", 1);
  glUniform1ui(program_->uniformLocation("smoothing"), smooth ? 1u : 0u);
  program_->setUniformValue("target", w, h);
  // No vertex data is supplied, so the vertex shader has to place the three corners itself. A core
  // profile still refuses to draw without a bound vertex array.
  vao_->bind();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  vao_->release();
  program_->release();
  return glGetError() == GL_NO_ERROR;
}

// Chooses the picture in a fixed order: a presenter that is presenting, then the presenter's last
// picture if that was the latest shown, then the direct picture. When the chosen route yields
// nothing to draw, the view is cleared to black.
void GameView::paintGL() {
  ++paints_;
  // Cleared first, so a swap that follows a black, failed or repeated picture is not reported as a
  // presentation.
  last_drawn_.reset();
  if (setup_failure_) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  if (presenter_ && presenter_->presenting()) {
    const double t0 = presentation::uptime_seconds();
    if (const auto draw = presenter_->begin_draw()) {
      const double t1 = presentation::uptime_seconds();
      if (upload_and_draw(draw->surface, draw->palette, draw->smooth)) {
        // The two times are separate: first the wait for begin_draw, then the upload and the draw
        // calls.
        presenter_->submitted(*draw, t1 - t0, presentation::uptime_seconds() - t1, 0);
        last_drawn_ = Shown{true, draw->epoch, draw->frame};
        shown_any_ = true;
        shown_from_presenter_ = true;
      } else {
        presenter_->drawing_failed(*draw, "OpenGLCommandFailed: GL error");
      }
      return;
    }
  } else if (presenter_ && shown_from_presenter_) {
    // Presenting stopped (the game paused or stopped): a repaint, or a
    // read-back of the view's framebuffer, shows the last picture again
    // instead of an empty view.
    if (const auto draw = presenter_->begin_draw()) {
      const bool drawn = upload_and_draw(draw->surface, draw->palette, draw->smooth);
      // Reported as a repeat, and last_drawn_ stays empty, so showing an old picture again does
      // not raise the presented count.
      presenter_->repeated(*draw);
      if (drawn) return;
    }
  } else if (!direct_surface_.empty()) {
    if (upload_and_draw(direct_surface_.data(), direct_palette_.data(), smooth_)) {
      last_drawn_ = Shown{false, 0, 0};
      shown_any_ = true;
      shown_from_presenter_ = false;
      return;
    }
  }
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Runs on Qt's frameSwapped signal, so the time noted is that of the swap and not of the drawing.
// The presenter gets the epoch and frame back to match the swap with its picture; direct pictures
// only have their time stored for the test figures.
void GameView::presented_swap() {
  if (!last_drawn_) return;
  const double now = presentation::uptime_seconds();
  if (last_drawn_->from_presenter) {
    if (presenter_) presenter_->presented(last_drawn_->epoch, last_drawn_->frame, now);
  } else {
    const std::lock_guard<std::mutex> hold(test_lock_);
    test_presented_.push_back(now);
  }
}

// Draws one picture synchronously and succeeds only if paintGL really drew it. The checks run from
// cheap to costly, and the picture is stored before the context is checked, so a later repaint can
// still show it when this call fails for want of a context.
ov_common::Expected<void, ViewError> GameView::present(presentation::SurfaceView surface,
                                                       presentation::PaletteView palette) {
  if (setup_failure_) return ov_common::fail(*setup_failure_);
  if (!isVisible() || window() == nullptr || window()->windowHandle() == nullptr) {
    return ov_common::fail(error("OpenGLDrawableUnavailable", "OpenGLDrawableUnavailable: the view is not shown"));
  }
  direct_surface_.assign(surface.begin(), surface.end());
  direct_palette_.assign(palette.begin(), palette.end());
  // The direct picture is the newest from now on.
  shown_from_presenter_ = false;
  if (!isValid()) return ov_common::fail(error("OpenGLUnavailable", "OpenGLUnavailable: no OpenGL context"));
  // Draw at once into the view's framebuffer and wait until the GPU has
  // finished; the window shows it at its next composition.
  makeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  paintGL();
  glFinish();
  doneCurrent();
  if (setup_failure_) return ov_common::fail(*setup_failure_);
  // last_drawn_ is empty after a failed draw and marked as the presenter's when that was
  // presenting and took the paint. Either way the picture given here was not drawn.
  if (!last_drawn_ || last_drawn_->from_presenter) {
    return ov_common::fail(error("OpenGLCommandFailed", "OpenGLCommandFailed: GPU command failed"));
  }
  ++presented_frames_;
  update();
  return {};
}

std::vector<double> GameView::direct_presented_times(double since) const {
  const std::lock_guard<std::mutex> hold(test_lock_);
  std::vector<double> out;
  for (const double t : test_presented_) {
    if (t >= since) out.push_back(t);
  }
  return out;
}

// Both ends of the interval count. With 120 swaps in a span of 2 seconds display_fps is 60; the
// lowest one-second rate is filled in only when detailed figures are asked for and at least one
// second was counted.
presentation::DirectMetrics GameView::test_metrics(double start, double end, bool detailed) const {
  const std::lock_guard<std::mutex> hold(test_lock_);
  std::int64_t presented = 0;
  for (const double t : test_presented_) presented += (start <= t && t <= end) ? 1 : 0;
  // The floor of a microsecond avoids dividing by zero when start and end are equal.
  const double duration = std::max(end - start, 0.000001);
  presentation::DirectMetrics m;
  m.presented = presented;
  m.display_fps = static_cast<double>(presented) / duration;
  if (detailed) m.one_second_presentations = presentation::one_second_counts(test_presented_, start, end, 0);
  if (!m.one_second_presentations.empty())
    m.min_one_second_fps = *std::min_element(m.one_second_presentations.begin(), m.one_second_presentations.end());
  return m;
}

// Reads the view back, compares it with the given surface and palette, and writes the PNG only
// when they agree. A mismatch therefore leaves no file behind.
ov_common::Expected<CaptureEvidence, ViewError> GameView::capture(const std::string& path,
                                                                  presentation::SurfaceView surface,
                                                                  presentation::PaletteView palette) {
  if (!shown_any_) {
    return ov_common::fail(error("OpenGLReadbackUnavailable", "OpenGLReadbackUnavailable: nothing was shown yet"));
  }
  // Qt reads the view's framebuffer back (drawing the current frame again).
  const QImage grabbed = grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
  if (grabbed.isNull()) return ov_common::fail(error("OpenGLReadbackFailed"));
  const int w = grabbed.width();
  const int h = grabbed.height();
  if (const auto at = presentation::first_mismatch(
          grabbed.constBits(), static_cast<std::size_t>(grabbed.bytesPerLine()), w, h, surface, palette)) {
    // The code names the pixel as a row pitch of whole 256 bytes counts it.
    const std::size_t stride = static_cast<std::size_t>(grabbed.bytesPerLine());
    const std::size_t y = *at / stride;
    const std::size_t x = (*at % stride) / 4;
    // At a width of 800 a row has 3,200 bytes and the pitch rounds up to 3,328. A mismatch at byte
    // 6,440 is pixel (10, 2), and its code is 2 * 3,328 + 40 = 6,696.
    const std::size_t pitch = (static_cast<std::size_t>(w) * 4 + 255) / 256 * 256;
    ViewError e = error("OpenGLReadbackPixelMismatch");
    e.code = static_cast<std::int64_t>(y * pitch + x * 4);
    e.description = "OpenGLReadbackPixelMismatch: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                    ") differs from the surface through the palette";
    return ov_common::fail(std::move(e));
  }
  // Encoded in memory first, so that the hash is taken over the very bytes handed to the file.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!grabbed.save(&buffer, "PNG")) return ov_common::fail(error("OpenGLEvidenceEncoding"));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                            static_cast<std::size_t>(png.size()));
  if (const int failure = ov_common::file_io::write(path, bytes); failure != 0) {
    // Here the code is the writer's own failure number, not the usual 1.
    return ov_common::fail(ViewError{"OpenGLEvidenceWrite", failure, ov_common::file_io::write_error(path, failure)});
  }
  return CaptureEvidence{static_cast<std::int64_t>(w) * h, path, ov_common::sha256::hex_of(bytes)};
}

void GameView::set_smooth_filter(bool on) {
  smooth_ = on;
  if (presenter_) presenter_->set_smooth_filter(on);
}

void GameView::set_hides_system_cursor(bool hide) {
  if (hide == hides_cursor_) return;
  hides_cursor_ = hide;
  if (hide) {
    setCursor(Qt::BlankCursor);
  } else {
    unsetCursor();
  }
}

void GameView::show_waypoints(const presentation::OrderQueueMarkers& markers) {
  waypoints_ = markers;
  layout_waypoints();
}

// Called for new markers and for each change of geometry, since marker positions depend on the
// view's size. The overlay is made once and reused; if no policy or geometry can be worked out, it
// keeps what it showed before.
void GameView::layout_waypoints() {
  // An empty set makes no overlay; one shown before keeps its overlay, emptied.
  if (waypoints_.empty() && overlay_ == nullptr) return;
  const auto policy = viewport();
  if (!policy) return;
  const auto geometry = presentation::marker_geometry(waypoints_, *policy);
  if (!geometry) return;
  if (overlay_ == nullptr) {
    overlay_ = new MarkerOverlay(this);
    overlay_->show();
  }
  overlay_->set_geometry(*geometry);
  overlay_->raise();
}

// Input: Qt's events in the view's terms.

void GameView::mouseMoveEvent(QMouseEvent* event) {
  const auto mods = modifiers_of(event->modifiers());
  // A held left button makes the move a drag even when other buttons are down too. A move with
  // only other buttons held is not passed on.
  if (event->buttons().testFlag(Qt::LeftButton)) {
    input_.left_dragged(point_of(event->position()), mods);
  } else if (event->buttons() == Qt::NoButton) {
    input_.mouse_moved(point_of(event->position()), mods);
  }
}

void GameView::mousePressEvent(QMouseEvent* event) {
  const auto mods = modifiers_of(event->modifiers());
  if (event->button() == Qt::LeftButton) input_.left_down(point_of(event->position()), mods, 1);
  if (event->button() == Qt::RightButton) input_.right_down(point_of(event->position()), mods);
}

// Qt sends this event in place of the second press, so it must count as a button going down or
// that press would be lost. The left button passes a click count of 2, while the right button has
// no count and is treated as another press.
void GameView::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto mods = modifiers_of(event->modifiers());
  if (event->button() == Qt::LeftButton) input_.left_down(point_of(event->position()), mods, 2);
  if (event->button() == Qt::RightButton) input_.right_down(point_of(event->position()), mods);
}

void GameView::mouseReleaseEvent(QMouseEvent* event) {
  const auto mods = modifiers_of(event->modifiers());
  if (event->button() == Qt::LeftButton) input_.left_up(point_of(event->position()), mods);
  if (event->button() == Qt::RightButton) input_.right_up(point_of(event->position()), mods);
}

void GameView::leaveEvent(QEvent* event) {
  // In full screen the pointer leaving the picture reports its edge pixel.
  QWidget* top = window();
  if (top != nullptr && top->isActiveWindow() && top->isFullScreen()) {
    // A leave event carries no position of its own here, so the pointer's place is taken from the
    // screen and mapped into the view.
    const QPointF at = mapFromGlobal(QCursor::pos());
    input_.pointer_left(point_of(at), modifiers_of(QGuiApplication::keyboardModifiers()));
  }
  QOpenGLWidget::leaveEvent(event);
}

void GameView::wheelEvent(QWheelEvent* event) {
  using Phase = input::ViewInput::ScrollPhase;
  Phase phase = Phase::none;
  switch (event->phase()) {
    case Qt::ScrollBegin:
      phase = Phase::began;
      break;
    case Qt::ScrollUpdate:
      phase = Phase::changed;
      break;
    case Qt::ScrollEnd:
      phase = Phase::ended;
      break;
    case Qt::ScrollMomentum:
      phase = Phase::momentum;
      break;
    case Qt::NoScrollPhase:
      break;
  }
  // Devices that report pixels, such as touchpads, are taken as precise. Otherwise the angle is
  // used, where 120 is one wheel notch: 240 gives 2.0 and 60 gives 0.5.
  const bool precise = !event->pixelDelta().isNull();
  const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
  input_.scroll(delta, precise, phase);
  event->accept();
}

bool GameView::hand_on(const input::ViewKey& key) {
  return key.down ? input_.key_down(key.code, key.modifiers, key.repeat) : input_.key_up(key.code, key.modifiers);
}

// None means the key has no code here and the event goes on to Qt. Otherwise repeats_ decides what
// is passed on now, which may be nothing, this key, or several keys in order.
std::optional<bool> GameView::take_key(const QKeyEvent& event) {
  const auto code = key_code(event);
  if (!code) return std::nullopt;
  const input::ViewKey key{*code, modifiers_of(event.modifiers()), event.type() == QEvent::KeyPress,
                           event.isAutoRepeat()};
  // The event's own answer, or handled when it was held back or dropped.
  bool handled = true;
  for (const input::ViewKey& k : repeats_.take(key, event.timestamp())) {
    const bool answer = hand_on(k);
    // Only the answer for the key of this event counts, not that for another key handed on in the
    // same round.
    if (k.down == key.down && k.code == key.code) handled = answer;
  }
  // Starting the timer again while it runs begins the wait afresh.
  if (repeats_.holding()) release_wait_.start();
  return handled;
}

void GameView::keyPressEvent(QKeyEvent* event) {
  if (take_key(*event).value_or(false)) {
    event->accept();
    return;
  }
  QOpenGLWidget::keyPressEvent(event);
}

void GameView::keyReleaseEvent(QKeyEvent* event) {
  // A repeat's release keeps the key down; a release may wait for the press
  // that would make it a repeat.
  if (take_key(*event).value_or(false)) {
    event->accept();
    return;
  }
  QOpenGLWidget::keyReleaseEvent(event);
}

void GameView::focusInEvent(QFocusEvent* event) {
  QOpenGLWidget::focusInEvent(event);
  input_.focus_gained(window() != nullptr && window()->isActiveWindow());
}

// A release still held back is handed on before input_ hears of the lost focus, so the key goes up
// in its proper order. The timer is stopped first because nothing is left for it to flush.
void GameView::focusOutEvent(QFocusEvent* event) {
  release_wait_.stop();
  if (const auto released = repeats_.flush()) hand_on(*released);
  input_.focus_lost();
  QOpenGLWidget::focusOutEvent(event);
}

// Catches keys before QWidget::event, which would use Tab to move the focus. Presses of Shift,
// Control, Alt and Meta end here as well, so they do not go through take_key and its repeat
// handling.
bool GameView::event(QEvent* event) {
  // Modifier presses alone reach the router as a change of held modifiers.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Tab is a key of the game (the minimap), not a move of the focus.
        if (event->type() == QEvent::KeyPress) {
          keyPressEvent(key);
        } else {
          keyReleaseEvent(key);
        }
        // Accepted whatever the handler answered, so an unused Tab does not travel on to the
        // parent widget.
        key->accept();
        return true;
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_Meta:
        input_.activate_keys();
        input_.modifiers_changed(modifiers_of(key->modifiers()));
        return true;
      default:
        break;
    }
  }
  if (event->type() == QEvent::WindowActivate) input_.activate_keys();
  return QOpenGLWidget::event(event);
}

}  // namespace ostvar::platform
