/*
 * Turns the game's sound requests into mixed audio. pump and event_tick pass requests to the
 * mapper, drain collects the commands it answers with, and apply carries them out on voices, from
 * which mix builds each block for the sink. The way back is the finished_ list: handles whose
 * sound has ended wait there until the next pump tells the mapper. lock_ guards the voices,
 * bindings and finished handles that both sides use, and mix never touches the mapper.
 */
#include "audio/effect_playback.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/sound_folder.hpp"
#include "common/file_io.hpp"
#include "common/sound_addresses.hpp"

namespace ov_audio {

namespace {

namespace file_io = ov_common::file_io;

// The legacy variable an event movie's sound depends on, and the request it makes.
constexpr std::uint32_t kMovieSoundCell = ov_common::sound_addresses::kEventSoundHandle;
// Only the frame differs from one request to the next.
constexpr SoundEvent movie_sound(std::uint32_t frame) {
  return {static_cast<std::uint32_t>(SoundEventKind::Play), frame, 3, 0x45827F, 'A', 0x40200, 0x496CD4, 1, 256, 1};
}

std::string joined(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

EffectPlayback::EffectPlayback(std::string folder, Sink* sink)
    : folder_(std::move(folder)), sink_(sink), events_(kBatch), commands_(kBatch) {
  // The three bank headers, read whole; a file that cannot be read is skipped.
  for (const char letter : {'A', 'B', 'P'}) {
    // A skipped header leaves fewer than three banks, which makes the sound absent below.
    auto read = file_io::read_regular(joined(folder_, std::string(1, letter) + ".HED"), kBankFileLimit);
    if (read.ok()) banks_.emplace_back(static_cast<std::uint8_t>(letter), std::move(read.bytes));
  }
  std::error_code error;
  // The error code form does not throw; a failed check counts as an absent folder.
  const bool samples_of_p = std::filesystem::exists(joined(folder_, "P"), error);
  availability_ = banks_.size() == 3 && samples_of_p ? kAvailable : kAbsent;
  if (availability_ == kAvailable) {
    voices_.resize(kInitialVoices);
    for (std::size_t i = 0; i < kInitialVoices; ++i) idle_.push_back(i);
    // Without a working sink the state is kNoDevice, not kAbsent: the mapper still runs and takes
    // requests, and plays are reported as finished without sounding.
    device_available_ = sink_ != nullptr && sink_->start();
    if (!device_available_) availability_ = kNoDevice;
  }
  // Comes last because the availability decides whether a mapper is made.
  reset();
}

EffectPlayback::~EffectPlayback() { audio_free(mapper_); }

// Starts over with a new mapper and no bound handles, while decoded samples stay cached. The
// numbers in generations_ go on counting, so a handle used again does not repeat an old one.
void EffectPlayback::reset() {
  audio_free(mapper_);
  mapper_ = nullptr;
  if (availability_ != kAbsent) {
    Mapper* fresh = audio_create();
    for (const auto& [letter, bytes] : banks_) {
      if (fresh == nullptr) break;
      // One bank that does not load makes the sound absent for good: later resets see kAbsent and
      // make no mapper.
      if (audio_load_bank(fresh, letter, bytes.data(), bytes.size()) != 0) {
        audio_free(fresh);
        fresh = nullptr;
        availability_ = kAbsent;
      }
    }
    mapper_ = fresh;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  // These handles belonged to the old mapper and mean nothing to the new one.
  finished_.clear();
  for (const auto& [handle, binding] : buffers_) {
    voices_[binding.voice].playing = false;
    idle_.push_back(binding.voice);
  }
  buffers_.clear();
}

void EffectPlayback::pump(const SoundEventSource& source) {
  if (mapper_ == nullptr || !source) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Endings are told before the new requests, so the mapper handles those knowing which sounds
    // are over.
    for (const std::uint32_t handle : finished_) audio_device_stopped(mapper_, handle);
    finished_.clear();
  }
  for (;;) {
    // The cap keeps the loop inside events_ even if the source answers with more than it was asked
    // for.
    const std::uint32_t n = std::min(source(events_.data(), kBatch), kBatch);
    if (n == 0) break;
    for (std::uint32_t i = 0; i < n; ++i) (void)audio_request(mapper_, &events_[i]);
    requests_ += n;
    // A batch that is not full means the source has run dry, which saves another call.
    if (n < kBatch) break;
  }
  drain();
}

void EffectPlayback::event_tick(std::uint32_t frame) {
  // A reference of 0xFFFFFFFF means there is nothing to request; such a tick is not counted.
  if (mapper_ == nullptr || audio_reference(mapper_, kMovieSoundCell) == 0xFFFFFFFF) return;
  const SoundEvent event = movie_sound(frame);
  (void)audio_request(mapper_, &event);
  ++requests_;
  ++event_ticks_;
  drain();
}

// Empties the mapper's command queue batch by batch. A Create command gets its sample's path here,
// while the mapper can be asked; if it names no sample, the path stays empty and the buffer will
// be silent. on_batch sees each batch before it is applied.
void EffectPlayback::drain() {
  for (;;) {
    const std::uint32_t n = audio_commands(mapper_, commands_.data(), kBatch);
    if (n == 0) break;
    command_count_ += n;
    std::vector<PlannedCommand> batch;
    batch.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      PlannedCommand planned{commands_[i], {}};
      std::uint32_t bank = 0, sample = 0, variant = 0;
      if (commands_[i].op == static_cast<std::uint32_t>(AudioOp::Create) &&
          audio_sample(mapper_, commands_[i].source, &bank, &sample, &variant) == 0)
        planned.path = sample_path(bank, sample, variant);
      batch.push_back(std::move(planned));
    }
    if (on_batch) on_batch(batch);
    apply(batch);
  }
}

// Takes hundredths of a decibel to a linear factor: 0 gives 1, -2000 gives 10^-1 = 0.1. Values
// above 0 count as 0, and those below -9999 are silence.
float EffectPlayback::gain_of(std::int32_t v) {
  if (v < -9999) return 0.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(std::min(v, 0)) / 2000.0));
}

