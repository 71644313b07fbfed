/*
 * Takes the player's chosen path to an installed import: the path is made absolute and opened as a
 * source, which goes to install together with the manifest path and the folders. The first failure
 * ends the chain and is returned.
 */
#include "Ostvar/import/first_use.hpp"

#include <filesystem>

namespace ostvar::import {

namespace fs = std::filesystem;

std::string ImportPlace::manifest() const { return (fs::path(resources) / kManifestName).string(); }

std::string opening_status(const std::string& path) {
  fs::path chosen(path);
  if (!chosen.has_filename() && chosen.has_parent_path()) chosen = chosen.parent_path();
  return "Abrindo " + chosen.filename().string() + "…";
}

std::string imported_status(const Report& report) {
  return report.music ? kStatusImportedWithMusic : kStatusImportedWithoutMusic;
}

Result<Report, Error> import_from(const std::string& path, const ImportPlace& place, const RunOptions& options) {
  std::error_code ec;
  // An empty choice is refused without being resolved, since its absolute form could name the
  // working directory.
  const fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec);
  if (path.empty() || ec) return ov_common::fail(Error::unrecognized(path));
  auto source = open_source(absolute.string());
  if (!source) return ov_common::fail(source.error());
  return install(place.manifest(), place.resources, **source, place.folder, options);
}

}  // namespace ostvar::import
