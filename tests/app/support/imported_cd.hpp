// The synthetic CD imported once into a data folder the way a player's CD is,
// with its import manifest: what the live game's tests and benchmarks run on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Ostvar/import/cd_source.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "support/temp_dir.hpp"
#include "testkit/campaign_cd.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace live_fixture {

namespace fs = std::filesystem;

// The synthetic CD imported into <dir>/data/Dados with its manifest in
// <dir>/resources; built once per test binary.
struct ImportedCd {
  // The plain CD; the front end's CD (MONDE01 won at once, MONDE02 lost);
  // the campaign CD the self-checks play (ovtool mkcd --campaign).
  enum class Kind { plain, front_end, campaign };

  ov_test::TempDir dir;
  std::string manifest;
  std::string installed;
  std::string error;

  explicit ImportedCd(Kind kind = Kind::plain) {
    const fs::path cd = dir.path() / "cd";
    const fs::path resources = dir.path() / "resources";
    fs::create_directories(resources);
    if (!ov_test::write_synthetic_cd(cd, error)) return;
    if (kind == Kind::front_end && !ov_test::write_front_end_files(cd, true, error)) return;
    std::vector<std::string> more;
    if (kind == Kind::campaign && !ov_test::write_campaign_files(cd, ov_test::FirstStage::plays, more, error)) return;
    if (auto e = ov_test::import_cd::write_import_set(cd, resources, more); !e.empty()) {
      error = e;
      return;
    }
    manifest = (resources / ostvar::import::kManifestName).string();
    auto source = ostvar::import::FolderSource::open(cd.string());
    if (!source.has_value()) {
      error = "the CD folder cannot be opened";
      return;
    }
    auto report = ostvar::import::install(manifest, resources.string(), **source, (dir.path() / "data").string());
    if (!report.has_value()) {
      error = "the import failed";
      return;
    }
    installed = ostvar::import::installed_folder((dir.path() / "data").string());
  }

  static ImportedCd& shared() {
    static ImportedCd cd;
    return cd;
  }
  static ImportedCd& front_end() {
    static ImportedCd cd(Kind::front_end);
    return cd;
  }
  static ImportedCd& campaign() {
    static ImportedCd cd(Kind::campaign);
    return cd;
  }
};

}  // namespace live_fixture
