// `ovtool live ... --audio-out OUT.wav`: a live session's sound effects
// recorded as a player would hear them. After every advance the session's
// captured sound events go through the sound mapper and the effects mixer,
// as the game window's effect playback takes them, and the frame adds its
// share of a second (at the game's normal speed) to a recording written at
// the end as a WAV file, 22,050 Hz mono. The samples come from the sound
// folder of the session's installation (DIR/audio).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "audio/effect_playback.hpp"
#include "audio/sinks.hpp"
#include "bridge/live_session.hpp"

namespace ovtool {

// The frames of a second at the game's normal speed (1x): a frame of the
// recording is 735 samples.
inline constexpr std::uint32_t kLiveFramesPerSecond = 30;

// Takes `--audio-out OUT` out of `args`: OUT, or empty when it is not there;
// false (with `error`) when OUT is missing.
bool take_audio_out(Args& args, std::string& out, std::string& error);

class LiveRecording {
 public:
  // Over the installation `dir`'s sound folder.
  explicit LiveRecording(const std::string& dir);

  // Empty, or why nothing can be recorded (the folder named).
  std::string unavailable() const;
  const std::string& folder() const { return folder_; }

  // Moves up to `max` of the session's waiting sound events into `out`; how many.
  using SoundSource = std::function<std::uint32_t(ov_bridge::SoundEvent* out, std::uint32_t max)>;

  // Hands the session's waiting sound events, taken from `take`, to the
  // playback, each shown to `seen` first (when given), then mixes the sound
  // up to the end of `frame`.
  void after_advance(const SoundSource& take, std::uint32_t frame,
                     const std::function<void(const ov_bridge::SoundEvent&)>& seen);

  // Writes the recording; empty, or a message naming the file and what failed.
  std::string save(const std::string& path) const;
  const std::vector<std::int16_t>& samples() const { return sink_.samples(); }
  std::vector<std::pair<std::string, std::string>> metrics() const { return playback_->metrics(); }
  ov_audio::EffectPlayback& playback() { return *playback_; }

 private:
  std::string folder_;
  ov_audio::RecordingSink sink_;
  std::unique_ptr<ov_audio::EffectPlayback> playback_;
  std::uint64_t mixed_ = 0;
};

// Prints the playback's counters, writes the recording to `path` and says
// so; false (with the message on stderr) when it cannot be written.
bool finish_recording(const LiveRecording& recording, const std::string& path);

}  // namespace ovtool
