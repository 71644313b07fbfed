// The table of scenarios (tests/scenarios/scenarios.txt): stages of the
// synthetic CD, each with the options and input script `ovtool step` plays it
// with, its frames, and the census facts expected after given frames. One
// line per item, `#` starts a comment:
//
//   scenario NAME            starts a row; NAME (letters, digits, _) names its test
//   stage STAGE [OPTION ...] the stage and the options of `ovtool step` beside
//                            --frames, --mode and --input (--effects, --rules 1 ...)
//   cd market                played on the market CD (`ovtool mkcd DIR --market`)
//                            instead of the plain one
//   input SCRIPT             the host input script scripts/input/SCRIPT
//   frames N                 the frames played after the start phase (frame 0)
//   resume F                 a game saved after frame F in each mode plays on alike
//   at F PATH VALUE          after frame F the census field PATH, as `ovtool census`
//                            prints it, holds VALUE (JSON)
//
// PATH names a key of the census's JSON object, then `.KEY` or `[INDEX]`
// steps: players[0].stock[1], players[0].units_by_state.7. A count keyed
// by a number the census does not list is 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/bytes.hpp"

namespace ov_scenarios {

struct Fact {
  ov_core::u32 frame = 0;
  std::string path;
  nlohmann::json value;
  ov_core::u32 line = 0;  // in the table
};

struct Scenario {
  std::string name;
  std::string stage;
  std::vector<std::string> options;
  bool market_cd = false;  // the market CD's files over the plain CD's
  std::string input;       // empty: no input script (every frame a plain frame step)
  ov_core::u32 frames = 0;
  std::optional<ov_core::u32> resume_after;
  std::vector<Fact> facts;  // in frame order
};

struct Table {
  std::vector<Scenario> rows;
  std::vector<std::string> errors;  // "line N: what is wrong"
};

Table read_table(std::string_view text);

// The value at `path` in a census object; nothing, with `error` saying why,
// where the path names no field.
std::optional<nlohmann::json> field(const nlohmann::json& census, std::string_view path, std::string& error);

// A field where a census differs from what a fact expects: its path and
// both values as JSON text.
struct Difference {
  std::string path;
  std::string expected;
  std::string got;

  friend bool operator==(const Difference&, const Difference&) = default;
};

// Where `got` differs from `expected` (at `path`): arrays of one length
// element by element, objects key by key (a missing key counts as 0), any
// other value whole.
std::vector<Difference> differences(const nlohmann::json& expected, const nlohmann::json& got, const std::string& path);

}  // namespace ov_scenarios
