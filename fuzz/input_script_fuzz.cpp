// Any bytes as an input script: it is read or refused at a line, and a script
// that is read replays frame after frame into host records that the engine's
// input check takes or refuses, never a crash; the replay gives what a fresh
// look at each frame gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/host_input.hpp"
#include "ovtool_support/input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto script = ovtool::parse_input_script(text);
  if (!script) {
    if (script.error().line == 0) std::abort();
    return 0;
  }
  ovtool::ScriptReplay replay(*script);
  std::size_t visited = 0;
  for (const auto& [frame, events] : script->frames) {
    if (++visited > 64) break;
    const ovtool::FrameHostInput given = replay.at(frame);
    const ovtool::FrameHostInput fresh = script->at(frame);
    if (given.messages.size() != fresh.messages.size() || given.cursor != fresh.cursor || given.x != fresh.x ||
        given.y != fresh.y) {
      std::abort();
    }
    for (const std::uint32_t phase : {2u, 3u}) {
      (void)ov_core::host_input::declare(phase, given.record(phase, script->capture_flags()));
    }
  }
  return 0;
}
