/*
 * Runs whole CD imports into a data folder and checks what is left on disk, in the output line and
 * in the error text. The fixture lays out a temporary tree with the player's manifest and blob and
 * an ISO image built from the same file list, so digests match unless a test alters something.
 * Tests go in through headless, or through open_source and install, and then ask installed whether
 * "Dados" agrees with the manifest. Staging folders made by hand beside "Dados" stand for
 * interrupted imports, and a lock on one of them stands for an import still running.
 */
#include "Ostvar/import/data_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/file_io.hpp"
#include "testkit/cd_image.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"
#include "tests/app/import/import_files.hpp"

namespace data_folder_test {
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

// The order matters: the flipped-byte test changes entry 1 and expects the error to name
// WORLD/MONDE01.ETA.
std::vector<kit::File> small_cd() {
  return {{"INSTALHD/TEXTES.TXT", text_bytes("textos")},
          {"WORLD/MONDE01.ETA", text_bytes("fase")},
          {cd::kEffectsPath, cd::effects()}};
}

// Every file below a folder with its bytes.
std::map<std::string, Bytes> snapshot(const fs::path& dir) {
  // Keys are paths relative to the folder and the map sorts them, so two snapshots compare equal
  // whatever order the directory was walked in.
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Empty folders leave no trace here, so comparing snapshots does not notice one appearing or
    // going.
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = read(e.path());
  }
  return out;
}

// Gives each test a fresh tree: "player" for the resources, "cd.iso" for the source and
// "Ostvar-ptbr" for the data. SetUp does not create the data folder, so a first import has to make
// it itself.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's tree.
    dir_ = fs::temp_directory_path() / ("data_folder_test." + std::to_string(::getpid()));
    // A run that crashed under the same process id may have left its files here.
    fs::remove_all(dir_);
    // The manifest and the image come from the same small_cd(), which is what makes an unaltered
    // import pass its digests.
    write(resources() / "import-manifest.json", cd::manifest_json(small_cd()));
    write(resources() / cd::kBlobName, cd::blob());
    write(dir_ / "cd.iso", kit::build(small_cd()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path resources() const { return dir_ / "player"; }
  fs::path manifest() const { return resources() / "import-manifest.json"; }
  fs::path data() const { return dir_ / "Ostvar-ptbr"; }

  // Both strings are overwritten by each call, so a test can reuse them for a second import
  // without seeing the first one's text.
  int headless(const std::string& source, const std::string& folder, std::string& out, std::string& err) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = ostvar::import::headless(source, folder, resources().string(), o, e);
    out = o.str();
    err = e.str();
    return status;
  }

  // The data folder must exist by now: directory_iterator throws on a missing path.
  std::vector<std::string> staging_left() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(data())) {
      const auto name = e.path().filename().string();
      // Searching backwards from position 0 can match only at the start of the name, which makes
      // this a prefix test.
      if (name.rfind(ostvar::import::kStagingPrefix, 0) == 0) out.push_back(name);
    }
    return out;
  }

  fs::path dir_;
};

// Six files are counted: three copies, two sounds and the bundled file. An ISO carries no music,
// yet the folder still counts as ready.
TEST_F(DataFolder, AHeadlessImportFromAnIsoPrintsItsLineAndIsReady) {
  std::string out;
  std::string err;
  EXPECT_EQ(headless((dir_ / "cd.iso").string(), data().string(), out, err), 0) << err;
  // The manifest's id holds a quote and a backslash: the line stays JSON.
  EXPECT_EQ(out,
            "{\"imported\":6,\"music\":false,\"manifestId\":\"ostvar-sintetico/\\\"teste\\\"\\\\1\",\"ready\":true}\n");
  // Parsing the line gives the id back unescaped, so the quote and the backslash survive the round
  // trip.
  EXPECT_EQ(json::parse(out)["manifestId"], cd::kManifestId);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(ostvar::import::installed(manifest().string(), data().string()));
  EXPECT_TRUE(staging_left().empty());
}

