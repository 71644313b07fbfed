// ovtool peek DIR ADDRESS LENGTH [--stage STAGE]: shows bytes of the start-up
// image built from an installation folder, or of the image after loading one of its stage
// files, sixteen to a line, with their legacy addresses.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "command.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_boot.hpp"
#include "ovtool_support/error_words.hpp"
#include "ovtool_support/startup_image.hpp"
#include "stage_image.hpp"

namespace ovtool {
namespace {

constexpr const char* kPeekUsage =
    "usage: ovtool peek DIR ADDRESS LENGTH [--stage STAGE] [--fill-byte N] [--thread-word N] [--ai-seed N]\n";

// Options and positionals are settled first, then the image is built, then the bytes are read and
// printed. Wrong arguments go through refuse() with the usage; a failure in the later steps prints
// its reason and returns 1.
int peek(const Args& args) {
  std::string error;
  Args options;
  std::optional<std::string_view> stage;
  // Takes --stage out first; whatever is left goes to parse_boot_options, which in turn leaves the
  // positionals in rest.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--stage") {
      stage = take_value(args, i, "a stage name such as MONDE01.ETA", error);
      if (!stage || !check_stage_name("--stage", *stage, error)) return refuse("peek", error, kPeekUsage);
    } else {
      options.push_back(args[i]);
    }
  }
  Args rest;
  const auto settings = parse_boot_options(options, rest, error);
  if (!settings || !check_positionals(rest, {"DIR", "ADDRESS", "LENGTH"}, error))
    return refuse("peek", error, kPeekUsage);
  const auto address = read_number("ADDRESS", rest[1], 0, 0xFFFFFFFF, error, Digits::decimal_or_hex);
  // LENGTH is read only if ADDRESS was good, so the error about ADDRESS is kept and testing length
  // alone covers both.
  const auto length =
      address ? read_number("LENGTH", rest[2], 1, 0xFFFFFFFF, error, Digits::decimal_or_hex) : std::nullopt;
  if (!length) return refuse("peek", error, kPeekUsage);
  std::optional<ov_core::memory::MemoriaJogo> image;
  const std::string dir(rest[0]);
  // Either branch fills image or leaves it empty with the reason in error, which the single test
  // below reports.
  if (stage) {
    auto loaded = load_stage_from(dir, *stage, *settings, error);
    if (loaded) image = std::move(loaded->image);
  } else if (const auto files = read_install(dir, error)) {
    auto built = ov_core::mission_boot::prog_init(ov_core::from_folder::legacy_files(*files), *settings);
    if (built) {
      image = std::move(*built);
    } else {
      error = ov_core::from_folder::explain(*files, dir, built.error()).message();
    }
  }
  if (!image) {
    say("peek", error);
    return 1;
  }
  const auto bytes = image->read(*address, *length);
  if (!bytes) {
    say("peek", error_words(bytes.error()));
    return 1;
  }
  // Lines start at ADDRESS itself, not at a multiple of 16. From 0x4E2F78 with LENGTH 20 come
  // 004e2f78 with 16 bytes and 004e2f88 with the last 4.
  for (std::size_t i = 0; i < bytes->size(); i += 16) {
    std::printf("%08zx:", std::size_t{*address} + i);
    for (std::size_t j = i; j < bytes->size() && j < i + 16; ++j) std::printf(" %02x", unsigned{(*bytes)[j]});
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(peek, "peek DIR ADDRESS LENGTH [--stage STAGE] [--fill-byte N] ...",
               "print bytes of DIR's start-up image, or of STAGE loaded, in hex (ADDRESS and LENGTH decimal or 0x hex)",
               ovtool::peek, "ovtool peek cd 0x4E2F78 1 --stage MONDE04.ETA");
