#include "stage_image.hpp"

#include <cctype>

#include "data/mission_entry.hpp"
#include "data/mission_ini.hpp"
#include "startup_image.hpp"

namespace ovtool {

namespace {

constexpr ov_core::u32 kPlayerRecords = 0x5080A8;  // u32: current player records
constexpr ov_core::u32 kPlayerRecordSize = 20;
constexpr ov_core::u32 kSympathyToPlayer0 = 12;  // i16

}  // namespace

std::optional<StageName> parse_stage_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if ((upper.size() != 11 && upper.size() != 12) || upper.rfind("MONDE", 0) != 0 ||
      upper.compare(upper.size() - 4, 4, ".ETA") != 0 || !std::isdigit(static_cast<unsigned char>(upper[5])) ||
      !std::isdigit(static_cast<unsigned char>(upper[6]))) {
    return std::nullopt;
  }
  StageName stage;
  stage.mission = static_cast<ov_core::u8>((upper[5] - '0') * 10 + (upper[6] - '0'));
  if (upper.size() == 12) stage.variant = static_cast<ov_core::u8>(upper[7] - 'A');
  const bool lettered = stage.mission == 9 || stage.mission == 10 || stage.mission == 12 || stage.mission == 17;
  if (stage.variant) {
    if (!lettered || *stage.variant >= (stage.mission == 9 ? 4 : 3)) return std::nullopt;
  } else if (stage.mission < 1 || stage.mission > 25) {
    return std::nullopt;
  }
  return stage;
}

std::optional<LoadedStage> load_stage_from(const std::filesystem::path& dir, std::string_view stage_file,
                                           const ov_core::mission_boot::BootSettings& settings, std::string& error) {
  const auto name = parse_stage_name(stage_file);
  if (!name) {
    error = "not a stage file name: " + std::string(stage_file);
    return std::nullopt;
  }
  const auto cd = read_cd_folder(dir, error);
  if (!cd) return std::nullopt;
  ov_core::Bytes monsters, stage;
  if (!read_file(dir / "MONSTRE.INI", monsters, error)) return std::nullopt;
  // The name as given, else in upper case as on the CD.
  std::string upper(stage_file);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::filesystem::path given = dir / std::string(stage_file);
  if (!read_file(std::filesystem::exists(given) ? given : dir / upper, stage, error)) return std::nullopt;
  const auto fail = [&error](const ov_core::EngineError& e) {
    error = e.display();
    return std::nullopt;
  };
  auto image = ov_core::mission_boot::startup(cd->files(), settings);
  if (!image) return fail(image.error());
  if (auto bound = ov_core::mission_entry::bind_host(*image, settings.fill_byte); !bound) return fail(bound.error());
  if (auto set = image->set_u8(ov_core::mission_load::kMissionNumber, name->mission); !set) return fail(set.error());
  if (name->variant && name->mission == 9) {
    if (auto set = image->set_u8(ov_core::mission_load::kMission9Variant, *name->variant); !set) {
      return fail(set.error());
    }
  } else if (name->variant) {
    const auto records = image->u32(kPlayerRecords);
    if (!records) return fail(records.error());
    for (ov_core::u32 p = 1; p <= 3; ++p) {
      const ov_core::u16 sympathy = p == ov_core::u32{*name->variant} + 1 ? 0xFFEC : 50;
      if (auto set = image->set_u16(*records + kPlayerRecordSize * p + kSympathyToPlayer0, sympathy); !set) {
        return fail(set.error());
      }
    }
  }
  const auto ini = ov_core::mission_ini::MissionIni::parse(ov_core::ByteView(monsters));
  const auto loaded = ov_core::mission_load::load(*image, ov_core::ByteView(stage), ini);
  if (!loaded) return fail(loaded.error());
  return LoadedStage{std::move(*image), loaded->value_or(ov_core::mission_load::Loaded{})};
}

}  // namespace ovtool
