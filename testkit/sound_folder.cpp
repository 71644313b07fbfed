/*
 * Turns a list of sound entries into a folder on disk: one header file per bank, one generated
 * tone per variant and, if asked for, a JSON manifest. The writer splits the list by bank, keeping
 * its order, and hands each part to the header builder. An entry's position within its bank then
 * picks its header record, its sample path and its pitch, so the three agree only while they use
 * the same order. Each file passes through one helper that writes it and adds its hash to the
 * manifest text, which is written last.
 */
#include "testkit/sound_folder.hpp"

#include <cmath>
#include <numbers>

#include "audio/sound_folder.hpp"
#include "common/bytes.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "media/wav.hpp"

namespace ov_test {

namespace {

namespace le = ov_common::le;

// Any letter other than A or B gives 2, so P needs no case of its own. The number feeds both the
// sample path and the pitch.
std::uint32_t bank_number(char bank) { return bank == 'A' ? 0 : bank == 'B' ? 1 : 2; }

}  // namespace

const std::vector<SyntheticSound>& synthetic_sounds() {
  static const std::vector<SyntheticSound> sounds = [] {
    std::vector<SyntheticSound> out = {
        // Bank A: voices, at full volume through the single buffer; 0x40200
        // is the event movies' sound.
        {'A', 0x10000, 1, 256},
        {'A', 0x10100, 1, 256},
        {'A', 0x10300, 2, 256},
        {'A', 0x40200, 1, 0},
    };
    // Bank B: structures (type << 16 | word).
    for (const std::uint32_t n :
         {0x100u,   0x500u,   0x10100u, 0x10500u, 0x12700u, 0x20100u, 0x20500u, 0x22500u, 0x30100u,
          0x30500u, 0x40100u, 0x40500u, 0x50100u, 0x50500u, 0x60800u, 0x70100u, 0x70500u, 0x80100u,
          0x80500u, 0x90100u, 0x90500u, 0x92500u, 0xA2300u, 0xB2300u, 0xF0800u})
      out.push_back({'B', n, static_cast<std::uint16_t>(n == 0x10100u ? 2 : 1), 0});
    // Bank P: units (type << 16 | word): clicks, steps, fire, hits and cries.
    for (const std::uint32_t n :
         {0x0u,      0x100u,    0x500u,    0x700u,    0x800u,    0xA00u,    0x1700u,   0x2300u,   0x10100u,  0x10500u,
          0x10600u,  0x10700u,  0x12300u,  0x20100u,  0x20500u,  0x20700u,  0x22300u,  0x30100u,  0x30500u,  0x30700u,
          0x32300u,  0x40800u,  0x41F00u,  0x42200u,  0x50000u,  0x60000u,  0x70000u,  0x70800u,  0x71100u,  0x71200u,
          0x71300u,  0x71500u,  0x71600u,  0x72500u,  0x80100u,  0x80500u,  0x80700u,  0x80800u,  0x81C00u,  0x82300u,
          0x90100u,  0x90800u,  0x90E00u,  0xB0100u,  0xB0500u,  0xC0100u,  0xC0800u,  0xC2700u,  0xD0200u,  0xD0800u,
          0xE0800u,  0xE2300u,  0x130800u, 0x131700u, 0x132300u, 0x140100u, 0x140500u, 0x142300u, 0x150100u, 0x150500u,
          0x152300u, 0x160100u, 0x160500u, 0x162300u, 0x170100u, 0x170500u, 0x172300u, 0x180100u, 0x180500u, 0x182300u,
          0x190100u, 0x190500u, 0x190700u, 0x192300u})
      out.push_back({'P', n, static_cast<std::uint16_t>(n == 0x100u || n == 0x2300u ? 2 : 1), 0});
    // A sample whose format cannot be played.
    out.push_back({'P', 0x7FFF00, 1, 0, 2});
    // Clicks and cries of the stages played through a live session; after
    // the others, so that every earlier sample keeps its file and its tone.
    for (const std::uint32_t n : {0xB00u, 0x20800u, 0x20B00u}) out.push_back({'P', n, 1, 0});
    return out;
  }();
  return sounds;
}

// Layout: a 16-byte header, 12 bytes per entry, then 16 bytes per variant. Two entries with 1 and
// 2 variants give a body of 24 + 48 = 72 bytes and a file of 88.
std::vector<std::uint8_t> sound_bank(const std::vector<SyntheticSound>& entries) {
  constexpr std::uint32_t kEntry = 12;
  constexpr std::uint32_t kVariant = 16;
  std::uint32_t variants = 0;
  for (const auto& e : entries) variants += e.variants;
  const auto count = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t body = kEntry * count + kVariant * variants;
  // Zero-filled, so header and variant bytes that are not set below stay 0.
  std::vector<std::uint8_t> out(16 + body, 0);
  std::copy_n("ABCD", 4, out.begin());
  le::put_u32(out.data() + 4, body);
  le::put_u32(out.data() + 12, count);
  // Offsets count from the end of the 16-byte header, hence the 16 added when indexing `out`. In
  // the example above the entries point at 24 and 40.
  std::uint32_t next = kEntry * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* e = out.data() + 16 + kEntry * i;
    le::put_u32(e, entries[i].number);
    le::put_u16(e + 4, entries[i].volume_mode);
    le::put_u16(e + 6, entries[i].variants);
    le::put_u32(e + 8, next);
    for (std::uint32_t v = 0; v < entries[i].variants; ++v) out[16 + next + kVariant * v + 12] = entries[i].format;
    next += kVariant * entries[i].variants;
  }
  return out;
}

