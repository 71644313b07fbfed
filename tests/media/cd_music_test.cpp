/*
 * Checks the code that yields CD tracks 2 and 3 as WAV files, either cut out of a raw CD image or
 * already lying on disk, with the expected digests taken from a manifest. The plain tests cover
 * offsets, error texts, manifest parsing and the rule for local paths. The CdMusic tests share one
 * temporary folder with a synthetic image, so the files they create need names of their own.
 * Validated files enter a cache, which the last two tests probe by changing bytes behind its back.
 */
#include "media/cd_music.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/bytes.hpp"
#include "testkit/cd_image.hpp"

namespace cd_music_test {

namespace {

namespace fs = std::filesystem;
using namespace ov_media::cd_music;
namespace kit = ov_test::cd_image;

// One temporary folder with the synthetic image and its manifest for the whole suite.
class CdMusic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process number keeps runs that go on at the same time apart. dir_ must be set first,
    // since image() and at() dereference it.
    dir_ = new fs::path(fs::temp_directory_path() / ("cd_music_test." + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // The kit's writers return a text that is empty on success, so a failed comparison prints the
    // reason.
    ASSERT_EQ(kit::write_image(image()), "");
    auto parsed = parse_manifest(kit::manifest_json());
    ASSERT_TRUE(parsed.has_value());
    digests_ = new Digests(*parsed);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
    delete digests_;
  }
  static std::string at(const std::string& name) { return (*dir_ / name).string(); }
  static std::string image() { return at("image.bin"); }
  static const Digests& digests() { return *digests_; }

  // Static because googletest makes a new fixture object for each test; SetUpTestSuite allocates
  // both and TearDownTestSuite deletes them.
  static fs::path* dir_;
  static Digests* digests_;
};
fs::path* CdMusic::dir_ = nullptr;
Digests* CdMusic::digests_ = nullptr;

// Overwrites one byte in place, so size and file number stay as they were, but the write moves the
// modification time. A failed assertion leaves only this helper; the calling test runs on.
void poke(const std::string& path, std::uint64_t at, std::uint8_t value) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, &value, 1, static_cast<off_t>(at)), 1);
  ::close(fd);
}

// Sets access and modification time to a whole second with zero nanoseconds, so a second call with
// the same value restores exactly the same time.
void set_mtime(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CdMusicTracks, GeometryOfTheTwoTracks) {
  const auto t2 = track(2);
  const auto t3 = track(3);
  ASSERT_TRUE(t2 && t3);
  // In sectors of 2,352 bytes, track 2 starts at 227,283 and has 42,370, and track 3 has 30,270:
  // together 299,923, the whole image. The WAV sizes add a 44-byte header.
  EXPECT_EQ(t2->offset, 0x1FDCE290u);
  EXPECT_EQ(t2->length, 99'654'240u);
  EXPECT_EQ(t2->wav_bytes(), 99'654'284u);
  EXPECT_EQ(t3->offset, 0x25CD7CF0u);
  EXPECT_EQ(t3->length, 71'195'040u);
  EXPECT_EQ(t3->wav_bytes(), 71'195'084u);
  // There is no gap: track 2 ends where track 3 begins, and track 3 ends with the image. A change
  // to an offset or length must keep both sums.
  EXPECT_EQ(t2->offset + t2->length, t3->offset);
  EXPECT_EQ(t3->offset + t3->length, kImageBytes);
  EXPECT_EQ(kImageBytes, 299'923u * 2'352u);
  for (const int n : {0, 1, 4, -2}) EXPECT_FALSE(track(n).has_value()) << n;
  // The test kit states the same places on its own.
  EXPECT_EQ(t2->offset, kit::kTrack2Offset);
  EXPECT_EQ(t3->offset, kit::kTrack3Offset);
}

