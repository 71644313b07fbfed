// ovtool proginit DIR: builds the start-up image from the legacy files of an
// installation folder and prints its shape and digest as JSON. TEXTES.TXT is
// loaded after it as the program start does, and refused when damaged.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "data/text.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_entry.hpp"
#include "ovtool_support/startup_image.hpp"

namespace ovtool {
namespace {

int proginit(const Args& args) {
  std::string error;
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings || !check_positionals(rest, {"DIR"}, error))
    return refuse("proginit", error, "usage: ovtool proginit DIR [--fill-byte N] [--thread-word N] [--ai-seed N]\n");
  const auto files = read_install(std::string(rest[0]), error);
  if (!files) {
    say("proginit", error);
    return 1;
  }
  const std::string dir(rest[0]);
  const auto image = ov_core::mission_boot::prog_init(ov_core::from_folder::legacy_files(*files), *settings);
  if (!image) {
    std::fprintf(stderr, "ovtool proginit: %s\n",
                 ov_core::from_folder::explain(*files, dir, image.error()).message().c_str());
    return 1;
  }
  // The messages of TEXTES.TXT, loaded as the program start loads them after
  // ProgInit and the host binding, so that a damaged text file is refused
  // here as it would be there; the shape and digest printed stay ProgInit's.
  {
    ov_core::memory::MemoriaJogo started = *image;
    ov_core::Status loaded = ov_core::mission_entry::bind_host(started, settings->fill_byte);
    if (loaded) loaded = ov_core::text::init_langue(started, (*files).files[ov_core::game_files::kTextesTxt], 0);
    if (!loaded) {
      std::fprintf(stderr, "ovtool proginit: %s\n",
                   ov_core::from_folder::explain(*files, dir, loaded.error()).message().c_str());
      return 1;
    }
  }
  std::size_t total = 0;
  for (const auto& [base, bytes] : image->blocks()) total += bytes.size();
  std::printf(
      "{\"regions\": %zu, \"bytes\": %zu, \"sha256\": \"%s\", \"fill_byte\": %u, \"thread_word\": %u, "
      "\"ai_seed\": %u}\n",
      image->region_count(), total, image_digest(*image).c_str(), unsigned{settings->fill_byte}, settings->thread_word,
      settings->ai_seed);
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(proginit, "proginit DIR [--fill-byte N] [--thread-word N] [--ai-seed N]",
               "build the start-up image from DIR's legacy files; print regions, bytes, SHA-256", ovtool::proginit,
               "ovtool proginit cd");