// The variables are changed for the whole process, so the checks between saving and restoring use
// EXPECT: an ASSERT that failed would return before they were put back.
TEST_F(DataFolder, TheFolderIsTheOneNamedElseTheUsersDataFolder) {
  std::string out;
  std::string err;
  EXPECT_EQ(headless((dir_ / "nada.iso").string(), data().string(), out, err), 1);
  EXPECT_EQ(out, "");
  // Nothing at the path: the message says so, naming it.
  EXPECT_NE(err.find("Não existe nada em “" + (dir_ / "nada.iso").string() + "”."), std::string::npos) << err;

  // The variables as they were, put back at the end.
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The values are copied because the setenv calls below may invalidate the pointers getenv
  // returned.
  const std::optional<std::string> old_home = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
  const std::optional<std::string> old_xdg = xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt;
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  // A folder given by name wins over XDG_DATA_HOME, which is set at this point.
  EXPECT_EQ(ostvar::import::data_folder(std::string("/a")), "/a");
  // A relative name is resolved against the current directory.
  EXPECT_EQ(ostvar::import::data_folder(std::string("rel")), (fs::current_path() / "rel").string());
  EXPECT_EQ(ostvar::import::data_folder(std::nullopt), "/xdg/Ostvar-ptbr");
  ::setenv("XDG_DATA_HOME", "relativo", 1);
  ::setenv("HOME", "/casa", 1);
  // A relative XDG_DATA_HOME is passed over, so the folder comes from HOME with ".local/share"
  // added.
  EXPECT_EQ(ostvar::import::data_folder(std::nullopt), "/casa/.local/share/Ostvar-ptbr");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "", 1);
  // An empty HOME counts as no home, which leaves nowhere to put the data.
  EXPECT_EQ(ostvar::import::data_folder(std::nullopt), std::nullopt);
  // A variable that was unset before is unset again, not set to an empty value, since the two can
  // mean different things to later code.
  for (const auto& [name, value] : {std::pair{"HOME", old_home}, std::pair{"XDG_DATA_HOME", old_xdg}}) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
}

// The second import fails on a digest, and the folder must come out byte for byte as the first
// import and the player left it.
TEST_F(DataFolder, AFlippedByteLeavesThePreviousDataAndNoStaging) {
  std::string out;
  std::string err;
  ASSERT_EQ(headless((dir_ / "cd.iso").string(), data().string(), out, err), 0);
  // A saved game beside "Dados" puts the player's own files into the comparison too.
  write(data() / "Partidas/posicao-1.ovs", "salvo");
  const auto before = snapshot(data());
  auto files = small_cd();
  // Turns "fase" into "Fase" (0x66 becomes 0x46). The size stays at four bytes, so a size check
  // alone would let it through.
  files[1].bytes[0] ^= 0x20;
  write(dir_ / "alterado.iso", kit::build(files));
  EXPECT_EQ(headless((dir_ / "alterado.iso").string(), data().string(), out, err), 1);
  EXPECT_EQ(err, Error::mismatch("WORLD/MONDE01.ETA").description() + "\n");
  EXPECT_EQ(snapshot(data()), before);
  EXPECT_TRUE(staging_left().empty());
  EXPECT_TRUE(ostvar::import::installed(manifest().string(), data().string()));
}

// The second import must swap the folder, not merge into it: a file that no output names would
// survive a merge.
TEST_F(DataFolder, ASecondImportReplacesDadosWhole) {
  auto source = ostvar::import::open_source((dir_ / "cd.iso").string());
  ASSERT_TRUE(source.has_value());
  ASSERT_TRUE(
      ostvar::import::install(manifest().string(), resources().string(), **source, data().string()).has_value());
  write(data() / "Dados/sobra.txt", "de antes");
  auto again = ostvar::import::install(manifest().string(), resources().string(), **source, data().string());
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(fs::exists(data() / "Dados/sobra.txt"));
  EXPECT_TRUE(staging_left().empty());
}

