#include "Ostvar/import/verified_import.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "Ostvar/import/audio_conversion.hpp"
#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/player_words.hpp"
#include "common/sha256.hpp"
#include "media/cd_music.hpp"

namespace ostvar::import {
namespace {

namespace fs = std::filesystem;
namespace file_io = ov_common::file_io;
namespace player_words = ov_common::player_words;
using nlohmann::json;

// A file shipped with the application is no larger than a CD file.
constexpr std::uint64_t kBlobLimit = kCdFileLimit;
// Progress is told once every this many outputs.
constexpr std::size_t kProgressEvery = 25;

std::string hex_of(std::span<const std::uint8_t> bytes) { return ov_common::sha256::hex_of(bytes); }

// Every CD file is checked against its digest when it is first read; the
// checked bytes are kept for later outputs while they fit the cache. A file
// that does not fit is checked in pieces, never held whole: an output that
// needs it streams it again, checking it again and keeping only what the
// output takes, so every output is made from checked bytes.
class VerifiedReader {
 public:
  VerifiedReader(const Manifest& manifest, Source& source, std::uint64_t limit)
      : manifest_(manifest), source_(source), limit_(limit) {}

  // Checks the file, keeping its bytes when they fit the cache.
  Result<void, Error> check(const std::string& path) {
    if (digest_of(path) == nullptr) return fail(Error::manifest(path));
    const auto size = source_.size(path);
    if (kept_.count(path) != 0 || !size || *size <= limit_ - held_) {
      auto read = this->read(path);
      if (!read) return fail(std::move(read).error());
      return {};
    }
    ov_common::sha256::Hasher hasher;
    auto streamed = source_.stream(path, [&hasher](std::span<const std::uint8_t> piece) { hasher.update(piece); });
    if (!streamed) return fail(std::move(streamed).error());
    return matches(path, hasher);
  }

  // The file's checked bytes, whole.
  Result<std::shared_ptr<const Bytes>, Error> read(const std::string& path) {
    if (const auto it = kept_.find(path); it != kept_.end()) return it->second;
    const std::string* digest = digest_of(path);
    if (digest == nullptr) return fail(Error::manifest(path));
    auto bytes = source_.file(path);
    if (!bytes) return fail(std::move(bytes).error());
    if (hex_of(*bytes) != *digest) return fail(Error::mismatch(path));
    auto shared = std::make_shared<const Bytes>(std::move(*bytes));
    if (shared->size() <= limit_ - held_) {
      held_ += shared->size();
      kept_.emplace(path, shared);
    }
    return shared;
  }

  // The kept bytes of a checked file; none when it did not fit the cache.
  std::shared_ptr<const Bytes> kept(const std::string& path) const {
    const auto it = kept_.find(path);
    return it == kept_.end() ? nullptr : it->second;
  }

  // The checked bytes of `length` bytes at `offset` of the file; none when
  // the range does not lie within it. A file that is not kept is streamed
  // again and only the range is held.
  Result<std::optional<Bytes>, Error> range(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    if (const auto whole = kept(path)) {
      if (offset > whole->size() || length > whole->size() - offset) return std::optional<Bytes>{};
      const auto first = whole->begin() + static_cast<std::ptrdiff_t>(offset);
      return std::optional<Bytes>(Bytes(first, first + static_cast<std::ptrdiff_t>(length)));
    }
    const auto size = source_.size(path);
    if (size && (offset > *size || length > *size - offset)) return std::optional<Bytes>{};
    Bytes taken;
    std::uint64_t at = 0;  // where the next piece begins in the file
    auto streamed = stream(path, [&](std::span<const std::uint8_t> piece) {
      const std::uint64_t end = at + piece.size();
      if (end > offset && at < offset + length) {
        const std::uint64_t from = std::max(at, offset) - at;
        const std::uint64_t to = std::min(end, offset + length) - at;
        taken.insert(taken.end(), piece.begin() + static_cast<std::ptrdiff_t>(from),
                     piece.begin() + static_cast<std::ptrdiff_t>(to));
      }
      at = end;
    });
    if (!streamed) return fail(std::move(streamed).error());
    if (taken.size() != length) return std::optional<Bytes>{};
    return std::optional<Bytes>(std::move(taken));
  }

  // The file handed to `piece` in order, then checked: a mismatch once every
  // piece was handed on.
  Result<void, Error> stream(const std::string& path, const Piece& piece) {
    if (digest_of(path) == nullptr) return fail(Error::manifest(path));
    ov_common::sha256::Hasher hasher;
    auto streamed = source_.stream(path, [&](std::span<const std::uint8_t> bytes) {
      hasher.update(bytes);
      piece(bytes);
    });
    if (!streamed) return fail(std::move(streamed).error());
    return matches(path, hasher);
  }

