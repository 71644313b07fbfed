/*
 * Takes a window's picture, encodes it, writes it to disk and hands the outcome back through the
 * event loop. capture_window runs window_picture and then write_png within its own call, so the
 * file is already written, or has failed, when it returns; only the answer waits. Failures travel
 * as an optional text in which an empty value means success, and capture_own_window turns that
 * text into a plain yes or no.
 */
#include "Ostvar/windows/self_checks/window_capture.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdint>
#include <span>
#include <utility>

#include "Ostvar/self_checks/report.hpp"
#include "common/file_io.hpp"

namespace ostvar::windows::self_checks {

std::optional<QImage> window_picture(QWidget& window) {
  if (!window.isVisible() || window.width() <= 0 || window.height() <= 0) return std::nullopt;
  QImage grabbed = window.grab().toImage();
  if (grabbed.isNull()) return std::nullopt;
  // The game picture from each OpenGL view's own framebuffer, in its place.
  QPainter painter(&grabbed);
  // The search is recursive, so views nested deep inside other widgets are found too.
  for (QOpenGLWidget* view : window.findChildren<QOpenGLWidget*>()) {
    // A view on a hidden page would otherwise be painted over the page that is showing.
    if (!view->isVisibleTo(&window) || view->width() <= 0 || view->height() <= 0) continue;
    const QImage frame = view->grabFramebuffer();
    if (frame.isNull()) continue;
    // The place is in the window's logical coordinates, and so is the painter, because the grabbed
    // image carries the screen's pixel ratio. The frame is stretched to fit it.
    const QRect place(view->mapTo(&window, QPoint(0, 0)), view->size());
    painter.drawImage(place, frame);
  }
  painter.end();
  const QSize size(2 * window.width(), 2 * window.height());
  // The factor is fixed: a screen of another density gives the same size.
  QImage picture =
      grabbed.size() == size ? grabbed : grabbed.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // A ratio left over from the screen would make readers of the image see a smaller logical size
  // than its pixels.
  picture.setDevicePixelRatio(1);
  return picture;
}

std::optional<std::string> write_png(const QImage& picture, const std::string& path) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return path + ": the picture could not be encoded as PNG";
  // The span only views the bytes of png, which therefore has to live until the write is over.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                            static_cast<std::size_t>(png.size()));
  if (const int failure = ov_common::file_io::write(path, bytes); failure != 0) {
    return ov_common::file_io::write_error(path, failure);
  }
  return std::nullopt;
}

void capture_window(QWidget* window, const std::string& path,
                    std::function<void(const std::optional<std::string>& failure)> completion) {
  std::optional<std::string> failure;
  if (window == nullptr) {
    failure = path + ": no window to capture; nothing written";
  } else if (const auto picture = window_picture(*window)) {
    failure = write_png(*picture, path);
  } else {
    failure = path + ": the window is not shown; nothing written";
  }
  if (failure) ostvar::self_checks::note_unwritten_output();
  // Always later, on the main thread, once.
  QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion), failure] {
    if (completion) completion(failure);
  });
}

void capture_own_window(QWidget* window, const std::string& path, std::function<void(bool written)> completion) {
  capture_window(window, path, [completion = std::move(completion)](const std::optional<std::string>& failure) {
    if (completion) completion(!failure);
  });
}

}  // namespace ostvar::windows::self_checks
