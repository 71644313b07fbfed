// A small sound folder in the imported form: the bank headers A.HED, B.HED
// and P.HED, and one WAV file per sample variant ("P/0003-v01.wav"), 22,050 Hz
// mono 16-bit, each a tone of its own pitch so a recording shows which
// sample played. Its manifest lists every file with its SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ov_test {

struct SyntheticSound {
  char bank;                      // 'A', 'B' or 'P'
  std::uint32_t number;           // the number the game asks for
  std::uint16_t variants = 1;     // sample files of the entry
  std::uint16_t volume_mode = 0;  // 256: always at full volume, through the single buffer
  std::uint8_t format = 0;        // of every variant record: 0 and 4 play
};

// The samples of the synthetic sound folder: the clicks, voices and battle
// sounds the synthetic stages ask for, and a few the tests use.
const std::vector<SyntheticSound>& synthetic_sounds();

// A bank header file holding the entries (in the order given), each with its
// variant records.
std::vector<std::uint8_t> sound_bank(const std::vector<SyntheticSound>& entries);

// The tone of a sample's variant: its pitch in Hz, distinct for every sample
// file of the folder.
double sound_pitch(char bank, std::uint32_t index, std::uint32_t variant);
// Its sample file: a quarter second of the tone, at 0.5 of full scale.
std::vector<std::uint8_t> sound_sample(char bank, std::uint32_t index, std::uint32_t variant);
inline constexpr std::uint32_t kSoundSampleLength = 5'512;

// Writes the folder (bank headers and bank folders with their samples) into
// `dir`, and its manifest as `manifest` when that is not empty; false with a
// message on failure.
bool write_sound_folder(const std::filesystem::path& dir, const std::filesystem::path& manifest, std::string& error,
                        const std::vector<SyntheticSound>& sounds = synthetic_sounds());

}  // namespace ov_test
