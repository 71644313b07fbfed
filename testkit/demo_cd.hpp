// The demo CD (`ovtool mkcd DIR --demo`), which `scripts/run` imports as a
// player's CD: the synthetic CD without its stages, with the front end's
// files (saved games, movies), the sound folder, an executable that holds
// the front end's strings and the market's tables, the market's periods and
// messages, and a short campaign of three stages a newcomer finishes in a
// few minutes by doing what each briefing asks; nothing wins a stage while
// nobody plays, each waits for its player (what it needs neither withers,
// starves nor is lost on its own, however late the player starts), and with
// no stage after the third the campaign ends there:
//
//   MONDE01.ETA  the camp: four field workers idle beside a cave, a field
//                of crops of every age beside it, on ground crops grow on,
//                so that it renews itself. Sent to harvest the field into
//                the cave (Ctrl, a click on the field, one on the cave),
//                they bring in the 20 of resource 1 that win it, about a
//                minute later;
//   MONDE02.ETA  the market (the market CD's MONDE17.ETA, player 1's trader
//                at home): the trader sent into player 1's trading post
//                opens a trade; offering 5 of resource 2 for 3 of resource
//                0 on the market screen brings the 303 that win it once
//                player 1 accepts, some 400 frames after the offer;
//   MONDE03.ETA  the towns (the plain CD's MONDE06.ETA with a town of the
//                demo's own): three computer players build their towns
//                while monsters gather and raid; the player's builder
//                raises a structure of type 4 on the buildable ground
//                beside its town (some 1,000 frames), and the colonist sent
//                into it makes it the player's, which wins it.
//
// Each stage has piles of food sacks beside the units its briefing needs,
// where they eat when they are hungry.
//
// The test walks' stages, won or lost at their first tick, stay on the
// front end's CD (`ovtool mkcd DIR --front-end`).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "state/codes.hpp"
#include "testkit/stage_file.hpp"
#include "util/bytes.hpp"

namespace ov_test {

// The amounts that win the first two stages, and the structure type that
// wins the last.
inline constexpr ov_core::u16 kDemoHarvestGoal = 20;  // of resource 1
inline constexpr ov_core::u16 kDemoTradeGoal = 303;   // of resource 0
inline constexpr ov_core::StructureType kDemoHomeType = ov_core::StructureType::Depot;

// The camp: its field workers take unit slots 0 to 3, the colonist living
// in its cave slot 4.
inline constexpr ov_core::u16 kDemoCampWorkers = 4;
inline constexpr ov_core::u16 kDemoCampColonist = 4;
inline constexpr ov_core::u16 kDemoCampCave = cell_of(15, 6);
// The camp's field, its first and last columns and rows.
inline constexpr ov_core::u32 kDemoCampFieldLeft = 8, kDemoCampFieldRight = 12;
inline constexpr ov_core::u32 kDemoCampFieldTop = 2, kDemoCampFieldBottom = 9;
// The towns: the player's colonist and builder.
inline constexpr ov_core::u16 kDemoTownColonist = 2;
inline constexpr ov_core::u16 kDemoTownBuilder = 3;

// The stages of the demo's campaign, in its order.
StageFile demo_harvest_stage();
StageFile demo_market_stage();
StageFile demo_towns_stage();

// The briefing of the demo's stage `mission` (1 to 3): what the stage holds
// and how it is won.
ov_core::Bytes demo_briefing(ov_core::u8 mission);

// Writes the demo CD into `dir` (created if missing): the synthetic CD
// without its stages, and the files above. The names written (relative to
// the folder), or false with a message.
bool write_demo_cd(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error);

}  // namespace ov_test
