/*
 * Tests the import's core, run, which turns a source and a manifest into a destination folder and
 * a report. The CD files are first checked against the manifest's source digests, then each output
 * is produced and checked against a digest of its own, so the tests damage one stage at a time and
 * look at which name the error gives. Two wrappers around the image source help: one counts reads,
 * the other cuts streamed files into small pieces. The destination must not exist when run starts,
 * which is why loops remove it before each import.
 */
#include "Ostvar/import/verified_import.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

#include <nlohmann/json.hpp>

#include "Ostvar/import/audio_conversion.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"
#include "tests/app/import/import_files.hpp"

namespace verified_import_test {
namespace {

namespace fs = std::filesystem;
namespace kit = ov_test::iso_image;
namespace cd = ov_test::import_cd;
using nlohmann::json;
using ostvar::import::Error;
using Bytes = std::vector<std::uint8_t>;
using import_files::read;
using import_files::text_bytes;
using import_files::write;

// Tests refer to outputs by index, which follows from this list: 0 to 3 are the copies, 4 the PCM
// sound, 5 the IMA sound, 6 the bundled file and 7 the first music track. Adding a file here
// shifts them.
std::vector<kit::File> small_cd() {
  return {{"INSTALHD/TEXTES.TXT", text_bytes("textos")},
          {"INSTALHD/OSTVAR.EXE", Bytes(3000, 0x4D)},
          {"WORLD/MONDE01.ETA", text_bytes("fase")},
          {cd::kEffectsPath, cd::effects()}};
}

// The CD's files under ISO 9660 names (with versions).
std::vector<kit::File> versioned(std::vector<kit::File> files) {
  // The manifest keeps the plain paths, so the image source has to match "TEXTES.TXT;1" with
  // "TEXTES.TXT".
  for (auto& f : files) f.path += ";1";
  return files;
}

// Counts the reads of each CD path.
class CountingSource final : public ostvar::import::Source {
 public:
  explicit CountingSource(std::unique_ptr<ostvar::import::Source> inner) : inner_(std::move(inner)) {}
  std::string label() const override { return inner_->label(); }
  std::optional<std::string> raw_image() const override { return inner_->raw_image(); }
  ostvar::import::Result<Bytes, Error> file(const std::string& path) override {
    // Counted before the call, so a read that fails counts as well; a path not seen before starts
    // at 0.
    ++reads[path];
    return inner_->file(path);
  }
  std::map<std::string, int> reads;

