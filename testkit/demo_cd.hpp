// The demo CD (`ovtool mkcd DIR --demo`), which `scripts/run` imports as a
// player's CD: the synthetic CD with the front end's files (briefings, saved
// games, movies), the sound folder, an executable that holds the front
// end's strings and the market's tables, the market's periods and messages,
// and a short campaign of stages a player can play for minutes:
//
//   MONDE01.ETA  the harvest camp (the plain CD's MONDE11.ETA): workers,
//                harvesters and carriers at work; won once the stock holds
//                230 of resource 1, about a minute at normal speed;
//   MONDE02.ETA  the market (the market CD's MONDE17.ETA): a trader, a
//                computer player's trading post and the market screen; won
//                once a trade brought 3 of resource 0;
//   MONDE03.ETA  the towns (the plain CD's MONDE06.ETA): three computer
//                players build their towns beside the player's while
//                monsters gather and raid; it goes on while the player has
//                units.
//
// The test walks' stages, won or lost at their first tick, stay on the
// front end's CD (`ovtool mkcd DIR --front-end`).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/stage_file.hpp"
#include "util/bytes.hpp"

namespace ov_test {

// The amounts that win the first two stages.
inline constexpr ov_core::u16 kDemoHarvestGoal = 230;  // of resource 1
inline constexpr ov_core::u16 kDemoTradeGoal = 303;    // of resource 0

// The stages of the demo's campaign, in its order.
StageFile demo_harvest_stage();
StageFile demo_market_stage();
StageFile demo_towns_stage();

// The briefing of the demo's stage `mission` (1 to 3): what the stage holds
// and how it is won.
ov_core::Bytes demo_briefing(ov_core::u8 mission);

// Writes the demo CD into `dir` (created if missing): the synthetic CD with
// the files above over the plain ones. The names written (relative to the
// folder), or false with a message.
bool write_demo_cd(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error);

}  // namespace ov_test
