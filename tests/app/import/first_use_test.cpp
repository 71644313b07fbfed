/*
 * Checks the import as the first-use window drives it: the status texts it shows and import_from,
 * which takes a source path and an ImportPlace. The fixture builds a player folder with manifest
 * and blob, a matching ISO, and a folder that is not a CD. A good import must end with installed
 * true and progress at 1.0, while a refused one must name its cause and leave no "Dados".
 */
#include "Ostvar/import/first_use.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"
#include "tests/app/import/import_files.hpp"

namespace first_use_test {
namespace {

namespace fs = std::filesystem;
namespace kit = ov_test::iso_image;
namespace cd = ov_test::import_cd;
using import_files::text_bytes;
using import_files::write;

// The opening text uses the last part of the path, even with a trailing slash: "/media/OSTVAR/"
// gives "OSTVAR". The closing text depends on the music flag, as the two reports differ in nothing
// else.
TEST(FirstUseImport, StatusLines) {
  const struct {
    const char* path;
    const char* status;
  } cases[] = {
      {"/media/cd/OSTVAR_BR_.BIN", "Abrindo OSTVAR_BR_.BIN…"},
      {"/media/OSTVAR/", "Abrindo OSTVAR…"},
      {"imagem.iso", "Abrindo imagem.iso…"},
  };
  for (const auto& c : cases) EXPECT_EQ(ostvar::import::opening_status(c.path), c.status) << c.path;
  EXPECT_EQ(ostvar::import::imported_status({3, true, "id"}), "CD importado.");
  EXPECT_EQ(ostvar::import::imported_status({3, false, "id"}),
            "CD importado, sem a música (escolha a imagem .BIN para incluí-la).");
}

class FirstUseImportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("first_use_test." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    const std::vector<kit::File> files{{"INSTALHD/TEXTES.TXT", text_bytes("textos")},
                                       {cd::kEffectsPath, cd::effects()}};
    write(dir_ / "player" / "import-manifest.json", cd::manifest_json(files));
    write(dir_ / "player" / cd::kBlobName, cd::blob());
    write(dir_ / "cd.iso", kit::build(files));
    // A folder with a file in it but no INSTALHD, so it can be opened and still is not a CD.
    write(dir_ / "vazio" / "LEIAME.TXT", std::string("nada"));
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The resources come first and the data folder second; swapping them would still compile, as
  // both are strings.
  ostvar::import::ImportPlace place() const { return {(dir_ / "player").string(), (dir_ / "data").string()}; }
  fs::path dir_;
};

TEST_F(FirstUseImportRun, ImportsAnImageIntoTheDataFolderWithRisingProgress) {
  std::vector<double> fractions;
  ostvar::import::RunOptions options;
  options.progress = [&](double f, const std::string&) { fractions.push_back(f); };
  const auto report = ostvar::import::import_from((dir_ / "cd.iso").string(), place(), options);
  ASSERT_TRUE(report) << report.error().description();
  EXPECT_FALSE(report->music);
  EXPECT_TRUE(ostvar::import::installed(place().manifest(), place().folder, ostvar::import::Depth::digests));
  ASSERT_FALSE(fractions.empty());
  // is_sorted accepts equal neighbours, so progress may repeat a value but may not go back.
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  // An exact comparison: the last call must pass 1.0 itself, not a sum that comes close to it.
  EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(FirstUseImportRun, AFolderWithoutTheInstallationFolderIsRefusedByName) {
  const auto report = ostvar::import::import_from((dir_ / "vazio").string(), place());
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, ostvar::import::Error::Kind::not_cd_folder);
  // Looks for the folder's name alone, so the wording around it can change.
  EXPECT_NE(report.error().description().find("vazio"), std::string::npos) << report.error().description();
  EXPECT_FALSE(fs::exists(dir_ / "data" / "Dados"));
}

// Without the import manifest (the real CD's is not part of the project) the
// import says it is missing and where it was looked for, not that it is invalid.
TEST_F(FirstUseImportRun, WithoutTheManifestTheImportSaysWhereItLooked) {
  fs::remove(dir_ / "player" / "import-manifest.json");
  const auto report = ostvar::import::import_from((dir_ / "cd.iso").string(), place());
  ASSERT_FALSE(report);
  // The error carries the full path, so the message can tell the user where the manifest was
  // expected.
  EXPECT_EQ(report.error(), ostvar::import::Error::manifest_missing(place().manifest()));
  EXPECT_NE(report.error().description().find(place().manifest()), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "Dados"));
}

}  // namespace
}  // namespace first_use_test
