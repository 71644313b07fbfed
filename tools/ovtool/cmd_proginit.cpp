// ovtool proginit DIR: builds the start-up image from the legacy files of a
// installation folder and prints its shape and digest as JSON.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "mission/install_folder.hpp"
#include "mission/mission_boot.hpp"
#include "startup_image.hpp"

namespace ovtool {
namespace {

int proginit(const Args& args) {
  std::string error;
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings || rest.size() != 1) {
    if (!error.empty()) std::fprintf(stderr, "ovtool proginit: %s\n", error.c_str());
    std::fputs("usage: ovtool proginit DIR [--fill-byte N] [--thread-word N] [--ai-seed N]\n", stderr);
    return 2;
  }
  const auto files = read_install(std::string(rest[0]), error);
  if (!files) {
    std::fprintf(stderr, "ovtool proginit: %s\n", error.c_str());
    return 1;
  }
  const auto image = ov_core::mission_boot::prog_init(ov_core::mission_files::legacy_files(*files), *settings);
  if (!image) {
    std::fprintf(stderr, "ovtool proginit: %s\n", image.error().display().c_str());
    return 1;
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
               "build the start-up image from DIR's legacy files; print regions, bytes, SHA-256", ovtool::proginit);