 private:
  std::unique_ptr<ostvar::import::Source> inner_;
};

// Keeps the manifest as JSON and the image as bytes, so a test can alter a copy of either and pass
// it to import().
class VerifiedImport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("verified_import_test." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    // Creates the resources alone. The destination is left absent, since run refuses one that
    // exists.
    fs::create_directories(resources());
    manifest_ = json::parse(cd::manifest_json(small_cd()));
    const Bytes blob = cd::blob();
    write(resources() / cd::kBlobName, std::string(blob.begin(), blob.end()));
    image_ = kit::build(versioned(small_cd()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path resources() const { return dir_ / "player"; }
  fs::path destination() const { return dir_ / "destino"; }

  // Writes the manifest, wraps the image in a CountingSource and runs the import. The pointer
  // given through seen is not owned by the caller and holds until the next call, which replaces
  // source_.
  ostvar::import::Result<ostvar::import::Report, Error> import(const json& manifest, const Bytes& image,
                                                               CountingSource** seen = nullptr,
                                                               const ostvar::import::RunOptions& options = {}) {
    write(resources() / "import-manifest.json", manifest.dump());
    auto opened = ostvar::import::ImageSource::over(image, "OSTVAR.ISO");
    EXPECT_TRUE(opened.has_value());
    source_ = std::make_unique<CountingSource>(std::move(*opened));
    if (seen != nullptr) *seen = source_.get();
    // The options arrive const, so a copy is needed to fill in the clock.
    ostvar::import::RunOptions with_clock = options;
    // 365 days after the epoch gives 1971-01-01T00:00:00Z, so the report's date can be compared
    // exactly. A test that sets its own clock keeps it.
    if (!with_clock.now) with_clock.now = [] { return std::time_t{86400 * 365}; };
    return ostvar::import::run((resources() / "import-manifest.json").string(), resources().string(), *source_,
                               destination().string(), with_clock);
  }

  fs::path dir_;
  json manifest_;
  Bytes image_;
  std::unique_ptr<CountingSource> source_;
};

TEST_F(VerifiedImport, AnIsoImageGivesEveryOutputButTheMusicAndTheReport) {
  auto report = import(manifest_, image_);
  ASSERT_TRUE(report.has_value()) << report.error().description();
  // Four copies, two sounds, the bundled file; the two music tracks skipped.
  EXPECT_EQ(*report, (ostvar::import::Report{7, false, cd::kManifestId}));
  EXPECT_EQ(read(destination() / "INSTALHD/OSTVAR.EXE"), Bytes(3000, 0x4D));
  EXPECT_EQ(read(destination() / "LEIAME.TXT"), cd::blob());
  const Bytes pcm = read(destination() / "audio/efeito-pcm.wav");
  ASSERT_EQ(pcm.size(), 44 + cd::kPcmBytes);
  const Bytes effects = cd::effects();
  // After the header come the first kPcmBytes bytes of the effects file, unchanged: this sound's
  // range starts at offset 0.
  EXPECT_EQ(Bytes(pcm.begin() + 44, pcm.end()), Bytes(effects.begin(), effects.begin() + cd::kPcmBytes));
  // Skipped tracks do not even leave an empty folder behind.
  EXPECT_FALSE(fs::exists(destination() / "music"));
  const Bytes text = read(destination() / ostvar::import::kReportName);
  const json written = json::parse(text);
  EXPECT_EQ(written, json({{"schema", "ostvar/player-import/1"},
                           {"manifestId", cd::kManifestId},
                           {"source", "OSTVAR.ISO"},
                           {"music", false},
                           {"files", 7},
                           {"importedAt", "1971-01-01T00:00:00Z"}}));
  EXPECT_EQ(std::string(text.begin(), text.end()), written.dump(2) + "\n");  // pretty, keys sorted
}

// The manifest stays that of the intact CD while one file at a time differs by a single bit.
TEST_F(VerifiedImport, AFlippedByteInAnyCdFileIsAMismatchNamingIt) {
  for (const auto& f : small_cd()) {
    auto files = small_cd();
    for (auto& g : files) {
      // Flips the lowest bit of the middle byte: in "textos" that is index 3, where "t" becomes
      // "u". The size stays the same, so the digest has to catch it.
      if (g.path == f.path) g.bytes[g.bytes.size() / 2] ^= 0x01;
    }
    fs::remove_all(destination());
    auto report = import(manifest_, kit::build(versioned(files)));
    ASSERT_FALSE(report.has_value()) << f.path;
    // The error gives the manifest's path, without the ";1" that the image carries.
    EXPECT_EQ(report.error(), Error::mismatch(f.path));
    EXPECT_FALSE(fs::exists(destination())) << "checked before anything is written";
  }
}

// The CD files are intact here and the output's own digest is wrong. A plain copy is reported
// under its CD file, while a converted sound, made from part of a shared file, is reported under
// its output path.
TEST_F(VerifiedImport, AProducedFileOfAnotherDigestNamesItsSourceOrItsPath) {
  for (const auto& [index, expected] : {std::pair{std::size_t{0}, Error::mismatch("INSTALHD/TEXTES.TXT")},
                                        std::pair{std::size_t{4}, Error::mismatch("audio/efeito-pcm.wav")}}) {
    json m = manifest_;
    m["outputs"][index]["sha256"] = std::string(64, '0');
    fs::remove_all(destination());
    auto report = import(m, image_);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), expected);
  }
}

TEST_F(VerifiedImport, AnInvalidManifestIsRefusedNamingWhatIsWrong) {
  // Finds an output by its path and gives a null JSON value if there is none, which then fails the
  // comparisons below.
  const auto output_of = [this](const char* path) {
    for (const auto& o : manifest_["outputs"]) {
      if (o["path"] == path) return o;
    }
    return json();
  };
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    Error error;
  };
  // The expected name depends on how far reading got: "schema" for the top level, "output N" while
  // path or kind is unusable, the kind itself when unknown, and then the output's path, or the CD
  // file's when its digest is missing. A length of the file's size plus one overruns it at any
  // offset.
  const Case cases[] = {
      {"another schema", [](json& m) { m["schema"] = "ostvar/player-import/2"; }, Error::manifest("schema")},
      {"no outputs", [](json& m) { m["outputs"] = json::array(); }, Error::manifest("schema")},
      {"an id that is no text", [](json& m) { m["id"] = 3; }, Error::manifest("schema")},
      {"an absolute path", [](json& m) { m["outputs"][1]["path"] = "/etc/x"; }, Error::manifest("output 1")},
      {"a parent folder", [](json& m) { m["outputs"][2]["path"] = "a/../../x"; }, Error::manifest("output 2")},
      {"a kind that is no text", [](json& m) { m["outputs"][0]["kind"] = 1; }, Error::manifest("output 0")},
      {"an unknown kind", [](json& m) { m["outputs"][0]["kind"] = "zip"; }, Error::manifest("zip")},
      {"a range past the file", [](json& m) { m["outputs"][4]["length"] = cd::effects().size() + 1; },
       Error::manifest("audio/efeito-pcm.wav")},
      {"a negative offset", [](json& m) { m["outputs"][4]["offset"] = -1; }, Error::manifest("audio/efeito-pcm.wav")},
      {"IMA in stereo", [](json& m) { m["outputs"][5]["channels"] = 2; }, Error::manifest("audio/efeito-ima.wav")},
      {"an unusable block", [](json& m) { m["outputs"][5]["block"] = 3; }, Error::manifest("audio/efeito-ima.wav")},
      {"a blob out of its folder", [](json& m) { m["outputs"][6]["blob"] = "../segredo"; },
       Error::manifest("LEIAME.TXT")},
      {"a blob that is absent", [](json& m) { m["outputs"][6]["blob"] = "nada.txt"; }, Error::manifest("LEIAME.TXT")},
      {"music outside its group", [](json& m) { m["outputs"][7].erase("group"); },
       Error::manifest("music/TRACK02.wav")},
      {"a CD file without digest", [](json& m) { m["sources"].erase("WORLD/MONDE01.ETA"); },
       Error::manifest("WORLD/MONDE01.ETA")},
  };
  // The cases change outputs by number. These checks stop the test at once if the manifest's order
  // no longer fits those numbers.
  ASSERT_EQ(output_of("audio/efeito-pcm.wav"), manifest_["outputs"][4]);
  ASSERT_EQ(output_of("LEIAME.TXT"), manifest_["outputs"][6]);
  ASSERT_EQ(output_of("music/TRACK02.wav"), manifest_["outputs"][7]);
  // The file "../segredo" would reach does exist, so that case is refused for leaving the folder
  // and not because nothing was found.
  write(dir_ / "segredo", "segredo");
  for (const auto& c : cases) {
    json m = manifest_;
    c.change(m);
    fs::remove_all(destination());
    auto report = import(m, image_);
    ASSERT_FALSE(report.has_value()) << c.what;
    EXPECT_EQ(report.error(), c.error) << c.what;
    // From the destination, "a/../../x" would land here, one level above it.
    EXPECT_FALSE(fs::exists(dir_ / "x")) << c.what;
  }
}

// A manifest with one member nested a million deep is refused, naming the
// file, before it is parsed (a stack overflow otherwise); nothing is written.
TEST_F(VerifiedImport, AManifestNestedTooDeepIsRefusedNamingTheFile) {
  // The dump ends in "}"; dropping that character lets one more member be added by hand before
  // closing the object again.
  const std::string good = manifest_.dump();
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  const std::string text = good.substr(0, good.size() - 1) + ", \"deep\": " + deep + "}";
  // parse_manifest sees only text, so its message has no path; run puts the path in front, as
  // checked below.
  EXPECT_EQ(ostvar::import::parse_manifest(text).error(), Error::manifest("nested deeper than 64 levels; not read"));
  const fs::path path = resources() / "import-manifest.json";
  // Written directly because import() takes JSON that is already parsed, and this text must reach
  // run as it is.
  write(path, text);
  auto opened = ostvar::import::ImageSource::over(image_, "OSTVAR.ISO");
  ASSERT_TRUE(opened.has_value());
  auto report = ostvar::import::run(path.string(), resources().string(), **opened, destination().string(), {});
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), Error::manifest(path.string() + ": nested deeper than 64 levels; not read"));
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(VerifiedImport, RangesAndPathsAtTheirLimitsAreAccepted) {
  json m = manifest_;
  // The doubled slash is accepted and collapses, so the file is found at "audio/estereo.wav".
  m["outputs"][4]["path"] = "audio//estereo.wav";
  m["outputs"][4]["channels"] = 2;
  m["outputs"][4]["length"] = 10;  // two whole frames of 4 bytes
  const Bytes effects = cd::effects();
  // Two channels of 16 bits make 4 bytes a frame, so of the 10 bytes asked for the first 8 are
  // used and the odd 2 are dropped.
  Bytes expected = ostvar::import::wav(std::span(effects).first(8), 2, 22050, 16);
  m["outputs"][4]["sha256"] = ov_common::sha256::hex_of(expected);
  // Offset plus length equals the file's size exactly, the largest range that is still allowed.
  m["outputs"][5]["offset"] = effects.size() - 300;
  m["outputs"][5]["length"] = 300;  // up to the file's very end
  // Moving the range changes the sound, so its digest is worked out again with the same conversion
  // the import uses.
  m["outputs"][5]["sha256"] = ov_common::sha256::hex_of(
      ostvar::import::wav(*ostvar::import::ima_mono16(std::span(effects).last(300), cd::kImaBlock), 1, 22050, 16));
  auto report = import(m, image_);
  ASSERT_TRUE(report.has_value()) << report.error().description();
  EXPECT_EQ(read(destination() / "audio/estereo.wav"), expected);
}

