/*
 * Prepares what a test of the CD import needs: an effects file on the CD, a manifest with the size
 * and SHA-256 of each source and expected output, a bundled text, and a raw disc image.
 * write_import_set writes the effects file, has folder_files gather the CD's contents and turns
 * them into the manifest; write_raw_image stands apart and lays a data track into an image with
 * music. Functions that write return an error text, empty on success.
 */
#include "testkit/import_cd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "media/ima_adpcm.hpp"
#include "media/wav.hpp"
#include "testkit/cd_image.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test::import_cd {
namespace {

namespace fs = std::filesystem;
using ov_common::sha256::hex_of;

// Escapes quotes and backslashes only, so the text must hold no control characters. UTF-8 bytes
// pass through unchanged.
std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// `fields` is ready JSON placed before the path, so it must end in a comma and a space. The size
// and digest describe the output as installed, not its source.
std::string output(const std::string& fields, const std::string& path, const std::string& kind, const Bytes& bytes) {
  return "    {" + fields + "\"path\": " + json_text(path) + ", \"kind\": " + json_text(kind) +
         ", \"bytes\": " + std::to_string(bytes.size()) + ", \"sha256\": \"" + hex_of(bytes) + "\"}";
}

// The samples must already be 16-bit little-endian bytes of one channel; they are put behind the
// header as they are.
Bytes wav16(const Bytes& samples, std::uint32_t rate) {
  const auto h = ov_media::wav::header(static_cast<std::uint32_t>(samples.size()), 1, rate);
  Bytes out(h.begin(), h.end());
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

std::string write_bytes(const fs::path& path, const Bytes& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return path.string() + ": " + ec.message();
  if (const int e = ov_common::file_io::write(path.string(), bytes); e != 0) {
    return path.string() + ": " + std::strerror(e);
  }
  return "";
}

}  // namespace

// The PCM part comes first and the ADPCM blocks right after it. manifest_json cuts the file at
// kPcmBytes, so both must agree on this order. The content is computed from fixed formulas, so
// repeated calls give the same bytes.
Bytes effects() {
  Bytes out;
  // A rising tone, 16-bit little-endian.
  for (std::size_t i = 0; i < kPcmBytes / 2; ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    // The pitch rises by 400 Hz a second, not 200: the phase is 440t + 200t², whose rate of change
    // is 440 + 400t.
    const auto s = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * (440.0 + 200.0 * t) * t));
    // Made unsigned so that the shift below yields the plain high byte: -2 becomes 0xFFFE and is
    // stored as FE FF.
    const auto u = static_cast<std::uint16_t>(s);
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  // IMA ADPCM blocks: a header (first sample, step index, reserved), then codes.
  for (std::size_t i = 0; i < kImaBytes; ++i) {
    const std::size_t k = i % kImaBlock;
    // Filler for the codes, where any byte is valid as two 4-bit codes. The first four bytes of
    // each block are replaced below.
    std::uint8_t b = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
    // The low byte of the block's first sample: block 2 starts at 32.
    if (k == 0) b = static_cast<std::uint8_t>(i / kImaBlock * 16);
    if (k == 1) b = 0;
    // The step index differs by block, 10, 17, 24 and so on. IMA's step table ends at index 88,
    // which bounds how many blocks this formula can serve.
    if (k == 2) b = static_cast<std::uint8_t>(10 + i / kImaBlock * 7);
    if (k == 3) b = 0;
    out.push_back(b);
  }
  return out;
}

Bytes blob() {
  const std::string text = "Dados importados do CD sintético de teste.\n";
  return Bytes(text.begin(), text.end());
}

std::string installed_path(const std::string& cd_path) {
  // The credits movie is read from EVENTS/; the front end's other movies lie
  // in movies/ on the CD as in the data folder.
  const std::string credits = std::string(kCreditsFolder + 1) + "/" + (kCreditsName + 1);
  if (cd_path == credits) return "EVENTS/CREDITS.FLC";
  return cd_path;
}

