// The CD music's sound output through Qt Multimedia: the backend the CD
// music player plays a track on. It plays one track's WAV file (a verified
// track file, or the bytes cut from the raw CD image) once on an output
// device and tells the player how the playback ended, always later, on the
// thread that made it, and never after the backend is gone.
#pragma once

#include <QAudioDevice>
#include <QAudioSink>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/cd_music_player.hpp"

namespace ostvar::platform {

// The PCM layout a track's 44-byte WAV header gives.
struct TrackLayout {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint64_t data_bytes = 0;
};
// The layout of the 44-byte header the CD music tracks are delivered with
// (16-bit PCM); none for anything else.
std::optional<TrackLayout> track_layout(const std::uint8_t* header, std::size_t size);

class CdMusicOutput final : public ov_audio::cd_music::Backend {
 public:
  // Over a track file, or a track's WAV bytes; on `device`, or the system's
  // default output. None when the file cannot be opened or its header is
  // not a track's.
  static std::unique_ptr<CdMusicOutput> open_file(const std::string& path,
                                                  std::optional<QAudioDevice> device = std::nullopt);
  static std::unique_ptr<CdMusicOutput> open_bytes(std::vector<std::uint8_t> wav,
                                                   std::optional<QAudioDevice> device = std::nullopt);
  ~CdMusicOutput() override;
  CdMusicOutput(const CdMusicOutput&) = delete;
  CdMusicOutput& operator=(const CdMusicOutput&) = delete;

  float volume() const override;
  void set_volume(float v) override;
  // False (refused) without an output device, after `stop`, or when the
  // device refuses the track's format or cannot start.
  bool play() override;
  void stop() override;
  // "isPlaying", "currentTime", "duration", "channels", "sampleRate" and
  // "loops"; after `stop` all but the first are 0.
  std::vector<std::pair<std::string, std::string>> evidence() const override;

 private:
  CdMusicOutput(std::unique_ptr<QIODevice> source, TrackLayout layout, QAudioDevice device);
  void deliver(ov_audio::cd_music::Completion how);
  void state_changed(QAudio::State state);

  std::vector<std::uint8_t> bytes_;    // the WAV of a track cut from the image
  std::unique_ptr<QIODevice> source_;  // the track's sound
  TrackLayout layout_;
  QAudioDevice device_;
  std::unique_ptr<QAudioSink> sink_;
  float volume_ = 1.0f;
  bool stopped_ = false;
  bool delivered_ = false;
  // Completions are posted through it: destroyed with the backend, it takes
  // any still waiting with it.
  QObject post_;
};

// The factories the CD music player takes: the system's default output.
ov_audio::cd_music::FileBackendFactory cd_music_file_output();
ov_audio::cd_music::BytesBackendFactory cd_music_bytes_output();

}  // namespace ostvar::platform
