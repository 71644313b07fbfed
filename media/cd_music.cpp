/*
 * Locates a CD track inside a raw disc image and delivers it as a WAV file, and checks WAV files
 * already cut by size and SHA-256. The expected digests come from a JSON manifest, which must be
 * parsed before either kind of check. Cutting runs through one routine that hands the file on in
 * pieces, which the in-memory form merely collects. A checked file's identity goes into a map
 * shared by all threads under one mutex, so that a background check can spare a later caller the
 * hashing.
 */
#include "media/cd_music.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/sha256.hpp"
#include "media/wav.hpp"

namespace ov_media::cd_music {

namespace sha256 = ov_common::sha256;
namespace {

// Only the WAV header takes these two. The sound is copied from the image as it lies, so changing
// them would mislabel the samples, not convert them.
constexpr std::uint16_t kChannels = 2;
constexpr std::uint32_t kRate = 44'100;

// A file's identity: what must stay the same for a verified file to be trusted again.
struct Identity {
  // Equality compares all four fields: a file replaced by another of the same size and time
  // usually still differs by its inode number.
  std::uint64_t size = 0;
  std::int64_t mtime_s = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t file_number = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

// Both the lookup by path and the status of an open file go through here, so that the two
// identities can be compared field by field.
Identity identity_of(const struct stat& st) {
#if defined(__APPLE__)
  const auto& m = st.st_mtimespec;
#else
  const auto& m = st.st_mtim;
#endif
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(m.tv_sec),
          static_cast<std::int64_t>(m.tv_nsec), static_cast<std::uint64_t>(st.st_ino)};
}

// Looks the path up afresh and so describes whichever file bears that name now. A failed lookup
// gives none, which equals no stored identity, so validate falls back to the full check.
std::optional<Identity> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

// The process-wide cache of verified track files: key track|path. The expected
// digest is kept with the identity, so a file verified against one manifest is
// never trusted for another.
struct Verified {
  Identity identity;
  std::string digest;
};
// The cache outlives every thread: a prewarm left running when the program
// ends still finds its lock and its map (they are never destroyed).
std::mutex& verified_lock() {
  // A function's static is initialised once even when several threads arrive together, so they all
  // get the same mutex.
  static auto* m = new std::mutex;
  return *m;
}
// Use this map only while holding verified_lock(): prewarm's thread and the callers of validate
// share it.
std::map<std::string, Verified>& verified() {
  static auto* v = new std::map<std::string, Verified>;
  return *v;
}

std::string cache_key(int track, const std::string& path) { return std::to_string(track) + "|" + path; }

// Works on the text alone: music/./x/../TRACK02.wav becomes music/TRACK02.wav. Links are not
// resolved and a relative path stays relative, so one file reached by two names can have two cache
// entries.
std::string standardized(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// Closes the file on every path once it was opened; a failure to close is ignored.
class File {
 public:
  // Without blocking: opening a named pipe with no writer returns at once.
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice, perhaps after its number had been given to
  // another file.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Up to n bytes; 0 at the end of the file, -1 on a failure.
  long read(std::uint8_t* into, std::size_t n) const {
    for (;;) {
      const auto got = ::read(fd_, into, n);
      // A read interrupted by a signal is tried again; any other failure returns -1 with errno
      // left for the caller's message.
      if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
  }

 private:
  int fd_;
};

// "PATH: what the system says".
std::string system_detail(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Opens a regular file (a pipe, device or folder refused, never waited on)
// and gives its status, or the error of the kind `kind` for track `number`.
Expected<struct stat, Error> open_regular(const File& file, int number, const std::string& path) {
  // errno is still the one that open left in File's constructor, so call this straight after
  // making the File, before another system call can overwrite it.
  if (!file.is_open()) return fail(Error::missing(number, system_detail(path, errno)));
  struct stat st {};
  // The status comes from the open descriptor, not the path, so the type and size checked belong
  // to the very file that is read afterwards.
  if (::fstat(file.fd(), &st) != 0) return fail(Error::missing(number, system_detail(path, errno)));
  if (const auto what = ov_common::file_io::not_regular(st.st_mode); !what.empty()) {
    return fail(Error::invalid(number, path + ": " + std::string(what) + ", not a regular file; not opened"));
  }
  return st;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds only A to Z and so does not depend on the locale; it compares URL schemes and hosts.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Hashes a track file whose expected size and digest are known; gives the
// identity the file had while it was read.
Expected<Identity, Error> check_file(int number, const std::string& path, std::uint64_t expected_size,
                                     const std::string& expected_digest) {
  const File file(path);
  auto status = open_regular(file, number, path);
  if (!status) return fail(std::move(status).error());
  const struct stat opened = *status;
  // A wrong size is refused before any hashing. Track 2, for example, must hold 42,370 * 2,352 +
  // 44 = 99,654,284 bytes.
  if (static_cast<std::uint64_t>(opened.st_size) != expected_size) {
    return fail(Error::invalid(number, path + ": " + std::to_string(opened.st_size) + " bytes; track " +
                                           std::to_string(number) + " is " + std::to_string(expected_size) + " bytes"));
  }
  sha256::Hasher hasher;
  std::vector<std::uint8_t> piece(kPieceBytes);
  std::uint64_t count = 0;
  for (;;) {
    const long got = file.read(piece.data(), piece.size());
    if (got < 0) return fail(Error::missing(number, system_detail(path, errno)));
    if (got == 0) break;
    count += static_cast<std::uint64_t>(got);
    // The size was taken before reading, so the bytes are counted again. Stopping here keeps a
    // file that is still being appended to from prolonging the loop without end.
    if (count > expected_size) return fail(Error::invalid(number, path + ": grew while it was read"));
    hasher.update(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(got)));
  }
  if (count != expected_size) return fail(Error::invalid(number, path + ": shrank while it was read"));
  // The digests are compared as text, so the manifest's must have the form that sha256::hex gives,
  // letter case included.
  if (sha256::hex(hasher.finish()) != expected_digest) {
    return fail(Error::invalid(
        number, path + ": its SHA-256 differs from the manifest's digest of track " + std::to_string(number)));
  }
  // This identity dates from before the first byte was read. validate compares it with the path's
  // identity after hashing, so a change noticed in between keeps the file out of the cache.
  return identity_of(opened);
}

Expected<std::pair<std::string, Identity>, Error> validate_file(int number, const std::optional<std::string>& file,
                                                                const Digests& digests) {
  // The checks go from the request to the file: track number, file given, form of the path,
  // digest, and only then the contents. The error therefore names the first thing that is wrong.
  const auto t = track(number);
  if (!t) return fail(Error::unsupported(number));
  if (!file) return fail(Error::missing(number, "no file given"));
  const auto path = local_path(*file);
  if (!path) return fail(Error::invalid(number, *file + ": neither a path nor a local file URL"));
  const std::string* digest = digests.of(number);
  const std::string standard = standardized(*path);
  if (digest == nullptr) {
    // Without an expected digest nothing can be verified.
    std::error_code ec;
    // An absent file is still reported as missing, to tell it apart from a manifest without the
    // digest. A lookup that fails counts as absent.
    if (!std::filesystem::exists(standard, ec)) return fail(Error::missing(number, standard + ": no such file"));
    return fail(Error::invalid(number, "the manifest lists no digest for track " + std::to_string(number)));
  }
  auto checked = check_file(number, standard, t->wav_bytes(), *digest);
  if (!checked) return fail(std::move(checked).error());
  return std::pair{standard, *checked};
}

}  // namespace

std::optional<Track> track(int number) {
  // Raw sectors of 2,352 bytes: track 2 from sector 227,283 for 42,370
  // sectors, track 3 from sector 269,653 to the end of the image.
  if (number == 2) return Track{2, 227'283 * kSectorBytes, 42'370 * kSectorBytes};
  // The two tracks adjoin and end with the image: 227,283 + 42,370 = 269,653 and 269,653 + 30,270
  // = 299,923 sectors, which times 2,352 is kImageBytes. An image of the right size therefore
  // holds both ranges whole.
  if (number == 3) return Track{3, 269'653 * kSectorBytes, 30'270 * kSectorBytes};
  return std::nullopt;
}

// These texts are for the player; file names and system messages belong in detail. A new kind
// needs its own case, or its description is empty.
std::string Error::description() const {
  const std::string t = std::to_string(track);
  switch (kind) {
    case ErrorKind::unsupported_track:
      return "Faixa de CD não suportada: " + t + ". Use a faixa original 2 ou 3.";
    case ErrorKind::missing_original:
      return "Arquivo de música original da faixa " + t + " ausente ou inacessível.";
    case ErrorKind::invalid_original:
      return "Arquivo de música original da faixa " + t + " inválido. Verifique o WAV original do CD brasileiro.";
    case ErrorKind::playback_failed:
      return "Não foi possível reproduzir a faixa original " + t + " do CD.";
    case ErrorKind::invalid_volume:
      return "Volume da música inválido. Use um valor entre 0 e 1.";
    case ErrorKind::closed:
      return "O reprodutor de música do CD foi encerrado.";
  }
  return "";
}

std::string Error::explained() const { return detail.empty() ? description() : detail + " (" + description() + ")"; }

// The pointer leads into by_track, so it holds only while this object lives and keeps the entry.
// Null means that the track has no digest.
const std::string* Digests::of(int track) const {
  const auto it = by_track.find(track);
  return it == by_track.end() ? nullptr : &it->second;
}

std::string ManifestError::description() const {
  return "O manifesto de importação deste aplicativo é inválido (" + detail + "). Baixe o aplicativo novamente.";
}

std::string ManifestError::explained() const {
  // The reason comes first if there is one. Without it, a fault in output 3 of m.json reads
  // "m.json: output 3", and a manifest parsed from bare text gives the detail alone.
  std::string where = reason;
  if (where.empty()) where = file.empty() ? detail : file + ": " + detail;
  return where + " (" + description() + ")";
}

// The first fault refuses the whole manifest, so a caller never gets part of the digests. An
// output is named by its index until its path has passed the checks, and by that path afterwards.
Expected<Digests, ManifestError> parse_manifest(std::string_view text) {
  const auto schema_error = [] { return fail(ManifestError{"schema"}); };
  const auto parsed = ov_common::json_reader::parse(text);
  if (parsed.status == ov_common::json_reader::Parsed::Status::too_deep)
    return fail(ManifestError{"schema", {}, parsed.problem});
  const nlohmann::json& doc = parsed.value;
  if (doc.is_discarded() || !doc.is_object() || doc.empty()) return schema_error();
  const auto schema = doc.find("schema");
  const auto id = doc.find("id");
  const auto sources = doc.find("sources");
  const auto outputs = doc.find("outputs");
  if (schema == doc.end() || !schema->is_string() || *schema != "ostvar/player-import/1") return schema_error();
  if (id == doc.end() || !id->is_string()) return schema_error();
  if (sources == doc.end() || !sources->is_object()) return schema_error();
  for (const auto& [name, source] : sources->items()) {
    if (!source.is_object()) return schema_error();
  }
  if (outputs == doc.end() || !outputs->is_array() || outputs->empty()) return schema_error();
  Digests digests;
  std::size_t index = 0;
  for (const auto& output : *outputs) {
    // The index counts outputs of every kind from 0, so it is the element's place in the JSON
    // array.
    const std::string where = "output " + std::to_string(index++);
    if (!output.is_object()) return schema_error();
    const auto path = output.find("path");
    const auto kind = output.find("kind");
    const auto sha = output.find("sha256");
    if (path == output.end() || !path->is_string() || kind == output.end() || !kind->is_string() ||
        sha == output.end() || !sha->is_string()) {
      return fail(ManifestError{where});
    }
    const std::string p = path->get<std::string>();
    // These path rules stand before the cd-audio test and so bind every output. The comparison is
    // by whole component: music/../x is refused, while music/a..b passes.
    if (!p.empty() && p.front() == '/') return fail(ManifestError{where});
    for (const auto& part : std::filesystem::path(p)) {
      if (part == "..") return fail(ManifestError{where});
    }
    if (*kind != "cd-audio") continue;
    const auto number = output.find("track");
    if (number == output.end() || !number->is_number_integer()) return fail(ManifestError{p});
    const auto t = number->get<std::int64_t>();
    // The range is tested before the casts to int, so a huge number is refused and not truncated.
    // A second entry for a track is a fault, not a replacement. Tracks other than 2 and 3 may be
    // listed; track() decides which can be used.
    if (t < 1 || t > 99 || digests.by_track.count(static_cast<int>(t)) != 0) return fail(ManifestError{p});
    digests.by_track[static_cast<int>(t)] = sha->get<std::string>();
  }
  return digests;
}

Expected<Digests, ManifestError> read_manifest(const std::string& path) {
  const auto read = ov_common::file_io::read_regular(path, kManifestLimit);
  if (!read.ok()) {
    return fail(ManifestError{"file", path, ov_common::file_io::read_error(path, read, kManifestLimit, "a manifest")});
  }
  auto parsed = parse_manifest(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
  if (!parsed) {
    ManifestError error = std::move(parsed).error();
    // The parser knows no file, so the path is added here to what it reports.
    error.file = path;
    if (!error.reason.empty()) error.reason = path + ": " + error.reason;
    return fail(std::move(error));
  }
  return parsed;
}

std::optional<std::string> local_path(std::string_view file) {
  const auto scheme_end = file.find("://");
  const bool is_url = scheme_end != std::string_view::npos && scheme_end > 0 &&
                      file.substr(0, scheme_end).find('/') == std::string_view::npos;
  if (!is_url) {
    // A NUL inside the path would cut it short once it is passed to the system as a C string.
    if (file.empty() || file.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(file);
  }
  if (!iequals(file.substr(0, scheme_end), "file")) return std::nullopt;
  const std::string_view rest = file.substr(scheme_end + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !iequals(host, "localhost")) return std::nullopt;
  // The path, with its percent escapes decoded.
  std::string path;
  const std::string_view encoded = rest.substr(slash);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path.push_back(encoded[i]);
      continue;
    }
    // Both digits must lie within the text, so a path ending in %4 is refused. %20 gives 2 * 16 +
    // 0 = 32, a space; %00 is refused like a plain NUL. Decoding happens once: %2541 becomes %41.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int hi = hex_value(encoded[i + 1]);
    const int lo = hex_value(encoded[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return path;
}

Expected<bool, Error> cut_in_pieces(int number, const std::string& image,
                                    const std::function<bool(std::span<const std::uint8_t>)>& piece) {
  const auto t = track(number);
  if (!t) return fail(Error::unsupported(number));
  const auto path = local_path(image);
  if (!path) return fail(Error::invalid(number, image + ": neither a path nor a local file URL"));
  const File file(*path);
  auto status = open_regular(file, number, *path);
  if (!status) return fail(std::move(status).error());
  // The track offsets fit this one image layout, so any other size is refused before a byte is
  // handed on.
  if (static_cast<std::uint64_t>(status->st_size) != kImageBytes) {
    return fail(Error::invalid(number, *path + ": " + std::to_string(status->st_size) +
                                           " bytes; a raw image of the CD holds " + std::to_string(kImageBytes) +
                                           " bytes"));
  }
  const auto header = wav::header(static_cast<std::uint32_t>(t->length), kChannels, kRate);
  if (!piece(std::span<const std::uint8_t>(header.data(), header.size()))) return false;
  // One buffer serves every piece, so the span that piece receives holds its bytes only until the
  // next read. Track 2 arrives as the header, 95 pieces of 1,048,576 bytes and a last one of
  // 39,520.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, t->length)));
  std::uint64_t at = t->offset;
  const std::uint64_t end = t->offset + t->length;
  while (at < end) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
    // Positioned reads: the image is read once, front to back, without seeking.
    std::size_t held = 0;
    // pread may give fewer bytes than asked for, so the piece is filled before it is handed on.
    // Reaching the end of the file here means that the image became shorter after its size was
    // checked.
    while (held < want) {
      const auto got = ::pread(file.fd(), buffer.data() + held, want - held, static_cast<off_t>(at + held));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(Error::missing(number, system_detail(*path, errno)));
      if (got == 0) return fail(Error::invalid(number, *path + ": shrank while it was read"));
      held += static_cast<std::size_t>(got);
    }
    if (!piece(std::span<const std::uint8_t>(buffer.data(), want))) return false;
    at += want;
  }
  return true;
}

Expected<std::vector<std::uint8_t>, Error> cut(int number, const std::string& image) {
  std::vector<std::uint8_t> out;
  // Reserving the exact size avoids copying the growing track again and again. An unsupported
  // number reserves nothing and gets its error from cut_in_pieces.
  if (const auto t = track(number)) out.reserve(static_cast<std::size_t>(t->wav_bytes()));
  auto cut = cut_in_pieces(number, image, [&out](std::span<const std::uint8_t> p) {
    out.insert(out.end(), p.begin(), p.end());
    return true;
  });
  if (!cut) return fail(std::move(cut).error());
  return out;
}

Expected<std::vector<std::uint8_t>, Error> wav(int number, const std::string& image, const Digests& digests) {
  const std::string* digest = digests.of(number);
  // Only a supported track is refused here for want of a digest. Any other number fails in cut as
  // unsupported, so digest is not null where it is dereferenced below.
  if (track(number) && digest == nullptr) {
    return fail(Error::invalid(number, "the manifest lists no digest for track " + std::to_string(number)));
  }
  auto bytes = cut(number, image);
  if (!bytes) return bytes;
  if (sha256::hex_of(*bytes) != *digest) {
    return fail(
        Error::invalid(number, image + ": track " + std::to_string(number) + " differs from the manifest's digest"));
  }
  return bytes;
}

Expected<std::string, Error> validate_bytes(int number, const std::optional<std::string>& file,
                                            const Digests& digests) {
  auto checked = validate_file(number, file, digests);
  if (!checked) return fail(std::move(checked).error());
  return std::move(checked->first);
}

Expected<std::string, Error> validate(int number, const std::optional<std::string>& file, const Digests& digests) {
  const std::string* digest = digests.of(number);
  const auto path = file ? local_path(*file) : std::nullopt;
  // The quick way needs a supported track, a usable path and a digest. If one is lacking,
  // validate_file reports which.
  if (track(number) && path && digest != nullptr) {
    const std::string standard = standardized(*path);
    std::optional<Verified> known;
    {
      // The lock covers only the lookup, and the entry is copied out, so no thread waits here
      // while another hashes a track.
      const std::lock_guard<std::mutex> hold(verified_lock());
      const auto it = verified().find(cache_key(number, standard));
      if (it != verified().end()) known = it->second;
    }
    if (known && known->digest == *digest && identity(standard) == known->identity) return standard;
  }
  auto checked = validate_file(number, file, digests);
  if (!checked) return fail(std::move(checked).error());
  auto& [standard, seen] = *checked;
  // Trusted later only if the file is still the one that was hashed.
  if (identity(standard) == seen) {
    const std::lock_guard<std::mutex> hold(verified_lock());
    // digest is not null here, since validate_file succeeds only with one. Threads that checked
    // the same file at the same time just store its entry again.
    verified()[cache_key(number, standard)] = Verified{seen, *digest};
  }
  return std::move(standard);
}

void prewarm_now(const std::map<int, std::string>& files, const Digests& digests) {
  // A file that fails leaves no new cache entry and does not stop the ones after it.
  for (const auto& [number, file] : files) (void)validate(number, file, digests);
}

void prewarm(std::map<int, std::string> files, Digests digests) {
  // The lambda owns both arguments, because the caller's may be gone before the hashing ends. The
  // thread is detached and cannot be joined; its results reach others only through the cache.
  std::thread([files = std::move(files), digests = std::move(digests)] { prewarm_now(files, digests); }).detach();
}

}  // namespace ov_media::cd_music
