// Where the imported game data live, and how an import is put there without
// ever leaving a half-written data folder in place: the data folder
// ("Ostvar-ptbr" in the user's data folder, or "--data-dir") holds the
// installed import in "Dados" and, while an import runs, its staging folder
// "Dados.importando-<UUID>", which is locked while its import runs and swapped
// in whole once everything was written and checked. Also the check that a
// complete import is present, the clean-up of interrupted imports, and the
// import from the command line, without a window.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "Ostvar/import/verified_import.hpp"

namespace ostvar::import {

inline constexpr const char* kDataFolderName = "Ostvar-ptbr";
inline constexpr const char* kInstalledName = "Dados";
inline constexpr const char* kSavesName = "Partidas";
inline constexpr const char* kStagingPrefix = "Dados.importando-";
// The previous "Dados", moved aside while the new one takes its name.
inline constexpr const char* kAsideSuffix = ".anterior";
inline constexpr const char* kManifestName = "import-manifest.json";

// The data folder: the one the command line names ("--data-dir", as its
// reader took it; relative to the current folder), else "Ostvar-ptbr" in
// $XDG_DATA_HOME (an absolute path), else in ~/.local/share. None when no
// folder is named and neither variable gives one.
std::optional<std::string> data_folder(const std::optional<std::string>& named);
std::string installed_folder(const std::string& folder);  // folder/Dados

// A new UUID in its usual text form: upper-case hexadecimal, 8-4-4-4-12.
std::string new_uuid();

// Imports from `source` into a new, locked staging folder inside `folder`
// (created if missing), after removing what interrupted imports left there
// (remove_interrupted_imports), then swaps it in as "Dados": the old "Dados" is
// renamed aside, the staging folder renamed into its place, and the old one
// removed; if the second rename fails the old one is renamed back. On any
// error the staging folder is removed and the previous "Dados" stays as it was.
// A link, file, pipe or anything else but a folder at "Dados" is refused,
// named, before anything is read, and left as it is.
Result<Report, Error> install(const std::string& manifest_path, const std::string& resources, Source& source,
                              const std::string& folder, const RunOptions& options = {});

// How closely `installed` looks: at each start the sizes of the outputs
// (one attribute read each); after an import, their digests as well.
enum class Depth { sizes, digests };

// Whether folder/Dados holds a complete import for this manifest: the report
// of the same manifest id, and every output present at its size (and digest).
// Every failure reads as false.
bool installed(const std::string& manifest_path, const std::string& folder, Depth depth = Depth::sizes);

// Removes the staging folders (and stray files of that name) that no running
// import holds; a previous "Dados" left aside when "Dados" is missing is put
// back instead. Returns how many were removed.
int remove_interrupted_imports(const std::string& folder);

// `ostvar --import-only SOURCE [--data-dir D]`, once the line was read and
// the data folder chosen: imports `source` into `folder` with the manifest in
// `resources`, prints {"imported":N,"music":B,"manifestId":"ID","ready":R}
// on `out` (ID JSON-escaped) and returns 0; an error's message goes to `err`
// and gives 1, as does an import that does not read as ready afterwards.
int headless(const std::string& source, const std::string& folder, const std::string& resources, std::ostream& out,
             std::ostream& err);

}  // namespace ostvar::import