// Runs with lock_ already held by apply, so it must not take the lock itself. The cache, the
// bindings and the voices share one copy of the samples.
std::shared_ptr<const std::vector<float>> EffectPlayback::load(const std::string& path) {
  if (const auto it = cache_.find(path); it != cache_.end()) return it->second;
  const auto read = file_io::read_regular(joined(folder_, path), kSampleFileLimit);
  std::optional<std::vector<float>> pcm;
  if (read.ok()) pcm = decode_sample(read.bytes);
  if (!pcm) {
    // Not cached: the file is tried again next time.
    ++missing_samples_;
    return nullptr;
  }
  auto shared = std::make_shared<const std::vector<float>>(std::move(*pcm));
  cache_.emplace(path, shared);
  return shared;
}

// Gives the handle a voice of its own, with cleared state. With 8 voices and none idle, index 8 is
// added and used. Growing may move the voices in memory, so no reference to one may be kept across
// this call. A null `pcm` is allowed and makes a silent buffer.
void EffectPlayback::bind(std::uint32_t handle, std::shared_ptr<const std::vector<float>> pcm) {
  if (idle_.empty()) {
    idle_.push_back(voices_.size());
    voices_.emplace_back();
  }
  const std::size_t voice = idle_.back();
  idle_.pop_back();
  voices_[voice] = Voice{};
  voices_[voice].handle = handle;
  buffers_[handle] = Binding{voice, std::move(pcm)};
}

void EffectPlayback::apply(const std::vector<PlannedCommand>& batch) {
  // One lock for the whole batch: the mixer sees either none of it or all of it.
  const std::lock_guard<std::mutex> hold(lock_);
  for (const PlannedCommand& planned : batch) {
    const AudioCommand& c = planned.command;
    const auto bound = buffers_.find(c.buffer);
    switch (static_cast<AudioOp>(c.op)) {
      case AudioOp::Create:
        bind(c.buffer, planned.path.empty() ? nullptr : load(planned.path));
        break;
      case AudioOp::Share: {
        const auto shared = buffers_.find(c.source);
        // The samples are shared but the voice is new, so both buffers can sound at once with
        // different volumes.
        bind(c.buffer, shared == buffers_.end() ? nullptr : shared->second.pcm);
        break;
      }
      case AudioOp::Play: {
        if (bound == buffers_.end()) break;
        Voice& voice = voices_[bound->second.voice];
        voice.volume = gain_of(static_cast<std::int32_t>(c.volume));
        // The number rises with each Play of the handle, even one that cannot sound, so that mix
        // can tell the latest play from an earlier one.
        const std::uint64_t generation = ++generations_[c.buffer];
        if (device_available_ && bound->second.pcm) {
          // Interrupts whatever the voice played.
          voice.pcm = bound->second.pcm;
          voice.position = 0;
          voice.loop = c.loop != 0;
          voice.playing = true;
          voice.generation = generation;
          ++plays_started_;
        } else {
          voice.playing = false;
          // With no device or no samples, mix would never reach an end, so the handle is reported
          // as finished at once.
          finished_.push_back(c.buffer);
        }
        break;
      }
      case AudioOp::SetVolume:
        if (bound != buffers_.end()) voices_[bound->second.voice].volume = gain_of(static_cast<std::int32_t>(c.volume));
        break;
      case AudioOp::Stop:
        // A stopped handle is not put in finished_, as the command came from the mapper itself.
        if (bound != buffers_.end()) voices_[bound->second.voice].playing = false;
        break;
      case AudioOp::Release:
        if (bound != buffers_.end()) {
          // The voice falls silent before it returns to the idle list, where the next bind may
          // take it.
          voices_[bound->second.voice].playing = false;
          idle_.push_back(bound->second.voice);
          buffers_.erase(bound);
        }
        break;
      default:
        break;
    }
  }
}

