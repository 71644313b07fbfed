/*
 * Converts the mixer's float samples to 16-bit PCM and pushes them into a QAudioSink, with a timer
 * setting the pace. The sink must be started before the EffectsFeed is made, because the feed
 * looks at started() once, in its constructor, and otherwise leaves its timer off. On each round
 * the feed asks for exactly the room the output reports.
 */
#include "Ostvar/platform/effects_output.hpp"

#include <QAudioFormat>
#include <QMediaDevices>

#include <algorithm>

#include "audio/sound_folder.hpp"

namespace ostvar::platform {

SystemSink::SystemSink(std::optional<QAudioDevice> device)
    : device_(device ? *device : QMediaDevices::defaultAudioOutput()) {}

SystemSink::~SystemSink() {
  if (sink_) sink_->stop();
}

bool SystemSink::start() {
  if (output_ != nullptr) return true;
  if (tried_) return false;
  tried_ = true;
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(ov_audio::kSampleRate));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (device_.isNull() || !device_.isFormatSupported(format)) return false;
  sink_ = std::make_unique<QAudioSink>(device_, format);
  sink_->setBufferSize(static_cast<qsizetype>(kBufferSamples * sizeof(std::int16_t)));
  output_ = sink_->start();
  if (output_ == nullptr || sink_->error() != QAudio::NoError) {
    sink_.reset();
    output_ = nullptr;
    return false;
  }
  return true;
}

// Counts whole samples: 4,096 free bytes are room for 2,048.
std::size_t SystemSink::room() const {
  if (output_ == nullptr) return 0;
  return static_cast<std::size_t>(std::max<qsizetype>(sink_->bytesFree(), 0)) / sizeof(std::int16_t);
}

// Each sample ends up in one of the two counters. With 500 samples and room for 300, 200 are
// dropped at once; if the output then takes 400 of the 600 bytes, 200 are written and 100 more
// dropped.
void SystemSink::write(std::span<const float> samples) {
  const std::size_t taken = std::min(samples.size(), room());
  dropped_ += samples.size() - taken;
  if (taken == 0) return;
  pcm_.resize(taken);
  std::transform(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken), pcm_.begin(),
                 ov_audio::to_pcm16);
  const qint64 bytes = static_cast<qint64>(taken * sizeof(std::int16_t));
  const qint64 wrote = output_->write(reinterpret_cast<const char*>(pcm_.data()), bytes);
  const auto kept = static_cast<std::size_t>(std::clamp<qint64>(wrote, 0, bytes)) / sizeof(std::int16_t);
  written_ += kept;
  dropped_ += taken - kept;
}

EffectsFeed::EffectsFeed(ov_audio::EffectPlayback& playback, SystemSink& sink) : playback_(playback), sink_(sink) {
  timer_.setInterval(10);
  timer_.callOnTimeout([this] { feed(); });
  if (sink_.started()) timer_.start();
}

void EffectsFeed::feed() {
  if (const std::size_t room = sink_.room(); room > 0) playback_.mix(room);
}

}  // namespace ostvar::platform
