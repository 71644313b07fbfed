// Effect playback: makes the game's sound effects audible. After every
// advance it feeds the step's sound events to the sound mapper, takes the
// mapper's device commands and executes them on a pool of voices that play
// the decoded sample files, mixed at 22,050 Hz into a sink. It tells the
// mapper which buffers finished, so the legacy logic knows what still plays.
// Failures (missing sound data, damaged samples, no device) show in its
// availability and counters; the game never stops for them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/sinks.hpp"
#include "audio/sound_mapper.hpp"

namespace ov_audio {

// The texts of the availability.
inline constexpr const char* kAvailable = "pacote";
inline constexpr const char* kAbsent = "ausente";
inline constexpr const char* kNoDevice = "sem dispositivo";

// One command with the sample file it names (op 1 whose sample was found).
struct PlannedCommand {
  AudioCommand command;
  std::string path;  // relative to the sound folder; empty for none
};

// Moves up to max waiting sound events into out and says how many (the
// bridge's sound event queue).
using SoundEventSource = std::function<std::uint32_t(SoundEvent* out, std::uint32_t max)>;

class EffectPlayback {
 public:
  static constexpr std::uint32_t kBatch = 256;
  static constexpr std::size_t kInitialVoices = 24;

  // Over the sound folder, mixing into the sink (none: no device).
  EffectPlayback(std::string folder, Sink* sink);
  ~EffectPlayback();
  EffectPlayback(const EffectPlayback&) = delete;
  EffectPlayback& operator=(const EffectPlayback&) = delete;

  // A fresh mapper with the banks loaded again, and every voice silenced.
  void reset();
  bool enabled() const { return availability_ != kAbsent; }
  const std::string& availability() const { return availability_; }

  // Reports finished buffers, hands the waiting sound events to the mapper
  // and executes the commands it gives.
  void pump(const SoundEventSource& source);
  // The sound an event movie asks for on every update while it runs.
  void event_tick(std::uint32_t frame);
  // The user's effects volume, 0 when muted; not finite gives 1.
  void set_output_gain(float gain);
  float output_gain() const { return output_gain_; }

  // Mixes the next `count` samples of every playing voice into the sink.
  void mix(std::size_t count);

  // The status snapshot's entries, in order (key, value as text).
  std::vector<std::pair<std::string, std::string>> metrics() const;

  std::uint64_t requests() const { return requests_; }
  std::uint64_t command_count() const { return command_count_; }
  std::uint64_t event_ticks() const { return event_ticks_; }
  std::uint64_t plays_started() const;
  std::uint64_t missing_samples() const;
  std::size_t voice_count() const;
  // The voice a handle is bound to, or -1.
  int voice_of(std::uint32_t handle) const;
  // The linear volume of a voice (0 to 1).
  float voice_volume(std::size_t voice) const;
  Mapper* mapper() { return mapper_; }

  // Sees every batch of commands before it is executed (for tools).
  std::function<void(const std::vector<PlannedCommand>&)> on_batch;

  // Executes a batch of commands (exposed for the tests).
  void apply(const std::vector<PlannedCommand>& batch);

  // The linear gain of a volume in hundredths of a decibel.
  static float gain_of(std::int32_t hundredths_db);

 private:
  struct Voice {
    std::shared_ptr<const std::vector<float>> pcm;
    std::size_t position = 0;
    bool playing = false;
    bool loop = false;
    float volume = 1.0f;
    std::uint32_t handle = 0;
    std::uint64_t generation = 0;
  };
  struct Binding {
    std::size_t voice = 0;
    std::shared_ptr<const std::vector<float>> pcm;
  };

  void drain();
  void bind(std::uint32_t handle, std::shared_ptr<const std::vector<float>> pcm);
  std::shared_ptr<const std::vector<float>> load(const std::string& path);

  std::string folder_;
  Sink* sink_ = nullptr;
  Mapper* mapper_ = nullptr;
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> banks_;
  std::vector<SoundEvent> events_;
  std::vector<AudioCommand> commands_;
  bool device_available_ = false;
  std::string availability_;
  std::uint64_t requests_ = 0;
  std::uint64_t command_count_ = 0;
  std::uint64_t event_ticks_ = 0;
  float output_gain_ = 1.0f;

  // The mixer's side: touched by apply and mix, under the lock.
  mutable std::mutex lock_;
  std::vector<Voice> voices_;
  std::vector<std::size_t> idle_;
  std::map<std::uint32_t, Binding> buffers_;
  std::map<std::uint32_t, std::uint64_t> generations_;
  std::map<std::string, std::shared_ptr<const std::vector<float>>> cache_;
  std::vector<std::uint32_t> finished_;
  std::vector<float> scratch_;
  std::uint64_t plays_started_ = 0;
  std::uint64_t missing_samples_ = 0;
  float mixer_gain_ = 1.0f;
};

}  // namespace ov_audio
