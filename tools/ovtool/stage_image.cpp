#include "stage_image.hpp"

#include <cctype>

#include "mission/mission_entry.hpp"
#include "data/mission_ini.hpp"
#include "startup_image.hpp"

namespace ovtool {

namespace {

namespace me = ov_core::mission_entry;

// Start state, research of the earlier missions, host binding, mission number
// and variant, then MissionLoad: a mission start without its text table.
ov_core::Result<LoadedStage> load(const CdFolder& cd, const me::Stage& stage, ov_core::ByteView stage_bytes,
                                  ov_core::ByteView monstre, const ov_core::mission_boot::BootSettings& settings) {
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, ov_core::mission_boot::startup(cd.files(), settings));
  OV_TRY(me::stage_research(image, stage.mission));
  OV_TRY(me::bind_host(image, settings.fill_byte));
  OV_TRY(image.set_u8(ov_core::mission_load::kMissionNumber, stage.mission));
  OV_TRY(me::stage_variant(image, stage));
  const auto ini = ov_core::mission_ini::MissionIni::parse(monstre);
  OV_ASSIGN(const auto loaded, ov_core::mission_load::load(image, stage_bytes, ini));
  return LoadedStage{std::move(image), loaded.value_or(ov_core::mission_load::Loaded{})};
}

}  // namespace

std::optional<LoadedStage> load_stage_from(const std::filesystem::path& dir, std::string_view stage_file,
                                           const ov_core::mission_boot::BootSettings& settings, std::string& error) {
  const auto stage =
      me::Stage::parse(ov_core::ByteView(reinterpret_cast<const ov_core::u8*>(stage_file.data()), stage_file.size()));
  if (!stage) {
    error = stage.error().display();
    return std::nullopt;
  }
  const auto cd = read_cd_folder(dir, error);
  if (!cd) return std::nullopt;
  ov_core::Bytes monsters, bytes;
  if (!read_file(dir / "MONSTRE.INI", monsters, error)) return std::nullopt;
  // The name as given, else in upper case as on the CD.
  std::string upper(stage_file);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::filesystem::path given = dir / std::string(stage_file);
  if (!read_file(std::filesystem::exists(given) ? given : dir / upper, bytes, error)) return std::nullopt;
  auto loaded = load(*cd, *stage, bytes, monsters, settings);
  if (!loaded) {
    error = loaded.error().display();
    return std::nullopt;
  }
  return std::move(*loaded);
}

}  // namespace ovtool
