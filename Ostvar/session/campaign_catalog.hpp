// The campaign as the chooser offers it: the 38 stage files of the 25 stages
// (the one grammar of stage names in upper case: "MONDE" + two digits + a
// version letter where the mission has versions + ".ETA"), taken
// from the stage files the import manifest puts in the data folder's WORLD
// folder (the manifest a session's creation checks the data folder
// against), grouped by stage, with the
// titles of the stage, version and difficulty items; and the queries of a
// campaign selection (a mission file name, "MENU" for the legacy main menu,
// and a difficulty).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace ostvar::session {

template <class T, class E>
using Result = ov_common::Expected<T, E>;
using ov_common::fail;

// --- A campaign selection's queries ---------------------------------------------

inline constexpr std::string_view kMenuMission = "MENU";
// "Fácil", "Normal", "Difícil" for the difficulties 0, 1 and 2.
inline constexpr std::array<std::string_view, 3> kDifficultyTitles = {"Fácil", "Normal", "Difícil"};

// Whether a selection's mission is the legacy main menu ("MENU", exactly).
inline bool is_menu(std::string_view mission) { return mission == kMenuMission; }
// The title of a difficulty 0 to 2; empty for any other value.
std::string_view difficulty_title(std::uint32_t difficulty);

// --- The catalogue --------------------------------------------------------------------

inline constexpr std::size_t kCampaignStageFiles = 38;
inline constexpr int kCampaignStages = 25;
// The folder of the stage files in the data folder, as the manifest's output paths name it.
inline constexpr std::string_view kStageFolder = "WORLD/";
// A manifest lists a few hundred files; anything above this is not one.
inline constexpr std::uint64_t kManifestLimit = 64u << 20;

// Whether a file name is a stage file of the campaign (letter case counts:
// as the CD spells it).
bool is_stage_file(std::string_view name);

// Stage number → its stage files in ascending text order.
using CampaignCatalog = std::map<int, std::vector<std::string>>;

// Why a catalogue was not built: the manifest could not be read (`read`, the
// system's reason naming the file) or does not list the campaign (`campaign`:
// domain "Campanha", code 1, with the chooser's Portuguese text).
struct CampaignError {
  enum class Kind { read, campaign };
  Kind kind = Kind::campaign;
  std::string description;
  static constexpr std::string_view kDomain = "Campanha";
  static constexpr int kCode = 1;
};

// The catalogue of an import manifest's text: "Manifesto de fases inválido."
// unless the top level is an object whose "outputs" is a list of objects,
// each with a "path" text; "Os 38 arquivos de fase não estão disponíveis.
// Recompile o aplicativo." unless exactly 38 output paths are WORLD/ and a
// stage file name; "Catálogo de fases incompleto." unless their stages are
// exactly 1 to 25.
Result<CampaignCatalog, CampaignError> campaign_catalog(std::string_view manifest_text);
// The catalogue of the import manifest at `manifest_path`.
Result<CampaignCatalog, CampaignError> read_campaign_catalog(const std::string& manifest_path);

// --- The chooser's items -------------------------------------------------------------

// "Fase 07": a stage item's title.
std::string stage_item_title(int stage);

// One version of a stage: "Original · MONDE03.ETA" or "Variante A ·
// MONDE03A.ETA", and its file.
struct VariantItem {
  std::string title;
  std::string file;
  friend bool operator==(const VariantItem&, const VariantItem&) = default;
};
std::vector<VariantItem> variant_items(const std::vector<std::string>& files);

// The chooser's state without its window: the chosen stage, version and
// difficulty. It starts on the first stage, its first version and "Normal".
class CampaignChoice {
 public:
  explicit CampaignChoice(CampaignCatalog catalog);

  const CampaignCatalog& catalog() const { return catalog_; }
  // The stage numbers in ascending order, for the stage items.
  std::vector<int> stages() const;
  int stage() const { return stage_; }
  // Chooses a stage and its first version; false (nothing changed) for a
  // stage the catalogue lacks.
  bool change_stage(int stage);

  const std::vector<VariantItem>& variants() const { return variants_; }
  std::size_t variant() const { return variant_; }
  // The version list is offered only when there is a choice.
  bool variants_enabled() const { return variants_.size() > 1; }
  bool choose_variant(std::size_t index);

  std::uint32_t difficulty() const { return difficulty_; }
  bool choose_difficulty(std::uint32_t difficulty);

  // The chosen stage file and difficulty.
  std::string mission() const { return variants_.empty() ? std::string() : variants_[variant_].file; }

 private:
  CampaignCatalog catalog_;
  int stage_ = 0;
  std::vector<VariantItem> variants_;
  std::size_t variant_ = 0;
  std::uint32_t difficulty_ = 1;
};

}  // namespace ostvar::session
