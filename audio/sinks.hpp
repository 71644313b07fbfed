// Where the mixed effects go: a sink takes the mixer's samples (22,050 Hz
// mono, floats from -1 to 1) in the order they are to be heard. The system's
// sound output is a sink of the application's; the library has a sink that
// drops everything and one that records what it would play.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ov_audio {

class Sink {
 public:
  virtual ~Sink() = default;
  // Opens the output; false when there is no device.
  virtual bool start() = 0;
  virtual void write(std::span<const float> samples) = 0;
};

// Plays nothing; counts what it was given.
class NullSink final : public Sink {
 public:
  bool start() override { return true; }
  void write(std::span<const float> samples) override { written_ += samples.size(); }
  std::uint64_t written() const { return written_; }

 private:
  std::uint64_t written_ = 0;
};

// Keeps what it would play as 16-bit samples, to be written as a WAV file.
class RecordingSink final : public Sink {
 public:
  bool start() override { return true; }
  void write(std::span<const float> samples) override;
  const std::vector<std::int16_t>& samples() const { return samples_; }
  // The recording as a WAV file (22,050 Hz, mono, 16-bit).
  std::vector<std::uint8_t> wav() const;
  // Writes it durably; empty, or a message naming the file and what failed.
  std::string save(const std::string& path) const;

 private:
  std::vector<std::int16_t> samples_;
};

// A float sample as a 16-bit one, clipped.
std::int16_t to_pcm16(float v);

}  // namespace ov_audio