// P, index 3, variant 1 gives 200 + 2000 + 120 + 10 = 2330 Hz. Pitches stay distinct while entries
// have at most 4 variants and banks A and B at most 25 entries: index 25 of A would sound like
// index 0 of B.
double sound_pitch(char bank, std::uint32_t index, std::uint32_t variant) {
  // Banks a third of the range apart; samples 40 Hz apart, variants 10.
  return 200.0 + 1000.0 * bank_number(bank) + 40.0 * index + 10.0 * variant;
}

std::vector<std::uint8_t> sound_sample(char bank, std::uint32_t index, std::uint32_t variant) {
  const double pitch = sound_pitch(bank, index, variant);
  std::vector<std::int16_t> samples(kSoundSampleLength);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / ov_audio::kSampleRate;
    samples[i] = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(2.0 * std::numbers::pi * pitch * t)));
  }
  return ov_media::wav::file(samples, 1, ov_audio::kSampleRate);
}

bool write_sound_folder(const std::filesystem::path& dir, const std::filesystem::path& manifest, std::string& error,
                        const std::vector<SyntheticSound>& sounds) {
  std::string listing;
  // Writes one file and, only on success, lists it. The comma goes before each item except the
  // first, so the JSON list has no trailing one. A directory error counts as failure too.
  const auto put = [&](const std::string& name, const std::vector<std::uint8_t>& data) {
    const std::filesystem::path path = dir / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (const int failed = ov_common::file_io::write(path.string(), data); failed != 0 || ec) {
      error = path.string() + ": cannot be written";
      return false;
    }
    listing += std::string(listing.empty() ? "" : ",\n") + "    {\"path\": \"" + name + "\", \"sha256\": \"" +
               ov_common::sha256::hex(ov_common::sha256::digest(data)) + "\"}";
    return true;
  };
  for (const char bank : {'A', 'B', 'P'}) {
    std::vector<SyntheticSound> entries;
    for (const auto& s : sounds)
      if (s.bank == bank) entries.push_back(s);
    if (!put(std::string(1, bank) + ".HED", sound_bank(entries))) return false;
    std::error_code ec;
    // Makes the bank's folder even when it has no entries. An error is ignored here, since `put`
    // creates the parent again and reports it.
    std::filesystem::create_directories(dir / std::string(1, bank), ec);
    for (std::uint32_t i = 0; i < entries.size(); ++i)
      for (std::uint32_t v = 0; v < entries[i].variants; ++v)
        if (!put(ov_audio::sample_path(bank_number(bank), i, v), sound_sample(bank, i, v))) return false;
  }
  // Reached only after every file was written; an earlier failure returns without writing a
  // manifest but leaves the files already written.
  if (manifest.empty()) return true;
  const std::string text = "{\n  \"schema\": \"ostvar/sound-folder/1\",\n  \"files\": [\n" + listing + "\n  ]\n}\n";
  std::error_code ec;
  // The error code is not checked: the write that follows decides the result.
  std::filesystem::create_directories(manifest.parent_path(), ec);
  if (ov_common::file_io::write(manifest.string(), std::vector<std::uint8_t>(text.begin(), text.end())) != 0) {
    error = manifest.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace ov_test