// Lists each CD file as a source and as a plain copy. The effects file also yields two WAV
// outputs, and the bundled text and the music tracks are added after the loop. The outputs are
// made here in memory, so the digests are those a correct import must reach.
std::string manifest_json(const std::vector<iso_image::File>& cd, const std::string& id) {
  std::string sources;
  std::string outputs;
  // Puts the comma before each entry but the first, as JSON allows none after the last.
  const auto add = [&outputs](const std::string& o) { outputs += (outputs.empty() ? "" : ",\n") + o; };
  for (const auto& f : cd) {
    sources += std::string(sources.empty() ? "" : ",\n") + "    " + json_text(f.path) + ": {\"sha256\": \"" +
               hex_of(f.bytes) + "\", \"bytes\": " + std::to_string(f.bytes.size()) + "}";
    add(output("\"source\": " + json_text(f.path) + ", ", installed_path(f.path), "copy", f.bytes));
    if (f.path != kEffectsPath) continue;
    const std::span<const std::uint8_t> all(f.bytes);
    const Bytes pcm(all.begin(), all.begin() + kPcmBytes);
    add(output("\"source\": " + json_text(f.path) + ", \"offset\": 0, \"length\": " + std::to_string(kPcmBytes) +
                   ", \"channels\": 1, \"rate\": 22050, \"bits\": 16, ",
               "audio/efeito-pcm.wav", "pcm-wav", wav16(pcm, 22050)));
    // Begins where the PCM part ends. The block size is needed because each block restarts the
    // decoder from its own header.
    const auto decoded = ov_media::ima_adpcm::decode_mono16(all.subspan(kPcmBytes, kImaBytes), kImaBlock);
    add(output("\"source\": " + json_text(f.path) + ", \"offset\": " + std::to_string(kPcmBytes) +
                   ", \"length\": " + std::to_string(kImaBytes) + ", \"channels\": 1, \"rate\": 22050, \"bits\": 16, " +
                   "\"block\": " + std::to_string(kImaBlock) + ", ",
               "audio/efeito-ima.wav", "ima-adpcm-wav", wav16(*decoded, 22050)));
  }
  add(output("\"blob\": " + json_text(kBlobName) + ", ", "LEIAME.TXT", "bundled", blob()));
  // The audio tracks have no entry among the sources. Their size is the track's length plus the 44
  // bytes of a WAV header.
  for (const int track : {2, 3}) {
    const std::uint64_t length = track == 2 ? cd_image::kTrack2Length : cd_image::kTrack3Length;
    add("    {\"group\": \"music\", \"kind\": \"cd-audio\", \"track\": " + std::to_string(track) +
        ", \"path\": \"music/TRACK0" + std::to_string(track) + ".wav\", \"bytes\": " + std::to_string(length + 44) +
        ", \"sha256\": \"" + cd_image::track_digest(track) + "\"}");
  }
  return "{\n  \"schema\": \"ostvar/player-import/1\",\n  \"id\": " + json_text(id) + ",\n  \"sources\": {\n" +
         sources + "\n  },\n  \"outputs\": [\n" + outputs + "\n  ]\n}\n";
}

std::vector<std::string> every_file(const fs::path& cd) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the walk without a report, leaving the names found so far; a folder that cannot
  // be opened gives an empty list.
  for (fs::recursive_directory_iterator it(cd, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) names.push_back(fs::relative(it->path(), cd, ec).generic_string());
  }
  // Directory order is not defined, so sorting keeps the manifest the same from one machine to the
  // next.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<iso_image::File> folder_files(const fs::path& cd, const std::vector<std::string>& more, CdStages stages) {
  // The plain CD's files, then `more`, then the sound folder `mkcd --sounds`
  // writes (on the CD as the import leaves it: its files are copied as they
  // are), then the effects file; each path once, in its first place.
  std::vector<std::string> paths = cd_file_names(stages);
  const auto add = [&paths](const std::string& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  };
  for (const std::string& path : more) add(path);
  std::error_code ec;
  if (fs::is_directory(cd / kSoundFolder, ec)) {
    for (const std::string& name : every_file(cd / kSoundFolder)) add(std::string(kSoundFolder) + "/" + name);
  }
  std::vector<iso_image::File> out;
  for (const std::string& name : paths) {
    // The effects file is left out here and added at the end from effects(), so it appears once
    // even if `more` names it, and its bytes do not come from the disk.
    if (name == kEffectsPath) continue;
    const auto read = ov_common::file_io::read_regular((cd / name).string(), std::uint64_t{1} << 30);
    out.push_back({name, read.bytes});
  }
  out.push_back({kEffectsPath, effects()});
  return out;
}

// The CD folder must already hold its other files, since the manifest is made from their contents.
// The first failure stops the work and leaves the later files unwritten.
std::string write_import_set(const fs::path& cd, const fs::path& resources, const std::vector<std::string>& more,
                             CdStages stages) {
  if (auto e = write_bytes(cd / kEffectsPath, effects()); !e.empty()) return e;
  const std::string manifest = manifest_json(folder_files(cd, more, stages));
  if (auto e = write_bytes(resources / "import-manifest.json", Bytes(manifest.begin(), manifest.end())); !e.empty()) {
    return e;
  }
  return write_bytes(resources / kBlobName, blob());
}

std::string write_raw_image(const std::string& path, const Bytes& iso) {
  // Writes the whole image with its music first; the data track then goes over its start.
  if (auto e = cd_image::write_image(path); !e.empty()) return e;
  const Bytes raw = iso_image::to_raw(iso, 16);
  // The data may reach up to the start of track 2 but not past it, or it would overwrite the
  // music.
  if (raw.size() > cd_image::kTrack2Offset) return "the data track runs into the music";
  // Opened without O_TRUNC, which would throw away the music just written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  std::size_t done = 0;
  // pwrite may take fewer bytes than asked, so the loop carries on from `done`, which is both the
  // place in the buffer and the offset in the file.
  while (done < raw.size()) {
    const auto n = ::pwrite(fd, raw.data() + done, raw.size() - done, static_cast<off_t>(done));
    if (n <= 0) {
      ::close(fd);
      return path + ": " + std::strerror(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return "";
}

}  // namespace ov_test::import_cd