TEST(CdMusicTracks, ErrorTexts) {
  const struct {
    Error error;
    const char* text;
  } cases[] = {
      {Error::unsupported(4), "Faixa de CD não suportada: 4. Use a faixa original 2 ou 3."},
      {Error::missing(2), "Arquivo de música original da faixa 2 ausente ou inacessível."},
      {Error::invalid(3), "Arquivo de música original da faixa 3 inválido. Verifique o WAV original do CD brasileiro."},
      {Error::playback(2), "Não foi possível reproduzir a faixa original 2 do CD."},
      {Error::volume(), "Volume da música inválido. Use um valor entre 0 e 1."},
      {Error::player_closed(), "O reprodutor de música do CD foi encerrado."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.text);
  EXPECT_EQ(Error::invalid(2), Error::invalid(2));
  EXPECT_NE(Error::invalid(2), Error::invalid(3));
  EXPECT_NE(Error::invalid(2), Error::missing(2));
}

TEST(CdMusicTracks, ManifestGivesTheDigestsOfItsCdAudioOutputs) {
  const std::string d2(64, 'a');
  const std::string d3(64, 'b');
  const auto parsed = parse_manifest(kit::manifest_json({{2, d2}, {3, d3}}));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().description();
  ASSERT_NE(parsed->of(2), nullptr);
  EXPECT_EQ(*parsed->of(2), d2);
  EXPECT_EQ(*parsed->of(3), d3);
  EXPECT_EQ(parsed->of(4), nullptr);

  // A valid manifest up to the value of outputs; cases built on it add the list and the closing
  // brace, so only the outputs can be at fault.
  const std::string head = R"({"schema": "ostvar/player-import/1", "id": "x", "sources": {"A": {}}, "outputs": )";
  const struct {
    const char* what;
    std::string json;
    const char* detail;
  } cases[] = {
      {"not JSON", "{", "schema"},
      {"an array", "[]", "schema"},
      {"empty", "{}", "schema"},
      {"wrong schema", R"({"schema": "x", "id": "x", "sources": {}, "outputs": [{}]})", "schema"},
      {"no id", R"({"schema": "ostvar/player-import/1", "sources": {}, "outputs": [{}]})", "schema"},
      {"source not an object",
       R"({"schema": "ostvar/player-import/1", "id": "x", "sources": {"A": 1}, "outputs": [{}]})", "schema"},
      {"no outputs", head + "[]}", "schema"},
      {"output without digest", head + R"([{"path": "a", "kind": "copy"}]})", "output 0"},
      {"absolute path",
       head + R"([{"path": "a", "kind": "copy", "sha256": ""}, {"path": "/a", "kind": "copy", "sha256": ""}]})",
       "output 1"},
      {"path leaving the folder", head + R"([{"path": "music/../../a", "kind": "copy", "sha256": ""}]})", "output 0"},
      {"cd-audio without track", head + R"([{"path": "music/T.wav", "kind": "cd-audio", "sha256": ""}]})",
       "music/T.wav"},
      {"track twice",
       head +
           R"([{"path": "a", "kind": "cd-audio", "sha256": "", "track": 2}, {"path": "b", "kind": "cd-audio", "sha256": "", "track": 2}]})",
       "b"},
  };
  // The detail narrows the fault down: "schema" for the outer form, "output N" counted from 0 for
  // a bad entry, and the entry's path for a cd-audio track that is absent or listed twice, where
  // the second entry is named.
  for (const auto& c : cases) {
    const auto r = parse_manifest(c.json);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().detail, c.detail) << c.what;
  }
  EXPECT_EQ(ManifestError{"schema"}.description(),
            "O manifesto de importação deste aplicativo é inválido (schema). Baixe o aplicativo novamente.");
  // A manifest file that cannot be read is named with what is wrong with it.
  const std::string pipe = ::testing::TempDir() + "cd_music_manifest_pipe";
  std::filesystem::remove(pipe);
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of giving a refusal.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } unreadable[] = {
      {"/nonexistent/manifest.json", "/nonexistent/manifest.json: No such file or directory"},
      {"/", "/: a folder, not a regular file; not opened"},
      {pipe, pipe + ": a named pipe, not a regular file; not opened"},
      {"/dev/zero", "/dev/zero: a device, not a regular file; not opened"},
  };
  for (const auto& c : unreadable) {
    const auto r = read_manifest(c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().detail, "file") << c.path;
    EXPECT_EQ(r.error().reason, c.reason);
    EXPECT_EQ(r.error().explained().rfind(c.reason, 0), 0u) << r.error().explained();
  }
  std::filesystem::remove(pipe);
}

