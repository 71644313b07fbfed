// One routine of the human player's side, run alone: the routine is chosen by
// its legacy name and runs on a memory image with a declared host input
// attached, taking its arguments as words and answering with one result word
// or none, as the legacy calling convention has it. The text and sound
// requests it makes stay in the attached runtime for the caller to read
// (`fixture_text_requests`, `fixture_sound_requests`). Tests use it to reach
// a single step that a whole frame would hide; `ovtool fixture` runs it on a
// stage.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::routine_fixture {

using player::DeclaredInput;

// The argument words a0 to a5. Where a routine takes a unit or a cell it
// reads the low 16 bits of its word; a player, a key or a type the low 8.
using FixtureWords = std::array<u32, 6>;

// What a routine answers: `flag` tells whether it gives a result word.
struct FixtureResult {
  bool flag = false;
  u32 word = 0;
  friend bool operator==(const FixtureResult&, const FixtureResult&) = default;
};

// Where a name nobody answers is reported.
inline constexpr u32 kFixtureSite = 0x429278;
// Names of routines of the frame loop's providers start with this.
inline constexpr std::string_view kFramePrefix = "frame:";

// Attaches `input` as the player runtime (replacing any; it stays attached
// afterwards, with the events the routine logged) and runs the routine
// `name` with `words`. A "frame:" name runs the rest of the name through
// the frame loop's name dispatcher with a0 and a1. An input that no input
// step would take is refused before anything is attached.
Result<FixtureResult> fixture(memory::MemoriaJogo& image, std::string_view name, const FixtureWords& words,
                              DeclaredInput input);

// The names `fixture` answers besides the "frame:" names, in table order.
std::vector<std::string_view> fixture_names();

}  // namespace ov_core::routine_fixture
