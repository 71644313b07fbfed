// The campaign in play: which legacy screen the world wants over play (the
// pause menu or the stage result), how the stage ended, and the next stage
// started in place of the one won, swapped in only once it has booted and
// drawn its first picture.
#pragma once

#include "bridge/live_session.hpp"

#include <string>

namespace ov_bridge {

inline constexpr u32 kOutcomeNotOver = 0;
inline constexpr u32 kOutcomeVictory = 1;
inline constexpr u32 kOutcomeOtherEnd = 2;
inline constexpr u32 kLastStage = 25;
inline constexpr u32 kPlayersTableBytes = 80;

// How the world's stage stands (28 bytes).
struct CampaignEnd {
  u32 outcome;    // kOutcome*
  u32 stage;      // 1 to 25
  u32 has_next;   // the next stage's file is in the data directory
  char next[16];  // after a victory, the next stage's file name ("MONDE02.ETA"); else empty
};
static_assert(sizeof(CampaignEnd) == 28, "CampaignEnd is 28 bytes");

// The legacy screen the world wants over play (16 pause menu, 19 stage
// result, anything else none); 1 without a session or output, or in
// validation mode.
int live_campaign_screen(LiveSession* session, u32* screen);
// How the stage stands; after a victory the next stage's name and whether
// its file is there. No file there ends the campaign; a file that is there
// but cannot be read whole gives 15 "Arquivo da próxima fase ausente:
// <name>", except after the last stage.
int live_campaign_end(LiveSession* session, CampaignEnd* out);
// After a victory, the next stage started at `difficulty` (0 to 2) in place
// of the one won: world, renderer, picture, counters and mission change
// together, or nothing changes.
int live_continue(LiveSession* session, u32 difficulty);
// Whether a session's status records the stop the legacy game makes at its
// mission-end menu set-up, from which a campaign may go on (its message
// names "MenuInit mission end" at 0x0042c931).
bool live_mission_end_stop(const LiveStatus& status);
// The legacy game's 80-byte players table; `size` at least 80.
int live_players(LiveSession* session, u8* out, u32 size);

// The stage file name a legacy path ends in ("...\\monde02.eta" gives
// "MONDE02.ETA"): the part after the last '\\' or '/', upper-cased, when it
// is a stage's name by the one grammar of stage names (common/stage_names.hpp)
// or the name the game gives the stage after its last ("MONDE26.ETA"); false
// for any other name.
bool stage_file_name(const std::string& legacy_path, std::string& name);

}  // namespace ov_bridge
