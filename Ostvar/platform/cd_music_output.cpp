/*
 * Checks a track's WAV header, then lets a QAudioSink pull the samples from a QIODevice that
 * begins at the first sample. Both open functions end in the same object and differ only in the
 * source: a file already read past its header, or a buffer over bytes the object keeps. Playback
 * moves one way, from opened through play to stopped, and an object once stopped refuses to play
 * again. The sink's state changes are turned into a single completion, which is queued through
 * post_ rather than called from inside the sink's signal.
 */
#include "Ostvar/platform/cd_music_output.hpp"

#include <QAudioFormat>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>

#include <cstdio>
#include <cstring>

#include "common/bytes.hpp"
#include "media/wav.hpp"

namespace ostvar::platform {

namespace {

namespace le = ov_common::le;
using ov_audio::cd_music::Completion;

std::string decimal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// The default output is looked up when the track is opened and kept, so a later change of the
// system's default does not move this track.
QAudioDevice output_or_default(std::optional<QAudioDevice> device) {
  return device ? *device : QMediaDevices::defaultAudioOutput();
}

}  // namespace

// Accepts only the fixed header form in which the "data" chunk starts at byte 36, so a file with
// an extra chunk before its samples gives none. Zero channels or a zero rate are refused too,
// which keeps the divisor in evidence() above zero.
std::optional<TrackLayout> track_layout(const std::uint8_t* h, std::size_t size) {
  if (size < ov_media::wav::kHeaderBytes || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
      std::memcmp(h + 36, "data", 4) != 0)
    return std::nullopt;
  TrackLayout layout{le::u16_at(h + 22), le::u32_at(h + 24), le::u32_at(h + 40)};
  const bool pcm16 = le::u32_at(h + 16) == 16 && le::u16_at(h + 20) == 1 && le::u16_at(h + 34) == 16;
  if (!pcm16 || layout.channels == 0 || layout.rate == 0) return std::nullopt;
  return layout;
}

CdMusicOutput::CdMusicOutput(std::unique_ptr<QIODevice> source, TrackLayout layout, QAudioDevice device)
    : source_(std::move(source)), layout_(layout), device_(std::move(device)) {}

CdMusicOutput::~CdMusicOutput() { stop(); }

std::unique_ptr<CdMusicOutput> CdMusicOutput::open_file(const std::string& path, std::optional<QAudioDevice> device) {
  auto file = std::make_unique<QFile>(QString::fromStdString(path));
  if (!file->open(QIODevice::ReadOnly)) return nullptr;
  std::uint8_t header[ov_media::wav::kHeaderBytes];
  if (file->read(reinterpret_cast<char*>(header), sizeof header) != static_cast<qint64>(sizeof header)) return nullptr;
  const auto layout = track_layout(header, sizeof header);
  if (!layout) return nullptr;
  // The file stays open just past its header: the sound follows it.
  return std::unique_ptr<CdMusicOutput>(new CdMusicOutput(std::move(file), *layout, output_or_default(device)));
}

std::unique_ptr<CdMusicOutput> CdMusicOutput::open_bytes(std::vector<std::uint8_t> wav,
                                                         std::optional<QAudioDevice> device) {
  const auto layout = track_layout(wav.data(), wav.size());
  // The subtraction cannot wrap, because a layout exists only when the size is at least the
  // header's. Bytes beyond the declared data are allowed and are not played.
  if (!layout || wav.size() - ov_media::wav::kHeaderBytes < layout->data_bytes) return nullptr;
  std::unique_ptr<CdMusicOutput> out(new CdMusicOutput(nullptr, *layout, output_or_default(device)));
  // The bytes move into the object before the buffer takes a pointer to them, since fromRawData
  // does not copy. bytes_ is declared before source_, so it is destroyed after the buffer that
  // reads it.
  out->bytes_ = std::move(wav);
  // The buffer reads the kept bytes in place.
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(
      QByteArray::fromRawData(reinterpret_cast<const char*>(out->bytes_.data()) + ov_media::wav::kHeaderBytes,
                              static_cast<qsizetype>(layout->data_bytes)));
  if (!buffer->open(QIODevice::ReadOnly)) return nullptr;
  out->source_ = std::move(buffer);
  return out;
}

float CdMusicOutput::volume() const { return stopped_ ? 0.0f : volume_; }

void CdMusicOutput::set_volume(float v) {
  if (stopped_) return;
  volume_ = v;
  if (sink_) sink_->setVolume(static_cast<qreal>(v));
}

// A second call while the sink exists answers true without starting the track again.
bool CdMusicOutput::play() {
  if (stopped_ || device_.isNull()) return false;
  if (sink_) return true;
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(layout_.rate));
  format.setChannelCount(layout_.channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device_.isFormatSupported(format)) return false;
  sink_ = std::make_unique<QAudioSink>(device_, format);
  sink_->setVolume(static_cast<qreal>(volume_));
  // Connected before start so that no early state change is missed; post_ as the context ends the
  // connection when it is destroyed.
  QObject::connect(sink_.get(), &QAudioSink::stateChanged, &post_, [this](QAudio::State s) { state_changed(s); });
  sink_->start(source_.get());
  if (sink_->error() != QAudio::NoError) {
    QObject::disconnect(sink_.get(), nullptr, &post_, nullptr);
    sink_->stop();
    sink_.reset();
    return false;
  }
  return true;
}