// Each row changes the manifest and report, the files on disk, or neither, and gives the expected
// answer at both depths. The default depth compares sizes; Depth::digests also reads the contents.
TEST_F(DataFolder, InstalledLooksAtTheReportAndEveryOutput) {
  auto source = ostvar::import::open_source((dir_ / "cd.iso").string());
  ASSERT_TRUE(
      ostvar::import::install(manifest().string(), resources().string(), **source, data().string()).has_value());
  const json original = json::parse(cd::manifest_json(small_cd()));
  struct Case {
    const char* what;
    // Runs on fresh copies of the JSON before they are written to disk; an empty function means no
    // change.
    std::function<void(json& manifest, json& report)> change;
    // Runs after the files are written, so that the loop's own writes do not undo the damage.
    std::function<void()> damage;
    // Expected answers: sizes for the default depth, digests for Depth::digests.
    bool sizes;
    bool digests;
  };
  const fs::path dados = data() / "Dados";
  const auto report_path = dados / "importacao.json";
  const json original_report = json::parse(read(report_path));
  // An id missing on both sides counts as equal, and an empty output list leaves nothing to fail
  // on. A report that claims music fails because the ISO import wrote no tracks. "Textos" has the
  // six bytes of "textos", so the size check passes and the digest check does not.
  const Case cases[] = {
      {"as imported", {}, {}, true, true},
      {"another manifest id", [](json& m, json&) { m["id"] = "outro"; }, {}, false, false},
      {"no id on either side",
       [](json& m, json& r) {
         m.erase("id");
         r.erase("manifestId");
       },
       {},
       true,
       true},
      {"music said imported", [](json&, json& r) { r["music"] = true; }, {}, false, false},
      {"an output without bytes", [](json& m, json&) { m["outputs"][7].erase("bytes"); }, {}, false, false},
      {"no outputs", [](json& m, json&) { m["outputs"] = json::array(); }, {}, true, true},
      {"one byte more",
       {},
       [dados] { std::ofstream(dados / "INSTALHD/TEXTES.TXT", std::ios::app) << "x"; },
       false,
       false},
      {"a byte changed, same size", {}, [dados] { write(dados / "INSTALHD/TEXTES.TXT", "Textos"); }, true, false},
      {"no report", {}, [report_path] { fs::remove(report_path); }, false, false},
  };
  // Manifest, report and TEXTES.TXT are written anew for each row, so damage from one row does not
  // reach the next.
  for (const auto& c : cases) {
    json m = original;
    json r = original_report;
    if (c.change) c.change(m, r);
    write(manifest(), m.dump());
    write(report_path, r.dump());
    write(dados / "INSTALHD/TEXTES.TXT", "textos");
    if (c.damage) c.damage();
    EXPECT_EQ(ostvar::import::installed(manifest().string(), data().string()), c.sizes) << c.what;
    EXPECT_EQ(ostvar::import::installed(manifest().string(), data().string(), ostvar::import::Depth::digests),
              c.digests)
        << c.what;
  }
}

// Three leftovers can go: folder A with its contents, empty folder B and C, which is a plain file
// under a staging name. RODANDO stays while its lock is held.
TEST_F(DataFolder, InterruptedImportsAreRemovedButNotOneStillRunning) {
  fs::create_directories(data() / "Dados");
  fs::create_directories(data() / "Dados.importando-A/INSTALHD");
  fs::create_directories(data() / "Dados.importando-B");
  write(data() / "Dados.importando-C", "arquivo");
  fs::create_directories(data() / "Dados.importando-RODANDO");
  // The lock is taken on the folder itself, so the descriptor has to stay open for as long as the
  // import should look alive.
  const int held = ::open((data() / "Dados.importando-RODANDO").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // flock locks belong to the open file, so a second open in this process is refused as another process's would be.
  EXPECT_EQ(ostvar::import::remove_interrupted_imports(data().string()), 3);
  EXPECT_TRUE(fs::exists(data() / "Dados"));
  EXPECT_TRUE(fs::exists(data() / "Dados.importando-RODANDO"));
  ::close(held);
  // Closing the last descriptor dropped the lock, so the same folder is now an interrupted import
  // and is the one removed.
  EXPECT_EQ(ostvar::import::remove_interrupted_imports(data().string()), 1);
}

// Putting the old folder back is a rename, not a removal, so the count stays at 0.
TEST_F(DataFolder, APreviousDadosLeftAsideIsPutBack) {
  write(data() / "Dados.importando-X.anterior/importacao.json", "{}");
  EXPECT_EQ(ostvar::import::remove_interrupted_imports(data().string()), 0);
  EXPECT_TRUE(fs::exists(data() / "Dados/importacao.json"));
}

// A headless import cleans what interrupted imports left, as the window does
// at its start: their staging folders go, and a previous "Dados" left aside
// between the swap's two renames comes back before the new one replaces it.
TEST_F(DataFolder, AHeadlessImportCleansInterruptedImportsFirst) {
  write(data() / "Dados.importando-A/INSTALHD/OSTVAR.EXE", "meio");
  write(data() / "Dados.importando-B.anterior/importacao.json", "{}");
  std::string out;
  std::string err;
  ASSERT_EQ(headless((dir_ / "cd.iso").string(), data().string(), out, err), 0) << err;
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(staging_left().empty()) << staging_left().front();
  // The folder put back held just a "{}" report, so passing at digest depth shows that the new
  // import took its place.
  EXPECT_TRUE(ostvar::import::installed(manifest().string(), data().string(), ostvar::import::Depth::digests));
}

// Something other than a folder at "Dados" is named and left as it is; the
// import never reports it as in use by another import.
TEST_F(DataFolder, ALinkFileOrPipeAtDadosIsNamedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string text;
    fs::file_type type;
  };
  // The link's target lies outside the data folder, so emptying that folder between cases leaves
  // the target alone.
  fs::create_directories(dir_ / "outro-disco/Dados");
  const Case cases[] = {
      {"a link", [this](const fs::path& p) { fs::create_directory_symlink(dir_ / "outro-disco/Dados", p); },
       " é um link simbólico para " + (dir_ / "outro-disco/Dados").string() +
           ", não uma pasta; a importação não o substitui. Mova-o ou apague-o (ou importe com --data-dir para a "
           "pasta onde ficam os dados) e importe de novo.",
       fs::file_type::symlink},
      {"a file", [](const fs::path& p) { write(p, "x"); },
       " é um arquivo, não uma pasta; a importação não o substitui. Mova-o ou apague-o e importe de novo.",
       fs::file_type::regular},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       " é um pipe nomeado, não uma pasta; a importação não o substitui. Mova-o ou apague-o e importe de novo.",
       fs::file_type::fifo},
  };
  for (const Case& c : cases) {
    // remove_all deletes a symbolic link itself and does not follow it.
    fs::remove_all(data());
    fs::create_directories(data());
    c.make(data() / "Dados");
    std::string out;
    std::string err;
    EXPECT_EQ(headless((dir_ / "cd.iso").string(), data().string(), out, err), 1) << c.what;
    EXPECT_EQ(err, "Não foi possível gravar os dados importados: " + (data() / "Dados").string() + c.text + "\n")
        << c.what;
    // symlink_status looks at the entry itself; status would follow the link and report a folder.
    EXPECT_EQ(fs::symlink_status(data() / "Dados").type(), c.type) << c.what;
    EXPECT_TRUE(staging_left().empty()) << c.what;
  }
  // The linked folder was left untouched; imported with --data-dir where it
  // lies, the link reads the new data.
  EXPECT_TRUE(fs::is_empty(dir_ / "outro-disco/Dados"));
  // Clears the pipe left by the last case, so the link can be made again.
  fs::remove(data() / "Dados");
  fs::create_directory_symlink(dir_ / "outro-disco/Dados", data() / "Dados");
  std::string out;
  std::string err;
  // Seen from "outro-disco", "Dados" is a real folder, so the refusal above does not apply.
  ASSERT_EQ(headless((dir_ / "cd.iso").string(), (dir_ / "outro-disco").string(), out, err), 0) << err;
  EXPECT_TRUE(ostvar::import::installed(manifest().string(), data().string(), ostvar::import::Depth::digests));
}

