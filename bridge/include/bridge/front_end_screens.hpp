// The legacy front-end screens as the session serves them: the screen shown,
// the application's input forwarded to it, its picture drawn into the
// session's surface, the save slots the lists show, the credits movie's
// pictures and the bytes of the front end's memory.
#pragma once

#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"

namespace ov_bridge {

// The screens are the legacy front end's numbers (common/front_end_screens.hpp).
using ov_common::FrontEndScreen;
using ov_common::screen_number;

inline constexpr u32 kSlotCount = 10;
inline constexpr u32 kSlotRecordBytes = 33;
inline constexpr u32 kSlotTableBytes = kSlotCount * kSlotRecordBytes;
inline constexpr u32 kZoneCount = 256;
inline constexpr u32 kShellPeekLimit = 4096;

// The screen shown; 0 without a session or screen.
u32 live_shell_mode(const LiveSession* session);
// The last front-end input with its flags and third button word cleared; 1
// without a screen.
int live_shell_state(const LiveSession* session, OvShellInput* out);
// Forwards one input to the open screen and gives its event, whose kind is
// the request the application serves next. 1 while a request is pending.
int live_shell_input(LiveSession* session, const OvShellInput* input, OvShellEvent* event);
// Draws the open screen at `time` into the session's surface and palette; 1
// while a request is pending.
int live_shell_draw(LiveSession* session, u32 time);
// Stores the application's save slots (330 bytes: per slot a flag 0 or 1
// and a 32-byte label); 1 for another size or flag, the old table kept.
int live_shell_slots(LiveSession* session, const u8* table, u32 size);
// Serves a request to show a screen (1 and 6: the screen in the value word;
// 8: the credits): the screen entered with the files it reads (the save
// slots for the lists 12 to 14, the credits movie's header for the credits)
// and painted; the briefings (17, 23) with the stage's briefing text. 1
// without such a request.
int live_shell_show(LiveSession* session);
// Opens the screen the world wants over play: the pause menu (16), whose
// presentation and palette are kept for the return to the game, or the
// stage result (19). 1 in validation mode, with a screen open, once stopped
// or when the world wants neither.
int live_shell_begin(LiveSession* session);
// Serves a menu request (2: value 17 a new game, on the first stage's
// briefing; 13 the load list) or the pause menu's return to the game (5:
// the world the pause menu hands back, with the picture it was paused on).
// 1 without such a request.
int live_shell_request(LiveSession* session);
// Serves request 4: the next stage's briefing, or the final briefing after
// the last stage.
int live_shell_prepare(LiveSession* session);
// Serves request 3: the stage a briefing chose, or the next stage of a won
// stage, started at the session's difficulty in place of the session's
// world; the front end closes. 1 without such a request.
int live_shell_load(LiveSession* session);
// After loading a game saved at the pause menu: the pause menu opened and
// its "Voltar ao jogo" item clicked, so that the game plays on. 0 at once
// when the world does not show the pause menu.
int live_load_resume(LiveSession* session);
// After the movie a screen asked for (requests 7, 11 and 14) has played,
// with its result: the main menu again. 1 without such a request.
int live_shell_movie_finish(LiveSession* session, u32 result);
// Advances the credits screen by `value`; `credits` says whether a movie
// frame is due. When the credits are over the main menu comes back. 1 off
// the credits screen or while a request is pending.
int live_shell_credits_frame(LiveSession* session, u32 value, OvShellCredits* credits);
// The frame events of the world's last step (the CD music and movie
// requests among them): up to `capacity` into `out`, the count always. 1 in
// validation mode, without a world or without `count`; the engine's code
// otherwise (6 when `out` is too short).
int live_cd_events(LiveSession* session, OvFrameEvent* out, u32 capacity, u32* count);
// The clickable zone `index` (0 to 255) of the open screen: left, top,
// right, bottom.
int live_shell_zone(LiveSession* session, u32 index, i32* out);
// 1 to 4,096 bytes of the front end's memory at a legacy address: 3 when no
// block holds them, 12 for a malformed projection.
int live_shell_peek(LiveSession* session, u32 address, u32 length, u8* out);
// The menu flag of a legacy virtual key on every screen: Enter activates
// (OV_SHELL_ATIVAR), Up and Down move (OV_SHELL_ANTERIOR, OV_SHELL_PROXIMO),
// Escape goes back (OV_SHELL_VOLTAR); 0 for another key.
u32 live_shell_key_flag(u32 virtual_key);
// A click time on the briefing screens (17, 23): rounded up to a multiple
// of 10, or moved off one; other screens' times unchanged.
u32 live_shell_click_clock(u32 screen, u32 time, u32 round_up);
// Pastes one credits movie picture (width x height indices, rows `width`
// apart) into the surface at the record's position, with its palette; only
// on the credits screen with a frame due and the picture inside the surface.
int live_shell_credits_present(LiveSession* session, const OvShellCredits* credits, const u8* pixels,
                               const u8* palette);

}  // namespace ov_bridge