TEST(CdMusicTracks, LocalFileRule) {
  // A string without a scheme passes unchanged. A file URL needs a path and either no host or
  // localhost, in any letter case, and its escapes are decoded: a%20b becomes "a b". An http URL,
  // another host, a query, a fragment, an escaped zero byte or a cut escape gives no path.
  const struct {
    const char* file;
    std::optional<std::string> path;
  } cases[] = {
      {"/a/b.wav", "/a/b.wav"},
      {"rel/b.wav", "rel/b.wav"},
      {"file:///a/b.wav", "/a/b.wav"},
      {"file://localhost/a/b.wav", "/a/b.wav"},
      {"FILE://LocalHost/a%20b.wav", "/a b.wav"},
      {"file://server/a/b.wav", std::nullopt},
      {"http://localhost/a/b.wav", std::nullopt},
      {"file:///a/b.wav?x=1", std::nullopt},
      {"file:///a/b.wav#t", std::nullopt},
      {"file:///a/b%00.wav", std::nullopt},
      {"file:///a/b%2", std::nullopt},
      {"file://localhost", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(local_path(c.file), c.path) << c.file;
}

TEST_F(CdMusic, CutsBothTracksFromTheImage) {
  const auto t3 = wav(3, image(), digests());
  ASSERT_TRUE(t3.has_value()) << t3.error().description();
  // 71,195,040 bytes of sound plus the 44-byte header make 71,195,084; the RIFF size at offset 4
  // leaves out 8 of them, hence 71,195,076.
  ASSERT_EQ(t3->size(), 71'195'084u);
  EXPECT_EQ(ov_common::le::u32_at(t3->data() + 4), 71'195'076u);
  EXPECT_EQ(ov_common::le::u32_at(t3->data() + 40), 71'195'040u);
  EXPECT_EQ(*t3, kit::track_wav(3));
  const auto t2 = wav(2, "file://localhost" + image(), digests());
  ASSERT_TRUE(t2.has_value()) << t2.error().description();
  EXPECT_EQ(t2->size(), 99'654'284u);
  // The kit's mark directly behind the header shows that the cut starts at the right place; an
  // offset wrong by one byte would shift it.
  const kit::Bytes start = kit::mark(2, false);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), t2->begin() + 44));
}

TEST_F(CdMusic, RefusesImagesThatAreNotTheCd) {
  ASSERT_EQ(kit::write_image(at("short.bin"), kImageBytes - 1), "");
  ASSERT_EQ(kit::write_image(at("long.bin"), kImageBytes + 1), "");
  const auto other = parse_manifest(kit::manifest_json({{2, std::string(64, '0')}, {3, kit::track_digest(3)}}));
  ASSERT_TRUE(other.has_value());
  // Lists track 3 alone, so a request for track 2 must fail for want of a digest rather than skip
  // the comparison.
  const Digests only_three{{{3, kit::track_digest(3)}}};
  fs::remove(at("pipe.bin"));
  ASSERT_EQ(::mkfifo(at("pipe.bin").c_str(), 0600), 0);
  // An image path that leads nowhere is missing; one that leads to something unfit, or names no
  // local file, is invalid.
  const struct {
    const char* what;
    int track;
    std::string image;
    const Digests* digests;
    Error error;
    std::string detail;  // how the detail begins
  } cases[] = {
      {"track 1", 1, image(), &digests(), Error::unsupported(1), ""},
      {"track 4", 4, image(), &digests(), Error::unsupported(4), ""},
      {"one byte short", 3, at("short.bin"), &digests(), Error::invalid(3),
       at("short.bin") + ": 705418895 bytes; a raw image of the CD holds 705418896 bytes"},
      {"one byte long", 2, at("long.bin"), &digests(), Error::invalid(2), at("long.bin") + ": 705418897 bytes"},
      {"no such image", 2, at("none.bin"), &digests(), Error::missing(2),
       at("none.bin") + ": No such file or directory"},
      {"a folder", 2, at(""), &digests(), Error::invalid(2), at("") + ": a folder, not a regular file"},
      {"a named pipe", 2, at("pipe.bin"), &digests(), Error::invalid(2),
       at("pipe.bin") + ": a named pipe, not a regular file"},
      {"a device", 2, "/dev/zero", &digests(), Error::invalid(2), "/dev/zero: a device, not a regular file"},
      {"another digest", 2, image(), &*other, Error::invalid(2),
       image() + ": track 2 differs from the manifest's digest"},
      {"no digest", 2, image(), &only_three, Error::invalid(2), "the manifest lists no digest for track 2"},
      {"remote host", 2, "file://server" + image(), &digests(), Error::invalid(2),
       "file://server" + image() + ": neither a path nor a local file URL"},
      {"query", 2, "file://" + image() + "?a", &digests(), Error::invalid(2), ""},
  };
  for (const auto& c : cases) {
    const auto r = wav(c.track, c.image, *c.digests);
    ASSERT_FALSE(r.has_value()) << c.what;
    // Equality covers the kind of error and the track but not the detail: rows with different
    // details all equal the same Error::invalid(2). The detail is compared by its beginning alone,
    // and an empty one matches anything.
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().description();
    EXPECT_EQ(r.error().detail.rfind(c.detail, 0), 0u) << c.what << ": " << r.error().detail;
  }
  fs::remove(at("pipe.bin"));
}