// The import is started from the cue sheet, which names the .BIN. The two tracks raise the count
// from six to eight.
TEST_F(DataFolder, ARawImageAddsTheMusicTracks) {
  const Bytes iso = kit::build(small_cd());
  ASSERT_EQ(cd::write_raw_image((dir_ / "OSTVAR_BR_.BIN").string(), iso), "");
  write(dir_ / "OSTVAR_BR_.CUE", kit::cue_sheet("OSTVAR_BR_.BIN"));
  std::string out;
  std::string err;
  ASSERT_EQ(headless((dir_ / "OSTVAR_BR_.CUE").string(), data().string(), out, err), 0) << err;
  EXPECT_EQ(json::parse(out)["imported"], 8);
  EXPECT_EQ(json::parse(out)["music"], true);
  // The track's bytes follow a 44-byte WAV header.
  EXPECT_EQ(fs::file_size(data() / "Dados/music/TRACK02.wav"), ov_test::cd_image::kTrack2Length + 44);
  // The report records the image that was read, not the cue sheet that was opened.
  EXPECT_EQ(json::parse(read(data() / "Dados/importacao.json"))["source"], "OSTVAR_BR_.BIN");
}

// A raw image cut short (or grown) says so, not that a music track differs.
TEST_F(DataFolder, ARawImageOfAnotherSizeSaysSo) {
  const Bytes iso = kit::build(small_cd());
  ASSERT_EQ(cd::write_raw_image((dir_ / "OSTVAR_BR_.BIN").string(), iso), "");
  // Taken before the cut, because the message must give the original size next to the actual one.
  const auto size = fs::file_size(dir_ / "OSTVAR_BR_.BIN");
  // Takes 2352 bytes off the end. The bytes that remain are unchanged, so the length is the sole
  // difference.
  fs::resize_file(dir_ / "OSTVAR_BR_.BIN", size - 2352);
  std::string out;
  std::string err;
  EXPECT_EQ(headless((dir_ / "OSTVAR_BR_.BIN").string(), data().string(), out, err), 1);
  EXPECT_EQ(
      err, "A imagem “OSTVAR_BR_.BIN” tem " + std::to_string(size - 2352) + " bytes, mas a imagem do CD original tem " +
               std::to_string(size) +
               " bytes: ela está incompleta ou não é a imagem original. Use a imagem original, sem modificações.\n");
  // The size is refused before any data is put in place.
  EXPECT_FALSE(fs::exists(data() / "Dados"));
}

}  // namespace
}  // namespace data_folder_test