// A source handing its files on in pieces of a given size, for outputs
// made from files that are not kept.
class SmallPieces final : public ostvar::import::Source {
 public:
  // The piece size must be above zero, or the loop in stream would not advance.
  SmallPieces(std::unique_ptr<ostvar::import::Source> inner, std::size_t piece)
      : inner_(std::move(inner)), piece_(piece) {}
  std::string label() const override { return inner_->label(); }
  std::optional<std::string> raw_image() const override { return inner_->raw_image(); }
  ostvar::import::Result<Bytes, Error> file(const std::string& path) override { return inner_->file(path); }
  std::optional<std::uint64_t> size(const std::string& path) override { return inner_->size(path); }
  // Here piece is the receiver's callback and piece_ the size. Whatever the inner source hands
  // over is cut again before it is passed on.
  ostvar::import::Result<void, Error> stream(const std::string& path, const ostvar::import::Piece& piece) override {
    return inner_->stream(path, [&](std::span<const std::uint8_t> bytes) {
      // The last slice may be shorter: 10 bytes with a piece size of 7 go on as 7 and then 3.
      for (std::size_t at = 0; at < bytes.size(); at += piece_)
        piece(bytes.subspan(at, std::min(piece_, bytes.size() - at)));
    });
  }

 private:
  std::unique_ptr<ostvar::import::Source> inner_;
  std::size_t piece_;
};