// Disconnecting comes before the sink is stopped, so the state change that the stop itself causes
// is not taken for a completion.
void CdMusicOutput::stop() {
  stopped_ = true;
  if (!sink_) return;
  QObject::disconnect(sink_.get(), nullptr, &post_, nullptr);
  sink_->stop();
  sink_.reset();
}

// An idle sink alone is not the end, because a sink also goes idle when its source is slow to give
// data; the source must be at its end as well.
void CdMusicOutput::state_changed(QAudio::State state) {
  if (delivered_ || !sink_) return;
  // The track ran out: played to its end. A stop with an error: a failed
  // playback (the file could not be read on).
  if (state == QAudio::IdleState && source_->atEnd())
    deliver(Completion::ended);
  else if (state == QAudio::StoppedState && sink_->error() != QAudio::NoError)
    deliver(Completion::failed);
}

void CdMusicOutput::deliver(Completion how) {
  // Set when the completion is queued, not when it runs, so a further state change in between
  // cannot queue a second one.
  delivered_ = true;
  QMetaObject::invokeMethod(
      &post_,
      [this, how] {
        if (on_completion) on_completion(how);
      },
      Qt::QueuedConnection);
}

std::vector<std::pair<std::string, std::string>> CdMusicOutput::evidence() const {
  const bool playing = sink_ && sink_->state() == QAudio::ActiveState;
  if (stopped_)
    return {{"isPlaying", "false"}, {"currentTime", "0"}, {"duration", "0"},
            {"channels", "0"},      {"sampleRate", "0"},  {"loops", "0"}};
  // Two bytes a sample: 44,100 Hz in stereo is 176,400 bytes a second, so 1,764,000 data bytes
  // give a duration of "10.000".
  const double bytes_per_second = static_cast<double>(layout_.rate) * layout_.channels * 2;
  return {{"isPlaying", playing ? "true" : "false"},
          {"currentTime", decimal(sink_ ? static_cast<double>(sink_->processedUSecs()) / 1e6 : 0.0)},
          {"duration", decimal(static_cast<double>(layout_.data_bytes) / bytes_per_second)},
          {"channels", std::to_string(layout_.channels)},
          {"sampleRate", decimal(layout_.rate)},
          {"loops", "0"}};
}

ov_audio::cd_music::FileBackendFactory cd_music_file_output() {
  return [](const std::string& path) -> std::unique_ptr<ov_audio::cd_music::Backend> {
    return CdMusicOutput::open_file(path);
  };
}

ov_audio::cd_music::BytesBackendFactory cd_music_bytes_output() {
  return [](int, std::vector<std::uint8_t> wav) -> std::unique_ptr<ov_audio::cd_music::Backend> {
    return CdMusicOutput::open_bytes(std::move(wav));
  };
}

}  // namespace ostvar::platform
