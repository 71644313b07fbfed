// The sound effects on the system's sound output through Qt Multimedia: a
// sink of the audio library that hands the mixer's samples (22,050 Hz mono)
// to a QAudioSink, and the timer that keeps it fed from the effect
// playback's mixer. Without an output device the sink refuses to start, so
// the playback reports "sem dispositivo" and the game plays on silently.
#pragma once

#include <QAudioDevice>
#include <QAudioSink>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/effect_playback.hpp"
#include "audio/sinks.hpp"

namespace ostvar::platform {

class SystemSink final : public ov_audio::Sink {
 public:
  // About a tenth of a second of sound waits in the output at most.
  static constexpr std::size_t kBufferSamples = 2'048;

  // On `device`, or on the system's default output when none is given.
  explicit SystemSink(std::optional<QAudioDevice> device = std::nullopt);
  ~SystemSink() override;
  SystemSink(const SystemSink&) = delete;
  SystemSink& operator=(const SystemSink&) = delete;

  // Opens the output; false without a device, or when it refuses 16-bit
  // mono at 22,050 Hz or cannot start. It is tried once: after a refusal it
  // answers false at once, so a caller on another thread (the effect
  // playback on the live queue) never makes the output there.
  bool start() override;
  // Samples the output cannot take now are dropped and counted.
  void write(std::span<const float> samples) override;

  bool started() const { return output_ != nullptr; }
  // The samples the output takes now without waiting (0 when not started).
  std::size_t room() const;
  std::uint64_t written() const { return written_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  QAudioDevice device_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* output_ = nullptr;  // owned by sink_
  bool tried_ = false;
  std::vector<std::int16_t> pcm_;
  std::uint64_t written_ = 0;
  std::uint64_t dropped_ = 0;
};

// Every 10 ms, on the thread that made it, mixes as many samples as the
// sink's output takes.
class EffectsFeed {
 public:
  EffectsFeed(ov_audio::EffectPlayback& playback, SystemSink& sink);
  // One round of the timer.
  void feed();

 private:
  ov_audio::EffectPlayback& playback_;
  SystemSink& sink_;
  QTimer timer_;
};

}  // namespace ostvar::platform
