// ovtool import SOURCE DATADIR RESOURCES: imports the player's CD (a raw
// image, its cue sheet, an ISO image or a folder holding INSTALHD) into
// DATADIR/Dados with the import manifest RESOURCES/import-manifest.json,
// exactly as `ostvar --import-only SOURCE --data-dir DATADIR` does: prints
// the result line and exits 0, or the player's message and exits 1.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "Ostvar/import/data_folder.hpp"
#include "command.hpp"

namespace ovtool {
namespace {

int import_cd(const Args& args) {
  std::string error;
  // DATADIR is a folder, a link to one or a name where nothing stands yet:
  // anything else is refused before the import starts.
  if (!check_positionals(args, {"SOURCE", "DATADIR", "RESOURCES"}, error) ||
      !check_folder_to_write("DATADIR", args[1], error))
    return refuse("import", error, "usage: ovtool import SOURCE DATADIR RESOURCES\n");
  // DATADIR made absolute, as the window programs take --data-dir.
  const auto folder = ostvar::import::data_folder(std::string(args[1]));
  if (!folder) return refuse("import", "DATADIR names no folder", "usage: ovtool import SOURCE DATADIR RESOURCES\n");
  // The import's message names the paths given: it reaches the terminal
  // masked and cut as every message of the tool.
  std::ostringstream said;
  const int status = ostvar::import::headless(std::string(args[0]), *folder, std::string(args[2]), std::cout, said);
  std::istringstream lines(said.str());
  for (std::string message; std::getline(lines, message);) std::fprintf(stderr, "%s\n", shown_message(message).c_str());
  return status;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(import, "import SOURCE DATADIR RESOURCES",
               "import the player's CD (image, cue sheet or folder) into DATADIR/Dados, checked against "
               "RESOURCES/import-manifest.json",
               ovtool::import_cd, "ovtool mkcd cd --import resources && ovtool import cd data resources");
