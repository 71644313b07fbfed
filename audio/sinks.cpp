/*
 * Turns the mixer's float samples into 16-bit ones and gathers them in memory, so the recording so
 * far can be built into a WAV file or saved.
 */
#include "audio/sinks.hpp"

#include <cmath>

#include "audio/sound_folder.hpp"
#include "common/file_io.hpp"
#include "media/wav.hpp"

namespace ov_audio {

std::int16_t to_pcm16(float v) {
  // Written negated so that NaN also lands here, giving -32768.
  if (!(v > -1.0f)) return -32768;
  if (v >= 1.0f) return 32767;
  const long r = std::lround(static_cast<double>(v) * 32768.0);
  // 0.99999 scales to 32767.67 and rounds to 32768, one too many for 16 bits.
  return static_cast<std::int16_t>(r > 32767 ? 32767 : r);
}

void RecordingSink::write(std::span<const float> samples) {
  samples_.reserve(samples_.size() + samples.size());
  for (const float v : samples) samples_.push_back(to_pcm16(v));
}

std::vector<std::uint8_t> RecordingSink::wav() const { return ov_media::wav::file(samples_, 1, kSampleRate); }

std::string RecordingSink::save(const std::string& path) const {
  const auto bytes = wav();
  const int error = ov_common::file_io::write(path, bytes);
  if (error == 0) return {};
  return ov_common::file_io::write_error(path, error);
}

}  // namespace ov_audio