TEST_F(CdMusic, ValidatesTrackFiles) {
  ASSERT_EQ(kit::write_track_wav(3, at("TRACK03.wav")), "");
  ASSERT_EQ(kit::write_track_wav(2, at("TRACK02.wav")), "");
  ASSERT_EQ(kit::write_track_wav(2, at("T2-as-3.wav")), "");
  fs::create_directories(at("folder.wav"));
  // No folder "sub" is made here, so the system could not open this path as written; it is folded
  // to its plain form first, and validate returns that form.
  const auto ok = validate(3, at("sub/../TRACK03.wav"), digests());
  ASSERT_TRUE(ok.has_value()) << ok.error().description();
  EXPECT_EQ(*ok, at("TRACK03.wav"));
  EXPECT_TRUE(validate_bytes(2, "file://" + at("TRACK02.wav"), digests()).has_value());

  const struct {
    const char* what;
    int track;
    std::optional<std::string> file;
    Error error;
  } cases[] = {
      {"track 4", 4, at("TRACK03.wav"), Error::unsupported(4)},
      {"no file given", 3, std::nullopt, Error::missing(3)},
      {"missing file", 3, at("none.wav"), Error::missing(3)},
      {"a folder", 3, at("folder.wav"), Error::invalid(3)},
      {"wrong size", 3, at("TRACK02.wav"), Error::invalid(3)},
      {"right size, other bytes", 2, at("TRACK03.wav"), Error::invalid(2)},
      {"remote host", 3, "file://server" + at("TRACK03.wav"), Error::invalid(3)},
      {"fragment", 3, "file://" + at("TRACK03.wav") + "#x", Error::invalid(3)},
  };
  for (const auto& c : cases) {
    const auto r = validate(c.track, c.file, digests());
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().description();
  }
}

TEST_F(CdMusic, VerifiedFilesAreTrustedWhileTheyStayTheSame) {
  const std::string file = at("cached03.wav");
  ASSERT_EQ(kit::write_track_wav(3, file), "");
  // A known time can be put back after the file is changed. The validation that follows hashes the
  // file and stores the result.
  set_mtime(file, 1'000'000);
  ASSERT_TRUE(validate(3, file, digests()).has_value());

  // A changed byte with the same size, time and file number is not seen: no hashing.
  poke(file, 100, 0x55);
  // The write moved the modification time; putting it back makes size, time and file number match
  // the stored entry again. The file's change time differs by now, so it plays no part in the
  // match.
  set_mtime(file, 1'000'000);
  EXPECT_TRUE(validate(3, file, digests()).has_value());
  // validate_bytes does not answer from the cache, so it sees the changed byte at once.
  EXPECT_EQ(validate_bytes(3, file, digests()).error(), Error::invalid(3));
  // Another manifest's digest is never answered from the cache.
  const Digests other{{{3, std::string(64, 'f')}}};
  EXPECT_EQ(validate(3, file, other).error(), Error::invalid(3));
  // A new modification time has the file hashed again.
  set_mtime(file, 1'000'001);
  EXPECT_EQ(validate(3, file, digests()).error(), Error::invalid(3));

  // A file that failed its check is not trusted after it either: nothing was stored.
  const std::string bad = at("bad03.wav");
  ASSERT_EQ(kit::write_track_wav(3, bad), "");
  poke(bad, 300, 0x77);
  EXPECT_EQ(validate(3, bad, digests()).error(), Error::invalid(3));
  EXPECT_EQ(validate(3, bad, digests()).error(), Error::invalid(3));
}

TEST_F(CdMusic, PrewarmFillsTheCache) {
  const std::string file = at("warm03.wav");
  ASSERT_EQ(kit::write_track_wav(3, file), "");
  set_mtime(file, 2'000'000);
  // The work is done before the call returns, which the next lines rely on: a byte changed during
  // hashing would spoil the digest. The failing entries for tracks 4 and 2 must not undo the good
  // one.
  prewarm_now({{3, file}, {4, file}, {2, at("none.wav")}}, digests());  // errors are dropped
  poke(file, 200, 0x66);
  set_mtime(file, 2'000'000);
  // The file now holds a wrong byte, so it can pass only through the entry that prewarm_now
  // stored.
  EXPECT_TRUE(validate(3, file, digests()).has_value());
}

}  // namespace

}  // namespace cd_music_test
