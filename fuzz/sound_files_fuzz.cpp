// Fuzz target for the sound files: the first byte picks the reader, the rest
// is the file. 0: a sample file, which decodes into at most one sample per
// two bytes or is refused. 1 to 3: a bank header file of bank A, B or P,
// which the sound mapper loads or refuses; a loaded bank then serves plays of
// its first samples, services and a stop-all, and every sample reference
// resolves inside the bank or not at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "audio/sound_folder.hpp"
#include "audio/sound_mapper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  if (data[0] == 0) {
    const auto samples = ov_audio::decode_sample(file);
    if (samples && samples->size() > file.size() / 2) std::abort();
    return 0;
  }
  const std::uint8_t letters[] = {'A', 'B', 'P'};
  const std::uint8_t letter = letters[data[0] % 3];
  // One mapper for the process, made anew in place for each input: a fresh
  // mapper, without taking its quarter megabyte from the system each time.
  struct Free {
    void operator()(ov_audio::Mapper* m) const { ov_audio::audio_free(m); }
  };
  static const std::unique_ptr<ov_audio::Mapper, Free> kept(ov_audio::audio_create());
  static std::vector<ov_audio::AudioCommand> out(2048);
  static_assert(std::is_trivially_destructible_v<ov_audio::Mapper>);
  ov_audio::Mapper* const mapper = new (kept.get()) ov_audio::Mapper();
  if (ov_audio::audio_load_bank(mapper, letter, file.data(), file.size()) != 0) return 0;
  // Plays of the first entries' sample numbers, each in a cell of its own.
  const std::size_t entries = file.size() >= 28 ? std::min<std::size_t>(8, (file.size() - 16) / 12) : 0;
  for (std::uint32_t frame = 0; frame < 3; ++frame) {
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = file.data() + 16 + 12 * i;
      const std::uint32_t sample = static_cast<std::uint32_t>(e[0]) | (static_cast<std::uint32_t>(e[1]) << 8) |
                                   (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[3]) << 24);
      const ov_audio::SoundEvent play{
          1, frame, 2, 0, letter, sample, 0x4A0000u + 4u * static_cast<std::uint32_t>(i), frame & 1, 256u >> i, 1};
      (void)ov_audio::audio_request(mapper, &play);
    }
    const ov_audio::SoundEvent service{0, frame, 2, 0x460220, 0, 0, 0, 0, 0, 0};
    (void)ov_audio::audio_request(mapper, &service);
    const std::uint32_t n = ov_audio::audio_commands(mapper, out.data(), 2048);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (out[i].op < 1 || out[i].op > 6) std::abort();
      if (out[i].op == 1) {
        std::uint32_t bank = 9;
        if (ov_audio::audio_sample(mapper, out[i].source, &bank, nullptr, nullptr) == 0 && bank > 2) std::abort();
      }
      if (out[i].op == 3) ov_audio::audio_device_stopped(mapper, out[i].buffer);
    }
  }
  const ov_audio::SoundEvent all{3, 3, 2, 0, 0, 0, 0, 0, 0, 0};
  (void)ov_audio::audio_request(mapper, &all);
  return 0;
}
