// The AVI player's surroundings in Qt: the movie screen laid over the game
// view (pictures kept in proportion, centred on black), the movie queue and
// its 8 ms frame timer, and the movie's sound through Qt Multimedia.
#pragma once

#include <QAudioSink>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "Ostvar/movies/movie_player.hpp"
#include "Ostvar/session/serial_queue.hpp"

namespace ostvar::platform {

// A black layer over a view that follows its size.
class MovieScreenWidget : public QWidget, public movies::MovieScreen {
  Q_OBJECT

 public:
  explicit MovieScreenWidget(QWidget* view);
  void show_screen() override;
  void show_picture(const movies::MoviePicture& picture) override;
  void remove_screen() override;
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QImage picture_;
};

// The movie queue, the frame timer on the main thread that hands each tick to
// it, and the uptime clock.
class QtMovieThreads : public QObject, public movies::MovieThreads {
  Q_OBJECT

 public:
  explicit QtMovieThreads(QObject* parent = nullptr);
  void post_movie(std::function<void()> work) override;
  void post_main(std::function<void()> work) override;
  void start_ticks(std::function<void()> tick) override;
  void stop_ticks() override;
  double media_time() override;

 private:
  QTimer timer_;
  std::function<void()> tick_;
  session::SerialQueue queue_{"ostvar.original-movie"};
};

// The movie's sound on the default audio output.
class QtAudioSink : public movies::AudioSink {
 public:
  bool play(const movies::SoundTrack& track) override;
  void stop() override;

 private:
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<QBuffer> buffer_;
  QByteArray bytes_;
};

}  // namespace ostvar::platform