// The sounds' ranges, to the file's very end and past it, taken from a file
// not kept, whatever the size of the pieces it comes in: each output is
// checked against its digest, so a range cut wrong fails the import.
TEST_F(VerifiedImport, SoundsFromFilesNotKeptAreTakenFromPiecesOfAnySize) {
  const Bytes effects = cd::effects();
  json m = manifest_;
  m["outputs"][5]["offset"] = effects.size() - 300;
  m["outputs"][5]["length"] = 300;
  m["outputs"][5]["sha256"] = ov_common::sha256::hex_of(
      ostvar::import::wav(*ostvar::import::ima_mono16(std::span(effects).last(300), cd::kImaBlock), 1, 22050, 16));
  json past = m;
  // Starts one byte later with the same length of 300, so the range ends one byte past the file.
  past["outputs"][5]["offset"] = effects.size() - 299;
  // One byte at a time is the extreme case, 7 is odd and so splits 16-bit samples between pieces,
  // and 1 MiB leaves smaller pieces whole.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    for (const bool within : {true, false}) {
      SCOPED_TRACE(std::to_string(piece) + (within ? " within" : " past the end"));
      write(resources() / "import-manifest.json", (within ? m : past).dump());
      auto opened = ostvar::import::ImageSource::over(image_, "OSTVAR.ISO");
      ASSERT_TRUE(opened.has_value());
      SmallPieces source(std::move(*opened), piece);
      fs::remove_all(destination());
      ostvar::import::RunOptions options;
      // With no room to keep files, the sounds have to be cut out of the stream as it passes.
      options.cache_limit = 0;
      options.now = [] { return std::time_t{0}; };
      auto report = ostvar::import::run((resources() / "import-manifest.json").string(), resources().string(), source,
                                        destination().string(), options);
      if (within) {
        ASSERT_TRUE(report.has_value()) << report.error().description();
        EXPECT_EQ(report->written, 7);
      } else {
        ASSERT_FALSE(report.has_value());
        // A range that runs over the end is the manifest's fault, so the error is not a mismatch
        // of the CD file.
        EXPECT_EQ(report.error(), Error::manifest("audio/efeito-ima.wav"));
      }
    }
  }
}

