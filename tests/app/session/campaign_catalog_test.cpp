/*
 * Checks how an import manifest becomes a map from stage number to stage file names, and how a
 * choice of stage, version and difficulty moves over that map. Helpers build a complete manifest,
 * and the tests then add foreign entries or take one stage file away. A catalogue is given only
 * when all 38 files are present; otherwise the error's kind separates a file that could not be
 * read from contents that are not the campaign.
 */
#include "Ostvar/session/campaign_catalog.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/app/saves/library_fixtures.hpp"

namespace campaign_catalog_test {

namespace {

using namespace ostvar::session;
using library_test::Folder;
using library_test::put;

// The campaign's 38 stage files: every stage plain, versions A to D of
// stage 9 and A to C of stages 10, 12 and 17.
std::vector<std::string> campaign_files() {
  std::vector<std::string> files;
  char name[16];
  for (int stage = 1; stage <= 25; ++stage) {
    // Two digits with a leading zero, as in MONDE01.ETA: 11 characters and the terminator fit the
    // 16 bytes.
    std::snprintf(name, sizeof name, "MONDE%02d.ETA", stage);
    files.push_back(name);
  }
  // The 13 lettered versions, 4 + 3 + 3 + 3, which bring the 25 plain names to 38. MONDE17C.ETA
  // comes last, and the refusal tests rely on that when they change or drop the last element.
  for (const char* extra :
       {"MONDE09A.ETA", "MONDE09B.ETA", "MONDE09C.ETA", "MONDE09D.ETA", "MONDE10A.ETA", "MONDE10B.ETA", "MONDE10C.ETA",
        "MONDE12A.ETA", "MONDE12B.ETA", "MONDE12C.ETA", "MONDE17A.ETA", "MONDE17B.ETA", "MONDE17C.ETA"})
    files.push_back(extra);
  return files;
}

// An import manifest whose outputs put `files` into the data folder's WORLD/,
// beside outputs of other folders.
std::string manifest(const std::vector<std::string>& files) {
  nlohmann::json doc = {{"schema", "ostvar/player-import/1"}, {"id", "teste"}, {"outputs", nlohmann::json::array()}};
  const auto output = [&doc](const std::string& path) {
    doc["outputs"].push_back({{"path", path}, {"kind", "copy"}, {"sha256", std::string(64, 'a')}});
  };
  // This output and the music track lie outside WORLD/, so every manifest built here also checks
  // that other folders are passed over.
  output("INSTALHD/OSTVAR.EXE");
  for (const std::string& f : files) output("WORLD/" + f);
  output("music/TRACK02.wav");
  return doc.dump();
}

TEST(CampaignCatalog, GroupsTheThirtyEightStageFilesByStage) {
  auto files = campaign_files();
  // Near misses: a letter past D, a lower-case letter, a stage number past 25 with a further
  // extension, a prefix before the name. They must be ignored without making the manifest invalid.
  for (const char* other :
       {"PALETTE.BIN", "s0.bin", "MENU.ETA", "MONDE09E.ETA", "MONDE09a.ETA", "MONDE26.ETA.bak", "XMONDE01.ETA",
        // A version letter on a stage that has no versions names no stage file.
        "MONDE05B.ETA", "MONDE25A.ETA"})
    files.push_back(other);
  files.push_back("MONDE01.ETA");  // listed twice: one stage file
  auto doc = nlohmann::json::parse(manifest(files));
  // Stage files in other folders are not the campaign's.
  doc["outputs"].push_back({{"path", "PROJECTILES/MONDE09A.ETA"}, {"sha256", "b"}});
  // The folder has to be WORLD/ itself: neither a subfolder of it nor a bare file name counts.
  doc["outputs"].push_back({{"path", "WORLD/sub/MONDE09A.ETA"}, {"sha256", "b"}});
  doc["outputs"].push_back({{"path", "MONDE09A.ETA"}, {"sha256", "b"}});
  const auto catalog = campaign_catalog(doc.dump());
  ASSERT_TRUE(catalog) << catalog.error().description;
  ASSERT_EQ(catalog->size(), 25u);
  std::size_t count = 0;
  // Summing the names catches a foreign file filed under an existing stage, which the count of 25
  // stages alone would not show.
  for (const auto& [stage, names] : *catalog) count += names.size();
  EXPECT_EQ(count, 38u);
  EXPECT_EQ(catalog->at(9),
            (std::vector<std::string>{"MONDE09.ETA", "MONDE09A.ETA", "MONDE09B.ETA", "MONDE09C.ETA", "MONDE09D.ETA"}));
  EXPECT_EQ(catalog->at(5), std::vector<std::string>{"MONDE05.ETA"});
  EXPECT_EQ(catalog->at(25), std::vector<std::string>{"MONDE25.ETA"});
  EXPECT_EQ(catalog->at(1), std::vector<std::string>{"MONDE01.ETA"});
}

TEST(CampaignCatalog, RefusesManifestsWithoutTheWholeCampaign) {
  const std::string invalid = "Manifesto de fases inválido.";
  const std::string not38 = "Os 38 arquivos de fase não estão disponíveis. Recompile o aplicativo.";
  auto files = campaign_files();
  auto short_one = files;
  // Drops MONDE17C.ETA and leaves 37 names.
  short_one.pop_back();
  auto lower = files;
  lower.back() = "monde17c.eta";
  auto letter_d = files;
  // D is a version letter of stage 9 only; stage 17 stops at C, so this name does not replace the
  // one it overwrites.
  letter_d.back() = "MONDE17D.ETA";
  // 38 names, stage 25 left out for names that are no stage file: they do not count.
  auto no_25 = files;
  no_25.erase(std::remove(no_25.begin(), no_25.end(), "MONDE25.ETA"), no_25.end());
  no_25.push_back("MONDE01A.ETA");
  auto stage_0 = files;
  stage_0.erase(std::remove(stage_0.begin(), stage_0.end(), "MONDE25.ETA"), stage_0.end());
  // Again 38 names but 37 stage files, as stage numbers begin at 1.
  stage_0.push_back("MONDE00.ETA");
  struct Case {
    std::string text;
    std::string error;
  };
  // The first seven texts are broken JSON or have the wrong shape and give the invalid-manifest
  // message. The last five are well formed but lack one of the stage files, which gives the
  // message about the 38 files.
  const std::vector<Case> cases = {
      {"{", invalid},
      {"[]", invalid},
      {"{\"version\": 1}", invalid},
      {"{\"outputs\": {\"WORLD/MONDE01.ETA\": 5}}", invalid},
      {"{\"outputs\": [\"WORLD/MONDE01.ETA\"]}", invalid},
      {"{\"outputs\": [{\"path\": 5}]}", invalid},
      {"{\"outputs\": [{\"sha256\": \"a\"}]}", invalid},
      {manifest(short_one), not38},
      {manifest(lower), not38},
      {manifest(letter_d), not38},
      {manifest(no_25), not38},
      {manifest(stage_0), not38},
  };
  for (const Case& c : cases) {
    const auto catalog = campaign_catalog(c.text);
    ASSERT_FALSE(catalog) << c.text.substr(0, 60);
    EXPECT_EQ(catalog.error().kind, CampaignError::Kind::campaign);
    EXPECT_EQ(catalog.error().description, c.error) << c.text.substr(0, 60);
  }
}

TEST(CampaignCatalog, ReadsTheImportManifest) {
  Folder f;
  // The file has not been written yet, so this is a read error, and its description must name the
  // path.
  const auto missing = read_campaign_catalog(f / "import-manifest.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CampaignError::Kind::read);
  EXPECT_NE(missing.error().description.find(f / "import-manifest.json"), std::string::npos);
  put(f / "import-manifest.json", manifest(campaign_files()));
  const auto catalog = read_campaign_catalog(f / "import-manifest.json");
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->size(), 25u);
  // A manifest nested far deeper than any import writes is refused by name
  // before it is parsed.
  put(f / "import-manifest.json", std::string(100000, '[') + std::string(100000, ']'));
  const auto deep = read_campaign_catalog(f / "import-manifest.json");
  ASSERT_FALSE(deep);
  // Too deep a nesting counts as a read error, not as a campaign error like the malformed texts of
  // the test above.
  EXPECT_EQ(deep.error().kind, CampaignError::Kind::read);
  EXPECT_NE(deep.error().description.find(f / "import-manifest.json"), std::string::npos);
  EXPECT_NE(deep.error().description.find("nested deeper"), std::string::npos) << deep.error().description;
}

TEST(CampaignChoice, StagesVersionsAndDifficulty) {
  // Dereferenced without a check, which holds because campaign_files() gives the complete set.
  CampaignChoice choice(*campaign_catalog(manifest(campaign_files())));
  EXPECT_EQ(choice.stages().size(), 25u);
  EXPECT_EQ(stage_item_title(choice.stages().front()), "Fase 01");
  EXPECT_EQ(stage_item_title(25), "Fase 25");
  // The first stage, its only version, "Normal".
  EXPECT_EQ(choice.stage(), 1);
  EXPECT_EQ(choice.variants(), (std::vector<VariantItem>{{"Original · MONDE01.ETA", "MONDE01.ETA"}}));
  // A single version leaves nothing to choose, so the list is disabled though it still has its one
  // item.
  EXPECT_FALSE(choice.variants_enabled());
  EXPECT_EQ(choice.mission(), "MONDE01.ETA");
  EXPECT_EQ(choice.difficulty(), 1u);

  ASSERT_TRUE(choice.change_stage(10));
  EXPECT_EQ(choice.variants(), (std::vector<VariantItem>{{"Original · MONDE10.ETA", "MONDE10.ETA"},
                                                         {"Variante A · MONDE10A.ETA", "MONDE10A.ETA"},
                                                         {"Variante B · MONDE10B.ETA", "MONDE10B.ETA"},
                                                         {"Variante C · MONDE10C.ETA", "MONDE10C.ETA"}}));
  EXPECT_TRUE(choice.variants_enabled());
  // The index counts from 0 with the plain file first, so 1 is version A. Stage 10 has four items,
  // which makes 4 the first index refused, and the refusal leaves version A chosen.
  ASSERT_TRUE(choice.choose_variant(1));
  EXPECT_FALSE(choice.choose_variant(4));
  EXPECT_EQ(choice.mission(), "MONDE10A.ETA");
  ASSERT_TRUE(choice.choose_difficulty(2));
  // Difficulties run from 0 to 2; a refused value keeps the earlier choice.
  EXPECT_FALSE(choice.choose_difficulty(3));
  EXPECT_EQ(choice.difficulty(), 2u);
  // Another stage starts on its first version; a stage the catalogue lacks changes nothing.
  ASSERT_TRUE(choice.change_stage(9));
  EXPECT_EQ(choice.variants().size(), 5u);
  EXPECT_EQ(choice.variants()[4].title, "Variante D · MONDE09D.ETA");
  // Version A was chosen on stage 10; had its index been kept, this would be MONDE09A.ETA.
  EXPECT_EQ(choice.mission(), "MONDE09.ETA");
  EXPECT_FALSE(choice.change_stage(26));
  EXPECT_EQ(choice.stage(), 9);
}

TEST(CampaignSelectionQueries, MenuAndDifficultyTitles) {
  // The name must match exactly: other case or a trailing space makes it something else.
  EXPECT_TRUE(is_menu("MENU"));
  EXPECT_FALSE(is_menu("menu"));
  EXPECT_FALSE(is_menu("MENU "));
  EXPECT_EQ(difficulty_title(0), "Fácil");
  EXPECT_EQ(difficulty_title(1), "Normal");
  EXPECT_EQ(difficulty_title(2), "Difícil");
  // A value past the last difficulty gives an empty title instead of an error.
  EXPECT_EQ(difficulty_title(3), "");
}

}  // namespace

}  // namespace campaign_catalog_test
