// The market CD (`ovtool mkcd DIR --market`): the synthetic CD with an
// executable that also holds the market's tables (the kinds a computer
// opener asks for, the values of the kinds and resources, the market
// screen's size and its ten buttons, the hangars' capacity), an
// initialisation file with short market periods and research that makes
// five unit kinds known to every player, the market's messages in
// EVENTS.INI, and MONDE17.ETA, where two players trade. The plain CD's
// stages never read these files: the market's executable is written to a
// CD of its own, so that the plain stage runs' images keep their digests.
//
// MONDE17.ETA: player 0 (the local player) has a trading post, a hangar
// staffed by a colonist and holding two soldiers and a builder, and a
// trader standing near computer player 1's trading post; player 1 has a
// trading post, a hangar staffed by a colonist and a trader of its own,
// held for 600 frames (EFFECTS/MONDE17.ETA) and then on its way into player
// 0's trading post. Sending player 0's trader into player 1's trading post
// opens a trade; player 1's opens one of its own once that one is over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mission/play_start.hpp"
#include "testkit/legacy_files.hpp"
#include "testkit/pe_image.hpp"
#include "testkit/stage_file.hpp"
#include "util/bytes.hpp"

namespace ov_test {

inline constexpr const char* kTradeStageName = "MONDE17.ETA";

// Unit slots of the stage.
inline constexpr u16 kTradeTrader = 0;            // player 0's, near player 1's trading post
inline constexpr u16 kTradeKeeper = 1;            // player 0's colonist staffing its hangar
inline constexpr u16 kTradeSoldiers[2] = {2, 3};  // player 0's, in its hangar
inline constexpr u16 kTradeBuilder = 4;           // player 0's, in its hangar
inline constexpr u16 kTradeTheirKeeper = 5;       // player 1's colonist staffing its hangar
inline constexpr u16 kTradeTheirGuard = 6;        // player 1's soldier beside its trading post
inline constexpr u16 kTradeTheirTrader = 7;       // player 1's, held, then on its way into player 0's post (or at home)
// The frames player 1's trader is held (EFFECTS/MONDE17.ETA): it goes into
// player 0's trading post once player 0's own trade is over.
inline constexpr ov_core::u32 kTradeTheirTraderHeld = 600;

// Structure slots of the stage.
inline constexpr u16 kTradeOurPost = 0;
inline constexpr u16 kTradeOurHangar = 1;
inline constexpr u16 kTradeTheirPost = 2;
inline constexpr u16 kTradeTheirHangar = 3;

// Frames per market counter step and per proposal counter step on the
// market CD (its initialisation file's; the executable's default is 100).
inline constexpr u16 kTradeMarketPeriod = 20;
inline constexpr u16 kTradeProposalPeriod = 20;

// The market screen's place (its top left corner) and size.
inline constexpr u16 kTradeScreenX = 120;
inline constexpr u16 kTradeScreenY = 40;
inline constexpr u16 kTradeScreenWidth = 280;
inline constexpr u16 kTradeScreenHeight = 280;
// The hangars' capacity byte: a hangar takes units in while it holds at
// most half of it.
inline constexpr u8 kTradeHangarCapacity = 12;

// The unit kinds every player knows on the market CD from its research.
inline constexpr u8 kTradeKnownKinds[5] = {0, 1, 2, 6, 7};

// Whether player 1's trader comes to trade at player 0's trading post (the
// market CD's stage) or stays home, so that only player 0 opens a trade.
enum class TheirTrader { comes, stays_home };
StageFile synthetic_stage_trade(TheirTrader their_trader = TheirTrader::comes);
// The hold on player 1's trader (EFFECTS/MONDE17.ETA).
std::vector<ov_core::play_start::LastingEffect> trade_effects();

// Plants the market's tables into an executable.
void plant_market_tables(PeImage& pe);
// The market CD's executable: the synthetic one with the market's tables.
PeImage market_executable();
// The market CD's OSTVAR.INI: the synthetic one with the market periods and
// the research that makes the known kinds known from mission `from` on (17,
// the stage's, on the market CD).
IniFile market_ini(int from = 17);
// The market CD's EVENTS.INI: the synthetic one with the market's messages
// 601 to 606.
Bytes market_events_ini();

// Adds the market CD's files to a synthetic CD folder: the executable, the
// initialisation file and EVENTS.INI over the plain ones, the stage in
// WORLD/ and the hold of player 1's trader in EFFECTS/. The names written (relative to the folder), or false with a
// message.
bool write_market_files(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error);

}  // namespace ov_test