// A CD file that is not kept is read once to check it and again to copy it. The second round
// changes the image between the two reads, and the copy must notice by itself.
TEST_F(VerifiedImport, WithoutRoomToKeepThemCdFilesAreCheckedAndCopiedInPieces) {
  write(resources() / "import-manifest.json", manifest_.dump());
  // OSTVAR.EXE's bytes in the image: a byte of them changed after the check
  // must keep the copy from taking its name.
  const auto exe = std::search_n(image_.begin(), image_.end(), 3000, std::uint8_t{0x4D});
  ASSERT_NE(exe, image_.end());
  // The middle of the run, well inside the file.
  const auto at = static_cast<std::size_t>(exe - image_.begin()) + 1500;
  for (const bool changed_after_check : {false, true}) {
    // A copy for each round, so the changed byte does not stay in image_. The source reads this
    // buffer in place, which is how a later change reaches the import.
    Bytes image = image_;
    auto opened = ostvar::import::ImageSource::over(image, "OSTVAR.ISO");
    ASSERT_TRUE(opened.has_value());
    fs::remove_all(destination());
    ostvar::import::RunOptions options;
    options.cache_limit = 0;
    options.now = [] { return std::time_t{0}; };
    // Progress serves as the hook for the change: checking reports values below 0.4, and 0.4 is
    // told when the outputs start. A change made earlier would be caught by the check and not by
    // the copy.
    options.progress = [&](double fraction, const std::string&) {
      if (changed_after_check && fraction >= 0.4) image[at] = 0x4E;
    };
    auto report = ostvar::import::run((resources() / "import-manifest.json").string(), resources().string(), **opened,
                                      destination().string(), options);
    if (!changed_after_check) {
      ASSERT_TRUE(report.has_value()) << report.error().description();
      EXPECT_EQ(report->written, 7);
      EXPECT_EQ(read(destination() / "INSTALHD/OSTVAR.EXE"), Bytes(3000, 0x4D));
      EXPECT_EQ(read(destination() / "WORLD/MONDE01.ETA"), text_bytes("fase"));
      EXPECT_EQ(read(destination() / "audio/efeito-pcm.wav").size(), 44 + cd::kPcmBytes);
    } else {
      ASSERT_FALSE(report.has_value());
      // The same error as for a bad CD file, though the check had passed: the digest is taken
      // again while copying.
      EXPECT_EQ(report.error(), Error::mismatch("INSTALHD/OSTVAR.EXE"));
      // The copy does not get its final name until its digest fits, so no damaged file appears
      // under it.
      EXPECT_FALSE(fs::exists(destination() / "INSTALHD/OSTVAR.EXE"));
      // Without the report, the folder cannot be taken for a finished import.
      EXPECT_FALSE(fs::exists(destination() / ostvar::import::kReportName));
    }
  }
}

TEST_F(VerifiedImport, EachCdFileIsReadOnceAndProgressIsToldInSteps) {
  CountingSource* seen = nullptr;
  std::vector<std::pair<double, std::string>> told;
  ostvar::import::RunOptions options;
  options.progress = [&told](double f, const std::string& t) { told.emplace_back(f, t); };
  auto report = import(manifest_, image_, &seen, options);
  ASSERT_TRUE(report.has_value());
  for (const auto& [path, n] : seen->reads) EXPECT_EQ(n, 1) << path;  // three outputs share the effects file
  // Seven outputs come from four CD files and the bundled blob, which is not read through the
  // source.
  EXPECT_EQ(seen->reads.size(), 4u);
  // Four checks, one preparing step and the end. Seven outputs give a single preparing message
  // here, so progress is not told for each file.
  ASSERT_EQ(told.size(), 4u + 1u + 1u);
  // The executable is checked first although the CD lists it second; JSON object keys are sorted,
  // and "OSTVAR.EXE" comes before "TEXTES.TXT".
  EXPECT_EQ(told[0], (std::pair<double, std::string>{0.0, "Verificando INSTALHD/OSTVAR.EXE…"}));
  // Checking takes the first 0.4 of the bar, so the fourth of four files starts at 0.4 * 3 / 4 =
  // 0.3. That product may be off in its last bits, hence the tolerant comparison.
  EXPECT_DOUBLE_EQ(told[3].first, 0.3);
  EXPECT_EQ(told[4], (std::pair<double, std::string>{0.4, "Preparando INSTALHD/TEXTES.TXT…"}));
  EXPECT_EQ(told[5], (std::pair<double, std::string>{1.0, "Importação concluída."}));
}

// Even an empty folder at the destination is refused. All four CD files were read by then, so a
// bad CD would be reported ahead of the folder.
TEST_F(VerifiedImport, AnExistingDestinationFailsAfterTheCdWasVerified) {
  fs::create_directories(destination());
  CountingSource* seen = nullptr;
  auto report = import(manifest_, image_, &seen);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().kind, Error::Kind::io);
  EXPECT_EQ(seen->reads.size(), 4u);
  // The folder that was in the way is left as it was, with nothing written into it.
  EXPECT_TRUE(fs::is_empty(destination()));
}

}  // namespace
}  // namespace verified_import_test
