/*
 * Records a live session's sound effects frame by frame and saves them as a WAV file. Each
 * after_advance first moves the waiting events into the playback and then mixes samples into the
 * sink up to the end of the frame, so the recording's length follows the frame number and not the
 * number of events.
 */
#include "live_audio.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "audio/sound_folder.hpp"

namespace ovtool {

namespace {

// The folder of the sound samples in an installation, as the import and
// `ovtool mkcd --sounds` lay it out.
constexpr const char* kInstalledSoundFolder = "audio";

ov_audio::SoundEvent mapper_event(const ov_bridge::SoundEvent& e) {
  return {e.kind, e.frame, e.phase, e.site, e.eax, e.edx, e.ebx, e.ecx, e.volume, e.has_volume};
}

}  // namespace

bool take_audio_out(Args& args, std::string& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--audio-out") continue;
    std::size_t at = i;
    const auto value = take_value(args, at, "a WAV file", error);
    if (!value) return false;
    out = std::string(*value);
    // Removes the option and its value together, so later parsing of the arguments sees neither; i
    // still marks the option because take_value was given the copy.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return true;
  }
  return true;
}

LiveRecording::LiveRecording(const std::string& dir)
    : folder_((std::filesystem::path(dir) / kInstalledSoundFolder).string()),
      playback_(std::make_unique<ov_audio::EffectPlayback>(folder_, &sink_)) {}

std::string LiveRecording::unavailable() const {
  if (playback_->enabled()) return {};
  return folder_ + ": no sound folder (A.HED, B.HED, P.HED and P/ are needed; `ovtool mkcd DIR --sounds` writes one)";
}

void LiveRecording::after_advance(const SoundSource& take, std::uint32_t frame,
                                  const std::function<void(const ov_bridge::SoundEvent&)>& seen) {
  ov_bridge::SoundEvent taken[ov_audio::EffectPlayback::kBatch];
  playback_->pump([&](ov_audio::SoundEvent* into, std::uint32_t max) {
    // The smaller of the two limits keeps the source from writing past the local array, whatever
    // the pump asks for.
    const std::uint32_t n = take(taken, std::min<std::uint32_t>(max, std::size(taken)));
    for (std::uint32_t i = 0; i < n; ++i) {
      if (seen) seen(taken[i]);
      into[i] = mapper_event(taken[i]);
    }
    return n;
  });
  // Each frame ends its share of a second: a request made in frame F is
  // heard from F / 30 seconds into the recording.
  const std::uint64_t end = (static_cast<std::uint64_t>(frame) + 1) * ov_audio::kSampleRate / kLiveFramesPerSecond;
  // The end is computed from the start of the recording, so rounding cannot add up: at 22,050
  // samples a second, frame 0 ends at 735 and frame 1 at 1470. Skipped frames are mixed in one go,
  // and a repeated frame adds nothing.
  if (end > mixed_) playback_->mix(static_cast<std::size_t>(end - mixed_));
  mixed_ = std::max(mixed_, end);
}

std::string LiveRecording::save(const std::string& path) const { return sink_.save(path); }

bool finish_recording(const LiveRecording& recording, const std::string& path) {
  for (const auto& [key, value] : recording.metrics()) std::printf("%s %s\n", key.c_str(), value.c_str());
  if (const std::string failed = recording.save(path); !failed.empty()) {
    // Flushed so that the counters printed above come out before the message on stderr.
    std::fflush(stdout);
    say("live", failed);
    return false;
  }
  std::printf("wrote %s: %zu samples at %u Hz\n", path.c_str(), recording.samples().size(), ov_audio::kSampleRate);
  return true;
}

}  // namespace ovtool
