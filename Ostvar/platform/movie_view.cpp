/*
 * Shows a movie's pictures over a view, drives its frame ticks and plays its sound. The screen
 * keeps the latest picture and repaints on request. The tick timer does no movie work itself: each
 * timeout posts the tick to the serial queue, and post_main brings work back to the thread of the
 * QtMovieThreads object. The sound is copied into a buffer that the audio sink reads while
 * playing.
 */
#include "Ostvar/platform/movie_view.hpp"

#include <QAudioFormat>
#include <QCoreApplication>
#include <QEvent>
#include <QMediaDevices>
#include <QPainter>

#include <cstring>

#include "Ostvar/presentation/surface.hpp"

namespace ostvar::platform {

MovieScreenWidget::MovieScreenWidget(QWidget* view) : QWidget(view) {
  hide();
  view->installEventFilter(this);
}

void MovieScreenWidget::show_screen() {
  // Drops the last movie's picture, so the screen is black until a new one arrives.
  picture_ = QImage();
  setGeometry(parentWidget()->rect());
  show();
  raise();
  update();
}

void MovieScreenWidget::show_picture(const movies::MoviePicture& picture) {
  // QImage only wraps the given pixels; copy() makes the picture independent of the caller's
  // buffer.
  picture_ =
      QImage(picture.rgba.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888).copy();
  update();
}

void MovieScreenWidget::remove_screen() {
  hide();
  picture_ = QImage();
}

bool MovieScreenWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void MovieScreenWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  // The picture keeps its proportions, centred.
  const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  // A 640 x 480 picture on an 800 x 450 screen is fitted to 600 x 450 and starts at x 100, y 0.
  const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

QtMovieThreads::QtMovieThreads(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(8);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (tick_) queue_.post(tick_);
  });
}

void QtMovieThreads::post_movie(std::function<void()> work) { queue_.post(std::move(work)); }

void QtMovieThreads::post_main(std::function<void()> work) {
  // Queued even when called from the object's own thread, so the work never runs inside this call.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void QtMovieThreads::start_ticks(std::function<void()> tick) {
  tick_ = std::move(tick);
  // The first tick goes out at once instead of one interval later.
  queue_.post(tick_);
  timer_.start();
}

void QtMovieThreads::stop_ticks() {
  // Ends further posts; a tick already posted is not withdrawn.
  timer_.stop();
  tick_ = nullptr;
}

double QtMovieThreads::media_time() { return presentation::uptime_seconds(); }

bool QtAudioSink::play(const movies::SoundTrack& track) {
  // The old sink and buffer must go before bytes_ is replaced, since the buffer reads from it.
  stop();
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(track.rate));
  format.setChannelCount(track.channels);
  format.setSampleFormat(QAudioFormat::Int16);
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || !device.isFormatSupported(format)) return false;
  bytes_ = QByteArray(reinterpret_cast<const char*>(track.samples.data()),
                      static_cast<qsizetype>(track.samples.size() * sizeof(std::int16_t)));
  buffer_ = std::make_unique<QBuffer>(&bytes_);
  buffer_->open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->start(buffer_.get());
  return sink_->error() == QAudio::NoError;
}

void QtAudioSink::stop() {
  // The sink stops and goes first because it reads from the buffer.
  if (sink_) sink_->stop();
  sink_.reset();
  buffer_.reset();
}

}  // namespace ostvar::platform
