#include "testkit/campaign_cd.hpp"

#include <cstdio>
#include <set>
#include <utility>

#include "state/memory_map.hpp"
#include "testkit/avi_writer.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace campaign_cd {
namespace {

namespace mm = ov_core::memory_map;

constexpr int kStages = 25;
// The versions of the stages that have them: stage 9 A to D, stages 10, 12 and 17 A to C.
constexpr std::pair<int, int> kVersions[] = {{9, 4}, {10, 3}, {12, 3}, {17, 3}};

// The stop stage's hospital, the colonist who staffs it and its patient, a
// soldier of the type no other stage of the campaign's first two places:
// its sight, 12 cells, passes the 20 a stage's load admits but not the 11
// the placement of a unit leaving a structure covers.
constexpr u8 kPlayer = 0;
constexpr u8 kHospital = 19;
constexpr u8 kColonist = 9;
constexpr u8 kFarSighted = 2;
constexpr int kFarSight = 12;
constexpr u8 kLodged = 14;
constexpr u16 kHospitalSlot = 4;
constexpr u16 kColonistSlot = 7;
constexpr u16 kPatientSlot = 8;
constexpr u16 kHospitalSite = cell_of(16, 40);

// The introduction and defeat movies' picture size.
constexpr int kMovieWidth = 320, kMovieHeight = 240;
constexpr int kDefeatWidth = 256, kDefeatHeight = 192;

std::string stage_name(int stage, int version = -1) {
  char name[16];
  if (version < 0) {
    std::snprintf(name, sizeof name, "MONDE%02d.ETA", stage);
  } else {
    std::snprintf(name, sizeof name, "MONDE%02d%c.ETA", stage, 'A' + version);
  }
  return name;
}

// The front end's executable with the campaign's movie and credits names.
Bytes campaign_executable() {
  PeImage pe = synthetic_executable();
  plant_front_end_strings(pe);
  pe.string(mm::kIntroductionMovieName, kCampaignCdIntroductionMovie);
  pe.string(mm::kCampaignEndMovieName, kCampaignCdEndMovie);
  pe.string(mm::kDefeatMovieName, kCampaignCdDefeatMovie);
  pe.string(mm::kCreditsMovieFolder, kCampaignCdCreditsFolder);
  pe.string(mm::kCreditsMovieName, kCampaignCdCreditsName);
  return pe.build();
}

// OSTVAR.INI with the far-sighted soldiers.
Bytes campaign_ostvar_ini() {
  const TypeTableTexts texts = TypeTableTexts::standard();
  return standard_ostvar_ini(texts).set(texts.unit_names[kFarSighted], "RAYON", kFarSight).bytes();
}

}  // namespace
}  // namespace campaign_cd

std::vector<std::string> campaign_stage_files() {
  using namespace campaign_cd;
  std::set<std::string> names;
  for (int stage = 1; stage <= kStages; ++stage) names.insert(stage_name(stage));
  for (const auto& [stage, versions] : kVersions) {
    for (int v = 0; v < versions; ++v) names.insert(stage_name(stage, v));
  }
  return {names.begin(), names.end()};
}

StageFile stop_stage() {
  using namespace campaign_cd;
  StageFile s = synthetic_stage();
  Bytes hospital = built_structure_record(kPlayer, kHospital, kHospitalSite);
  house_unit(hospital, kColonistSlot);
  house_unit(hospital, kPatientSlot);
  s.structure(kHospitalSlot, hospital);
  s.unit(kColonistSlot, well_fed(stage_unit_record(kPlayer, kColonist, kHospitalSite, kLodged)));
  s.unit(kPatientSlot, well_fed(stage_unit_record(kPlayer, kFarSighted, kHospitalSite, kLodged)));
  return s;
}

bool write_campaign_files(const std::filesystem::path& dir, FirstStage first, std::vector<std::string>& written,
                          std::string& error) {
  using namespace campaign_cd;
  // The front end's briefings, saved games and movies; its executable and
  // stages are the campaign's own, below.
  if (!write_front_end_files(dir, false, error)) return false;
  const SyntheticCd cd = synthetic_cd();
  std::vector<std::pair<std::string, Bytes>> files;
  files.emplace_back(kCdFileNames[0], campaign_executable());
  files.emplace_back(kCdFileNames[1], campaign_ostvar_ini());
  files.emplace_back("WORLD/MONDE01.ETA", first == FirstStage::won    ? won_stage().bytes()
                                          : first == FirstStage::lost ? lost_stage().bytes()
                                                                      : cd.monde01);
  // The stages the plain CD lacks play as its small stage of whole ticks.
  std::set<std::string> present;
  for (const char* name : kCdFileNames) present.insert(name);
  for (const std::string& name : campaign_stage_files()) {
    const std::string path = "WORLD/" + name;
    if (name == kStopStageName) {
      files.emplace_back(path, stop_stage().bytes());
    } else if (!present.count(path)) {
      files.emplace_back(path, cd.monde03);
    }
  }
  for (int stage = 1; stage <= kStages; ++stage) {
    char name[32];
    std::snprintf(name, sizeof name, "WORLD/MONDE%02d.TXT", stage);
    files.emplace_back(name, briefing_text(static_cast<u8>(stage)));
  }
  files.emplace_back(kCampaignCdCreditsFile, credits_movie(kCampaignCdCreditsFrames, kCampaignCdCreditsSpeedMs));
  files.emplace_back(kCampaignCdIntroductionFile,
                     avi::sample_movie(kMovieWidth, kMovieHeight, kCampaignCdMoviePictures, 2));
  files.emplace_back(kCampaignCdDefeatFile,
                     avi::sample_movie(kDefeatWidth, kDefeatHeight, kCampaignCdMoviePictures, 2));
  files.emplace_back(kCampaignCdEndFile, avi::sample_movie(kMovieWidth, kMovieHeight, 15, 2));

  return write_cd_files(dir, files, written, error);
}

}  // namespace ov_test