 private:
  const std::string* digest_of(const std::string& path) const {
    const auto it = manifest_.sources.find(path);
    return it == manifest_.sources.end() ? nullptr : &it->second;
  }

  Result<void, Error> matches(const std::string& path, ov_common::sha256::Hasher& hasher) {
    const std::string* digest = digest_of(path);
    if (digest == nullptr) return fail(Error::manifest(path));
    if (ov_common::sha256::hex(hasher.finish()) != *digest) return fail(Error::mismatch(path));
    return {};
  }

  const Manifest& manifest_;
  Source& source_;
  std::uint64_t limit_;
  std::uint64_t held_ = 0;
  std::map<std::string, std::shared_ptr<const Bytes>> kept_;
};

std::optional<std::int64_t> integer(const json& fields, const char* key) {
  const auto it = fields.find(key);
  if (it == fields.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

std::optional<std::string> text(const json& fields, const char* key) {
  const auto it = fields.find(key);
  if (it == fields.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The bytes of an output of a sound kind: its range of the checked input.
Result<Bytes, Error> sound(const Output& out, VerifiedReader& reader) {
  const Error bad = Error::manifest(out.path);
  const auto source = text(out.fields, "source");
  const auto offset = integer(out.fields, "offset");
  const auto length = integer(out.fields, "length");
  const auto channels = integer(out.fields, "channels");
  const auto rate = integer(out.fields, "rate");
  const auto bits = integer(out.fields, "bits");
  if (!source || !offset || !length || !channels || !rate || !bits) return fail(bad);
  if (*offset < 0 || *length < 0) return fail(bad);
  // Header fields are 16 and 32 bits wide.
  if (*channels < 0 || *channels > 0xFFFF || *bits < 0 || *bits > 0xFFFF || *rate < 0 || *rate > 0xFFFFFFFF) {
    return fail(bad);
  }
  const bool ima = out.kind == "ima-adpcm-wav";
  std::optional<std::int64_t> block;
  if (ima) {
    block = integer(out.fields, "block");
    if (!block || *channels != 1 || *bits != 16 || *block < 0) return fail(bad);
  }
  auto taken = reader.range(*source, static_cast<std::uint64_t>(*offset), static_cast<std::uint64_t>(*length));
  if (!taken) return fail(std::move(taken).error());
  if (!*taken) return fail(bad);
  const std::span<const std::uint8_t> range(**taken);
  const auto c = static_cast<std::uint32_t>(*channels);
  const auto r = static_cast<std::uint32_t>(*rate);
  const auto b = static_cast<std::uint32_t>(*bits);
  if (ima) {
    const auto decoded = ima_mono16(range, static_cast<std::size_t>(*block));
    if (!decoded) return fail(bad);
    return wav(*decoded, 1, r, 16);
  }
  // Whole frames only.
  const std::int64_t frame = std::max<std::int64_t>(1, *channels * *bits / 8);
  return wav(range.first(static_cast<std::size_t>(*length - *length % frame)), c, r, b);
}

Result<Bytes, Error> produce(const Output& out, VerifiedReader& reader, const std::string& resources) {
  const Error bad = Error::manifest(out.path);
  if (out.kind == "pcm-wav" || out.kind == "ima-adpcm-wav") return sound(out, reader);
  if (out.kind == "bundled") {
    const auto blob = text(out.fields, "blob");
    if (!blob || !stays_below(*blob)) return fail(bad);
    auto read = file_io::read_regular((fs::path(resources) / *blob).string(), kBlobLimit);
    if (!read.ok()) return fail(bad);
    return std::move(read.bytes);
  }
  return fail(Error::manifest(out.kind));
}

std::string utc_text(std::time_t at) {
  std::tm tm{};
  gmtime_r(&at, &tm);
  char buffer[32];
  const auto n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(buffer, n);
}

Result<void, Error> make_folder_of(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail(Error::io(path.parent_path().string() + ": " + system_description(ec.value())));
  return {};
}

// An output written into the folder being imported: not flushed one by one,
// the whole folder is before its report is written.
Result<void, Error> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (auto made = make_folder_of(path); !made) return made;
  if (const int e = file_io::write(path.string(), bytes, file_io::batch_disk()); e != 0)
    return fail(Error::io(player_words::write_error(path.string(), e)));
  return {};
}

// A streamed output written into the folder being imported. `fill` hands
// the bytes to the sink (which ignores what follows a failed write) and
// returns the refusal that keeps them from taking their name, if any; a
// failed write is the error before any refusal.
using Fill = std::function<std::optional<Error>(const file_io::Sink& sink)>;
Result<void, Error> write_checked(const fs::path& path, const Fill& fill) {
  if (auto made = make_folder_of(path); !made) return made;
  std::optional<Error> refused;
  int failed = 0;  // the sink's first error
  const int e = file_io::write_streamed(
      path.string(),
      [&](const file_io::Sink& sink) {
        const file_io::Sink once = [&](file_io::ByteView piece) {
          if (failed == 0) failed = sink(piece);
          return failed;
        };
        refused = fill(once);
        if (failed != 0) return failed;
        return refused ? file_io::kProducerStopped : 0;
      },
      file_io::batch_disk());
  if (failed == 0 && refused) return fail(*refused);
  if (e != 0) return fail(Error::io(player_words::write_error(path.string(), e)));
  return {};
}

// A copy of a checked CD file: its kept bytes, or the file read again in
// pieces and checked before the copy takes its name.
Result<void, Error> copy_file(const std::string& from, VerifiedReader& reader, const fs::path& path) {
  if (const auto kept = reader.kept(from)) return write_file(path, *kept);
  return write_checked(path, [&](const file_io::Sink& sink) -> std::optional<Error> {
    auto streamed = reader.stream(from, [&](std::span<const std::uint8_t> piece) { sink(piece); });
    if (!streamed) return std::move(streamed).error();
    return std::nullopt;
  });
}

// A music track cut from the raw image, hashed and written in one pass
// through one fixed buffer; it takes its name only when its digest is the
// manifest's.
Result<void, Error> write_track(const Output& out, Source& source, const fs::path& path) {
  const auto track = integer(out.fields, "track");
  const auto image = source.raw_image();
  if (!track || !image) return fail(Error::manifest(out.path));
  // A raw image of another size holds no tracks where the CD has them.
  struct stat st {};
  if (::stat(image->c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) != ov_media::cd_music::kImageBytes)
    return fail(Error::image_size(source.label(), static_cast<std::uint64_t>(st.st_size)));
  const Error cut_failed = Error::mismatch("faixa de áudio " + std::to_string(*track));
  if (*track < INT32_MIN || *track > INT32_MAX) return fail(cut_failed);
  return write_checked(path, [&](const file_io::Sink& sink) -> std::optional<Error> {
    ov_common::sha256::Hasher hasher;
    auto cut =
        ov_media::cd_music::cut_in_pieces(static_cast<int>(*track), *image, [&](std::span<const std::uint8_t> piece) {
          hasher.update(piece);
          return sink(piece) == 0;
        });
    if (!cut) {
      // A track the CD does not have is the manifest's fault; an image that
      // cannot be read through says why.
      const auto& error = cut.error();
      if (error.kind == ov_media::cd_music::ErrorKind::unsupported_track) return cut_failed;
      return Error::unreadable(source.label(), error.detail.empty() ? error.description() : error.detail);
    }
    if (ov_common::sha256::hex(hasher.finish()) != out.sha256) return Error::mismatch(out.path);
    return std::nullopt;
  });
}

Result<Report, Error> import(const std::string& manifest_path, const std::string& resources, Source& source,
                             const std::string& destination, const RunOptions& options, bool create) {
  const auto tell = [&options](double fraction, const std::string& what) {
    if (options.progress) options.progress(fraction, what);
  };
  auto manifest = read_manifest(manifest_path);
  if (!manifest) return fail(std::move(manifest).error());
  const bool music = source.raw_image().has_value();

  // Every CD file any produced output needs, checked first, in text order.
  std::set<std::string> needed;
  for (const auto& out : manifest->outputs) {
    if (out.music && !music) continue;
    if (const auto from = text(out.fields, "source")) needed.insert(*from);
  }
  VerifiedReader reader(*manifest, source, options.cache_limit);
  std::size_t k = 0;
  for (const auto& path : needed) {
    tell(0.4 * static_cast<double>(k++) / static_cast<double>(std::max<std::size_t>(needed.size(), 1)),
         "Verificando " + path + "…");
    auto checked = reader.check(path);
    if (!checked) return fail(std::move(checked).error());
  }

  if (create && ::mkdir(destination.c_str(), 0777) != 0) return fail(Error::io(system_description(errno)));

  Report report{0, music, manifest->id};
  const std::size_t count = manifest->outputs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Output& out = manifest->outputs[i];
    if (out.music && !music) continue;
    if (i % kProgressEvery == 0) {
      tell(0.4 + 0.6 * static_cast<double>(i) / static_cast<double>(count), "Preparando " + out.path + "…");
    }
    if (out.kind == "copy") {
      // A copy is the checked CD file itself: its digest is the source's,
      // already checked, so kept bytes are not hashed a second time.
      const auto from = text(out.fields, "source");
      if (!from) return fail(Error::manifest(out.path));
      const auto digest = manifest->sources.find(*from);
      if (digest == manifest->sources.end()) return fail(Error::manifest(*from));
      if (digest->second != out.sha256) return fail(Error::mismatch(*from));
      auto written = copy_file(*from, reader, fs::path(destination) / out.path);
      if (!written) return fail(std::move(written).error());
      ++report.written;
      continue;
    }
    if (out.kind == "cd-audio") {
      auto written = write_track(out, source, fs::path(destination) / out.path);
      if (!written) return fail(std::move(written).error());
      ++report.written;
      continue;
    }
    auto bytes = produce(out, reader, resources);
    if (!bytes) return fail(std::move(bytes).error());
    if (hex_of(*bytes) != out.sha256) return fail(Error::mismatch(out.path));
    auto written = write_file(fs::path(destination) / out.path, *bytes);
    if (!written) return fail(std::move(written).error());
    ++report.written;
  }

  // Every output on disk before the report that says the folder is complete.
  if (const int e = file_io::sync_tree(destination); e != 0)
    return fail(Error::io(player_words::write_error(destination, e)));
  const std::time_t at = options.now ? options.now() : std::time(nullptr);
  const std::string text_of_report = report_json(report, source.label(), at);
  const std::string report_path = (fs::path(destination) / kReportName).string();
  if (const int e = file_io::write(
          report_path, std::span(reinterpret_cast<const std::uint8_t*>(text_of_report.data()), text_of_report.size()));
      e != 0)
    return fail(Error::io(player_words::write_error(report_path, e)));
  tell(1.0, "Importação concluída.");
  return report;
}

}  // namespace

bool stays_below(std::string_view path) {
  if (!path.empty() && path.front() == '/') return false;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (path.substr(at, slash - at) == "..") return false;
    at = slash + 1;
  }
  return true;
}

namespace {

// The manifest of a parsed value; a text that could not be parsed because it
// nests too deep, or a file that could not be read, says why.
Result<Manifest, Error> manifest_of(const ov_common::json_reader::Parsed& parsed) {
  const auto schema = [] { return fail(Error::manifest("schema")); };
  const json& doc = parsed.value;
  using Status = ov_common::json_reader::Parsed::Status;
  if (parsed.status == Status::too_deep || parsed.status == Status::unreadable)
    return fail(Error::manifest(parsed.problem));
  if (doc.is_discarded() || !doc.is_object() || doc.empty()) return schema();
  const auto s = doc.find("schema");
  const auto id = doc.find("id");
  const auto sources = doc.find("sources");
  const auto outputs = doc.find("outputs");
  if (s == doc.end() || !s->is_string() || *s != kSchema) return schema();
  if (id == doc.end() || !id->is_string()) return schema();
  if (sources == doc.end() || !sources->is_object()) return schema();
  if (outputs == doc.end() || !outputs->is_array() || outputs->empty()) return schema();
  Manifest m;
  m.id = id->get<std::string>();
  for (const auto& [path, entry] : sources->items()) {
    if (!entry.is_object()) return schema();
    if (const auto digest = text(entry, "sha256")) m.sources.emplace(path, *digest);
  }
  for (const auto& entry : *outputs) {
    if (!entry.is_object()) return schema();
  }
  // Every output's path is checked before the CD is read.
  for (std::size_t i = 0; i < outputs->size(); ++i) {
    const json& entry = (*outputs)[i];
    const auto path = text(entry, "path");
    const auto kind = text(entry, "kind");
    const auto sha = text(entry, "sha256");
    if (!path || !kind || !sha || !stays_below(*path)) return fail(Error::manifest("output " + std::to_string(i)));
    const auto group = text(entry, "group");
    m.outputs.push_back(Output{*path, *kind, *sha, group && *group == "music", entry});
  }
  return m;
}

}  // namespace

Result<Manifest, Error> parse_manifest(std::string_view text_of_manifest) {
  return manifest_of(ov_common::json_reader::parse(text_of_manifest));
}

Result<Manifest, Error> read_manifest(const std::string& path) {
  // Nothing at its name: the manifest is not installed (the real CD's is
  // not part of the project), not damaged.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return fail(Error::manifest_missing(path));
  return manifest_of(ov_common::json_reader::read(path, kManifestLimit, "an import manifest"));
}

std::string report_json(const Report& report, const std::string& label, std::time_t at) {
  json doc = json::object();
  doc["schema"] = kSchema;
  doc["manifestId"] = report.manifest_id;
  doc["source"] = label;
  doc["music"] = report.music;
  doc["files"] = report.written;
  doc["importedAt"] = utc_text(at);
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<Report, Error> run(const std::string& manifest_path, const std::string& resources, Source& source,
                          const std::string& destination, const RunOptions& options) {
  return import(manifest_path, resources, source, destination, options, true);
}

Result<Report, Error> run_into(const std::string& manifest_path, const std::string& resources, Source& source,
                               const std::string& destination, const RunOptions& options) {
  return import(manifest_path, resources, source, destination, options, false);
}

}  // namespace ostvar::import
