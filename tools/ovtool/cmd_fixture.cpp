// ovtool fixture DIR NAME [A0 .. A5] --frames N [--stage STAGE] [--input SCRIPT]
// [--mode M] [--rules R] [--difficulty D] [boot options]: runs the frames as
// `ovtool step` does, without its lines, then one legacy routine of the human
// player's side by its name on the image they leave, with the argument words
// A0 to A5 (decimal or 0x hex, missing ones 0) and the host input that
// SCRIPT gives the next frame (none without a script). Prints
//
//   result WORD            the routine's result word (hex), or
//   result none            a routine that gives none,
//
// then one line per text request ("text site S number N") and per
// sound request ("sound site S flag F eax edx ebx ecx volume-flag volume")
// the routine made. `ovtool fixture --names` lists the names it answers; a
// name "frame:ROUTINE" runs a routine of the frame loop with A0 and A1.
#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "command.hpp"
#include "input/host_input.hpp"
#include "ovtool_support/error_words.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "world/routine_fixture.hpp"

namespace ovtool {
namespace {

constexpr const char* kUsage =
    "usage: ovtool fixture DIR NAME [A0 .. A5] --frames N [--stage STAGE] [--input SCRIPT] [--mode 0|1|2] "
    "[--rules 0-3] [--difficulty 0|1|2] [--fill-byte N] [--thread-word N] [--ai-seed N]\n"
    "       ovtool fixture --names\n";

int names() {
  for (std::string_view n : ov_core::routine_fixture::fixture_names()) {
    std::printf("%.*s\n", static_cast<int>(n.size()), n.data());
  }
  return 0;
}

int fixture(const Args& args) {
  if (args.size() == 1 && args[0] == "--names") return names();
  // DIR, NAME and the words come before the first option.
  std::size_t positional = 0;
  while (positional < args.size() && !is_option_word(args[positional])) ++positional;
  std::string error;
  ov_core::routine_fixture::FixtureWords words{};
  const Args leading(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(positional));
  if (!check_positionals(leading, {"DIR", "NAME", "A0", "A1", "A2", "A3", "A4", "A5"}, 2, error))
    return refuse("fixture", error, kUsage);
  for (std::size_t i = 2; i < positional; ++i) {
    const std::string label = "A" + std::to_string(i - 2);
    const auto w = read_number(label, args[i], 0, 0xFFFFFFFF, error, Digits::decimal_or_hex);
    if (!w) return refuse("fixture", error, kUsage);
    words[i - 2] = *w;
  }
  Args run_args{args[0]};
  run_args.insert(run_args.end(), args.begin() + static_cast<std::ptrdiff_t>(positional), args.end());
  const std::optional<RunOptions> options = parse_run_options(run_args, false, error);
  if (!options) return refuse("fixture", error, kUsage);
  const std::string_view name = args[1];

  auto world = start_world("fixture", *options);
  if (!world) return 1;
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();
  FrameSink quiet;
  quiet.print = false;
  quiet.digest_every = 0;  // no frame lines: no digests to take
  if (options->script) quiet.script = &*options->script;
  if (!run_frames("fixture", *world, run, 0, options->frames, quiet)) return 1;

  // The host input the next frame would bring, checked as an input step's.
  ov_core::player::DeclaredInput input;
  if (options->script) {
    const FrameHostInput given = options->script->at(options->frames + 1);
    auto declared = ov_core::host_input::declare(2, given.record(2, options->script->capture_flags()));
    if (!declared) {
      std::fprintf(stderr, "ovtool fixture: input: %s\n", error_words(declared.error()).c_str());
      return 1;
    }
    input = std::move(*declared);
  }

  ov_core::memory::MemoriaJogo image = world->memory();
  const auto result = ov_core::routine_fixture::fixture(image, name, words, std::move(input));
  if (!result) {
    std::printf("failed: %s\n", error_words(result.error()).c_str());
    return 1;
  }
  if (result->flag) {
    std::printf("result 0x%08x\n", result->word);
  } else {
    std::printf("result none\n");
  }
  for (const auto& t : ov_core::player::fixture_text_requests(image)) {
    std::printf("text site 0x%06x number %u\n", t[0], t[1]);
  }
  for (const auto& s : ov_core::player::fixture_sound_requests(image)) {
    std::printf("sound site 0x%06x flag %u 0x%08x 0x%08x 0x%08x 0x%08x %u %u\n", s[0], s[1], s[2], s[3], s[4], s[5],
                s[6], s[7]);
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    fixture, "fixture DIR NAME [A0 .. A5] --frames N [--stage STAGE] [--input SCRIPT] ...",
    "run one legacy routine of the player's side by name after N frames and print its result and requests",
    ovtool::fixture,
    "ovtool fixture cd KeyPressed 0x41 --stage MONDE08.ETA --effects --frames 0 --input scripts/input/key-held.txt");
