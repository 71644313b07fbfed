// ovtool mkcd DIR: writes the synthetic CD (the legacy files made in code)
// into a folder laid out as an installation (INSTALHD/ with the nine legacy
// files, WORLD/ with the stages, PROJECTILES/ with the benchmark stage's
// projectiles in battle), for trying the engine without the player's CD. The
// only tool source that links the synthetic CD writer.
#include <cstdio>
#include <filesystem>
#include <string>

#include "command.hpp"
#include "data/game_files.hpp"
#include "testkit/sound_folder.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"

namespace ovtool {
namespace {

int mkcd(const Args& args) {
  const bool sounds = args.size() == 2 && args[1] == "--sounds";
  if (args.size() != 1 && !sounds) {
    std::fputs("usage: ovtool mkcd DIR [--sounds]\n", stderr);
    return 2;
  }
  const std::string dir(args[0]);
  std::string error;
  if (!ov_test::write_synthetic_cd(dir, error) ||
      (sounds && !ov_test::write_sound_folder(std::filesystem::path(dir) / ov_test::kSoundFolder,
                                              std::filesystem::path(dir) / "manifests/sound-folder.json", error))) {
    std::fprintf(stderr, "ovtool mkcd: %s\n", error.c_str());
    return 1;
  }
  for (const char* name : ov_test::kCdFileNames) {
    const auto bytes = ov_core::game_files::read_file(ov_core::game_files::join(dir, name));
    if (!bytes) {
      std::fprintf(stderr, "ovtool mkcd: %s\n", bytes.error().message().c_str());
      return 1;
    }
    std::printf("%-23s %8zu %s\n", name, bytes->size(), ov_core::sha256::hex_of(*bytes).c_str());
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(mkcd, "mkcd DIR [--sounds]",
               "write the synthetic CD into DIR as an installation: INSTALHD/ (legacy files), WORLD/ (stages), "
               "PROJECTILES/; --sounds also writes the sound folder in the imported form (audio/: A.HED, B.HED, "
               "P.HED and the samples) with manifests/sound-folder.json",
               ovtool::mkcd);
