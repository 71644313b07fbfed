// The verified import: the player's CD source turned into the contents of
// one folder, as the application's import manifest says. Every CD file the
// manifest needs is read and checked against its SHA-256 digest; every
// output (a copy, a sound turned into a WAVE file, a music track cut from a
// raw image, a file shipped with the application) is checked against its own
// digest before it is written; the report "importacao.json" is written last,
// so a folder holding it was written completely.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/import/cd_source.hpp"
#include "Ostvar/import/import_error.hpp"

namespace ostvar::import {

inline constexpr const char* kSchema = "ostvar/player-import/1";
inline constexpr const char* kReportName = "importacao.json";
// The largest manifest read.
inline constexpr std::uint64_t kManifestLimit = 64 << 20;

struct Report {
  std::int64_t written = 0;  // output files written, the report not counted
  bool music = false;        // the source had a raw image, so the music group was produced
  std::string manifest_id;
  friend bool operator==(const Report&, const Report&) = default;
};

// One output of the manifest, its path and kind checked.
struct Output {
  std::string path;
  std::string kind;
  std::string sha256;
  bool music = false;  // "group" is "music"
  nlohmann::json fields;
};

struct Manifest {
  std::string id;
  std::map<std::string, std::string> sources;  // CD path -> digest, for the entries that carry one
  std::vector<Output> outputs;
};

// Reads a manifest's text: the schema, the id, the sources and a non-empty
// list of outputs ("schema" otherwise); each output's "path", "kind" and
// "sha256" as strings and a path that stays below the destination ("output"
// and its index otherwise).
Result<Manifest, Error> parse_manifest(std::string_view text);
Result<Manifest, Error> read_manifest(const std::string& path);

// Whether a relative path stays below its folder: not absolute, no ".." part.
bool stays_below(std::string_view path);

// Called on the importing thread with the fraction done and what is being done.
using Progress = std::function<void(double fraction, const std::string& text)>;

struct RunOptions {
  Progress progress;                     // none: nothing is told
  std::function<std::time_t()> now;      // the clock of "importedAt"; none: the system's
  std::uint64_t cache_limit = 64 << 20;  // verified CD bytes kept for later outputs
};

// Imports into `destination`, which must not exist yet (its parent must).
// On an error whatever was written stays: the caller removes the folder.
Result<Report, Error> run(const std::string& manifest_path, const std::string& resources, Source& source,
                          const std::string& destination, const RunOptions& options = {});

// The same into a folder the caller created and holds (it must be empty).
Result<Report, Error> run_into(const std::string& manifest_path, const std::string& resources, Source& source,
                               const std::string& destination, const RunOptions& options = {});

// The report as written: pretty-printed JSON with sorted keys.
std::string report_json(const Report& report, const std::string& label, std::time_t at);

}  // namespace ostvar::import
