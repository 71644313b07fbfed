/*
 * Turns an import manifest into the stages and file variants a player can choose from. Both entry
 * points parse the text and pass the value to catalog_of(), which collects the stage files, groups
 * them by number and accepts only a complete campaign. CampaignChoice then holds that catalog with
 * the current stage, variant and difficulty. Its setters refuse an unknown value and leave the
 * choice as it was.
 */
#include "Ostvar/session/campaign_catalog.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>
#include <utility>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/stage_names.hpp"

namespace ostvar::session {

namespace {

CampaignError campaign_error(std::string text) { return {CampaignError::Kind::campaign, std::move(text)}; }

}  // namespace

std::string_view difficulty_title(std::uint32_t difficulty) {
  // A number past the table gives an empty title instead of an out-of-range read.
  return difficulty < kDifficultyTitles.size() ? kDifficultyTitles[difficulty] : std::string_view();
}

bool is_stage_file(std::string_view name) { return ov_common::stage_names::spelled_as_on_the_cd(name); }

namespace {

Result<CampaignCatalog, CampaignError> catalog_of(const nlohmann::json& manifest) {
  const auto invalid = [] { return fail(campaign_error("Manifesto de fases inválido.")); };
  if (manifest.is_discarded() || !manifest.is_object()) return invalid();
  const auto outputs = manifest.find("outputs");
  if (outputs == manifest.end() || !outputs->is_array()) return invalid();
  // A set, so a path listed twice counts once; it also sorts the names, which puts "MONDE07.ETA"
  // before "MONDE07A.ETA" within a stage.
  std::set<std::string> stage_files;
  for (const auto& output : *outputs) {
    const auto path = output.is_object() ? output.find("path") : output.end();
    // The tests go from left to right: `path` is looked at only once the entry is known to be an
    // object that has the key. One malformed entry rejects the whole manifest, even if it has
    // nothing to do with stages.
    if (!output.is_object() || path == output.end() || !path->is_string()) return invalid();
    const std::string_view text = path->get_ref<const std::string&>();
    // A path shorter than the folder compares unequal and is skipped, so the substr() below cannot
    // start past the end.
    if (text.substr(0, kStageFolder.size()) != kStageFolder) continue;
    const std::string_view name = text.substr(kStageFolder.size());
    if (is_stage_file(name)) stage_files.emplace(name);
  }
  if (stage_files.size() != kCampaignStageFiles)
    return fail(campaign_error("Os 38 arquivos de fase não estão disponíveis. Recompile o aplicativo."));
  CampaignCatalog catalog;
  // Characters 5 and 6 are the stage number: "MONDE07A.ETA" gives 0 × 10 + 7 = 7. Reading them
  // without a length or digit test relies on is_stage_file() having accepted the name.
  for (const std::string& name : stage_files) catalog[(name[5] - '0') * 10 + (name[6] - '0')].push_back(name);
  int expected = 1;
  // The stages must come as 1, 2, 3 and so on: with 1, 2, 4 the third pass expects 3, finds 4 and
  // fails. This needs the catalog to iterate in ascending order.
  for (const auto& [stage, names] : catalog)
    if (stage != expected++) return fail(campaign_error("Catálogo de fases incompleto."));
  // After the loop `expected` is one past the last stage, so this catches stages missing at the
  // end, which the loop cannot notice.
  if (expected != kCampaignStages + 1) return fail(campaign_error("Catálogo de fases incompleto."));
  return catalog;
}

}  // namespace

Result<CampaignCatalog, CampaignError> campaign_catalog(std::string_view manifest_text) {
  return catalog_of(ov_common::json_reader::parse(manifest_text).value);
}

Result<CampaignCatalog, CampaignError> read_campaign_catalog(const std::string& manifest_path) {
  // A file that cannot be read, or nests too deep, is named with what is wrong.
  const auto parsed = ov_common::json_reader::read(manifest_path, kManifestLimit, "an import manifest");
  using Read = ov_common::json_reader::Parsed::Status;
  // Only these two problems are reported as read errors; any other result goes to catalog_of(),
  // which turns down a discarded value or one that is not an object.
  if (parsed.status == Read::unreadable || parsed.status == Read::too_deep)
    return fail(CampaignError{CampaignError::Kind::read, parsed.problem});
  return catalog_of(parsed.value);
}

std::string stage_item_title(int stage) {
  char text[32];
  // Pads to two digits: stage 7 becomes "Fase 07".
  std::snprintf(text, sizeof text, "Fase %02d", stage);
  return text;
}

std::vector<VariantItem> variant_items(const std::vector<std::string>& files) {
  std::vector<VariantItem> items;
  for (const std::string& file : files) {
    // The version letter: the name without "MONDEnn" and ".ETA".
    const std::string letter = file.size() > 11 ? file.substr(7, file.size() - 11) : std::string();
    std::string title = letter.empty() ? std::string("Original") : "Variante " + letter;
    title += " · ";
    title += file;
    items.push_back({std::move(title), file});
  }
  return items;
}

CampaignChoice::CampaignChoice(CampaignCatalog catalog) : catalog_(std::move(catalog)) {
  // Starts on the catalog's first stage so that the variants are filled from the outset; with an
  // empty catalog begin() must not be read.
  if (!catalog_.empty()) change_stage(catalog_.begin()->first);
}

std::vector<int> CampaignChoice::stages() const {
  std::vector<int> numbers;
  for (const auto& [stage, files] : catalog_) numbers.push_back(stage);
  return numbers;
}

bool CampaignChoice::change_stage(int stage) {
  const auto found = catalog_.find(stage);
  if (found == catalog_.end()) return false;
  stage_ = stage;
  variants_ = variant_items(found->second);
  // The old index belongs to the previous stage's list and could lie past the end of the new one.
  // The difficulty is kept when the stage changes.
  variant_ = 0;
  return true;
}

bool CampaignChoice::choose_variant(std::size_t index) {
  // Also refuses every index while there are no variants.
  if (index >= variants_.size()) return false;
  variant_ = index;
  return true;
}

bool CampaignChoice::choose_difficulty(std::uint32_t difficulty) {
  if (difficulty >= kDifficultyTitles.size()) return false;
  difficulty_ = difficulty;
  return true;
}

}  // namespace ostvar::session