void EffectPlayback::set_output_gain(float gain) {
  // 1.5 becomes 1 and -0.2 becomes 0; a value that is not finite gives full gain.
  const float g = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 1.0f;
  output_gain_ = g;
  const std::lock_guard<std::mutex> hold(lock_);
  mixer_gain_ = g;
}

// Adds up the playing voices into one block of `count` samples. The block starts as zeros, so
// silence is still written when nothing plays.
void EffectPlayback::mix(std::size_t count) {
  if (!device_available_ || sink_ == nullptr) return;
  const std::lock_guard<std::mutex> hold(lock_);
  scratch_.assign(count, 0.0f);
  for (Voice& voice : voices_) {
    if (!voice.playing || !voice.pcm || voice.pcm->empty()) continue;
    const std::vector<float>& pcm = *voice.pcm;
    for (std::size_t i = 0; i < count; ++i) {
      // The end is noticed when the next sample is wanted. A looped sound of 3 samples fills a
      // block of 5 as 0, 1, 2, 0, 1; an unlooped one that exactly fills a block is reported in the
      // following one.
      if (voice.position >= pcm.size()) {
        if (!voice.loop) {
          voice.playing = false;
          // Only the latest scheduling of a handle still bound reports it.
          const auto bound = buffers_.find(voice.handle);
          const auto generation = generations_.find(voice.handle);
          if (bound != buffers_.end() && generation != generations_.end() && generation->second == voice.generation)
            finished_.push_back(voice.handle);
          break;
        }
        voice.position = 0;
      }
      scratch_[i] += pcm[voice.position++] * voice.volume;
    }
  }
  // Clamping comes after the sum and the gain: two voices at 0.8 with gain 0.5 give 0.8, not a
  // clipped 0.5.
  for (float& v : scratch_) v = std::clamp(v * mixer_gain_, -1.0f, 1.0f);
  // lock_ is still held here, so the sink must not call back into a method that takes it.
  sink_->write(scratch_);
}

std::uint64_t EffectPlayback::plays_started() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return plays_started_;
}

std::uint64_t EffectPlayback::missing_samples() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return missing_samples_;
}

std::size_t EffectPlayback::voice_count() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return voices_.size();
}

// Gives -1 for a handle that is not bound.
int EffectPlayback::voice_of(std::uint32_t handle) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = buffers_.find(handle);
  return it == buffers_.end() ? -1 : static_cast<int>(it->second.voice);
}

float EffectPlayback::voice_volume(std::size_t voice) const {
  const std::lock_guard<std::mutex> hold(lock_);
  return voice < voices_.size() ? voices_[voice].volume : 0.0f;
}

// The locked counters are read one by one through their accessors, so the values need not belong
// to the same moment. Holding lock_ across them would deadlock.
std::vector<std::pair<std::string, std::string>> EffectPlayback::metrics() const {
  AudioStats stats;
  audio_stats(mapper_, &stats);
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  return {{"audio", availability_},
          {"audioOutputGain", std::to_string(static_cast<double>(output_gain_))},
          {"audioRequests", n(requests_)},
          {"audioPosts", n(stats.play_requests)},
          {"audioStops", n(stats.stop_requests)},
          {"audioManages", n(stats.service_requests)},
          {"audioCommands", n(command_count_)},
          {"audioPlays", n(stats.plays)},
          {"audioPlaysStarted", n(plays_started())},
          {"audioMissingSamples", n(missing_samples())},
          {"audioDomainFaults", n(stats.domain_faults)},
          {"audioDroppedCommands", n(stats.dropped_commands)},
          {"audioStopAlls", n(stats.stop_all_requests)},
          {"audioEventTicks", n(event_ticks_)}};
}

}  // namespace ov_audio
