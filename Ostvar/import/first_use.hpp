// The import as the first-use window runs it: where it goes (the
// application's import resources and the data folder), the one call that
// opens the player's chosen source and installs it, and the status lines the
// window shows around it.
#pragma once

#include <string>

#include "Ostvar/import/data_folder.hpp"

namespace ostvar::import {

// Where an import reads its manifest and bundled files, and where it goes.
struct ImportPlace {
  std::string resources;  // the folder holding import-manifest.json and the bundled files
  std::string folder;     // the data folder ("Ostvar-ptbr"); the import lands in its "Dados"
  std::string manifest() const;
};

inline constexpr const char* kStatusImportedWithMusic = "CD importado.";
inline constexpr const char* kStatusImportedWithoutMusic =
    "CD importado, sem a música (escolha a imagem .BIN para incluí-la).";

// "Abrindo " + the chosen item's file name + "…" (a folder chosen with a
// trailing slash still gives its own name).
std::string opening_status(const std::string& path);
// The status line after a successful import.
std::string imported_status(const Report& report);

// Opens the image, cue sheet or folder at `path` and installs it into the
// place's data folder; on any error the previous "Dados" stays as it was.
// Progress is told on the calling thread.
Result<Report, Error> import_from(const std::string& path, const ImportPlace& place, const RunOptions& options = {});

}  // namespace ostvar::import
