#include "live_menu.hpp"

#include <cstdio>

#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "common/sha256.hpp"
#include "live_input.hpp"

namespace ovtool {

namespace {

using ov_core::u32;

bool pointer_event(ScriptEvent::Kind k) {
  return k == ScriptEvent::Kind::Move || k == ScriptEvent::Kind::LeftDown || k == ScriptEvent::Kind::LeftUp ||
         k == ScriptEvent::Kind::LeftDouble;
}

// The front-end input of one frame's script events, as the game window
// gathers a frame: the pointer where the last event puts it, the button
// words and menu flags of all of them.
void frame_input(const OvShellInput& last, const std::vector<ScriptEvent>& events, OvShellInput& in) {
  in = last;
  in.flags = 0;
  in.left_down = in.left_up = in.double_click = 0;
  for (const ScriptEvent& e : events) {
    if (pointer_event(e.kind)) {
      in.x = e.x;
      in.y = e.y;
      in.left_down |= e.kind == ScriptEvent::Kind::LeftDown ? 1 : 0;
      in.left_up |= e.kind == ScriptEvent::Kind::LeftUp ? 1 : 0;
      in.double_click |= e.kind == ScriptEvent::Kind::LeftDouble ? 1 : 0;
    } else if (e.kind == ScriptEvent::Kind::KeyDown) {
      in.flags |= ov_bridge::live_shell_key_flag(e.key);
    }
  }
}

int refused(ov_bridge::LiveSession* s, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "ovtool live: %s%s%s\n", what, s->error[0] != '\0' ? ": " : "", s->error.data());
  return 1;
}

std::string surface_of(const ov_bridge::LiveSession* s) {
  return ov_common::sha256::hex_of({ov_bridge::live_pixels(s), ov_bridge::kSurfaceBytes});
}

// Serves the request of the event just taken; 0, or 1 with the reason on
// stderr.
int serve(ov_bridge::LiveSession* s, u32 frame, const OvShellEvent& event) {
  std::printf("frame %u request %u value %u\n", frame, event.kind, event.value);
  switch (event.kind) {
    case 1:
    case 6:
    case 8:
      return ov_bridge::live_shell_show(s) != 0 ? refused(s, "the screen cannot be shown") : 0;
    case 2:
      return ov_bridge::live_shell_request(s) != 0 ? refused(s, "the menu request cannot be served") : 0;
    case 3: {
      if (ov_bridge::live_shell_load(s) != 0) return refused(s, "the stage cannot start");
      char mission[16] = "";
      u32 difficulty = 0;
      ov_bridge::live_selection(s, mission, sizeof mission, &difficulty);
      std::printf("frame %u stage %s in play at difficulty %u, surface %s\n", frame, mission, difficulty,
                  surface_of(s).c_str());
      return 0;
    }
    case 4:
      return ov_bridge::live_shell_prepare(s) != 0 ? refused(s, "the next briefing cannot be prepared") : 0;
    case 5:
      if (ov_bridge::live_shell_request(s) != 0) return refused(s, "the paused game cannot go on");
      std::printf("frame %u back in play, surface %s\n", frame, surface_of(s).c_str());
      return 0;
    case 7:
    case 11:
    case 14:
      // The movie itself is the application's; here it ends at once.
      return ov_bridge::live_shell_movie_finish(s, 1) != 0 ? refused(s, "the screen after the movie cannot open") : 0;
    default:
      std::fflush(stdout);
      std::fprintf(stderr, "ovtool live: request %u of the front end is the application's (not served here)\n",
                   event.kind);
      return 1;
  }
}

// One frame with a front-end screen open: the frame's input, its request
// served, the screen drawn.
int screen_frame(ov_bridge::LiveSession* s, const std::optional<InputScript>& script, u32 frame, OvShellInput& last) {
  last.frame_counter += 1;
  last.clock += 1;
  // The front end reads the pointer every frame, with or without events.
  static const std::vector<ScriptEvent> kNone;
  const std::vector<ScriptEvent>* events = &kNone;
  if (script) {
    const auto found = script->frames.find(frame);
    if (found != script->frames.end()) events = &found->second;
  }
  OvShellInput in{};
  frame_input(last, *events, in);
  {
    OvShellEvent event{};
    if (ov_bridge::live_shell_input(s, &in, &event) != 0) return refused(s, "the screen refuses the input");
    last.x = in.x;
    last.y = in.y;
    if (event.kind != 0) {
      if (const int rc = serve(s, frame, event); rc != 0) return rc;
      if (ov_bridge::live_shell_mode(s) == 0) return 0;  // back in play
      ov_bridge::live_shell_state(s, &last);
    }
  }
  if (ov_bridge::live_shell_draw(s, last.clock) != 0) return refused(s, "the screen cannot be drawn");
  std::printf("frame %u screen %u surface %s\n", frame, ov_bridge::live_shell_mode(s), surface_of(s).c_str());
  return 0;
}

// One frame in play: the frame's events queued, the advance, and the screen
// the world then wants opened over play.
int play_frame(ov_bridge::LiveSession* s, const std::optional<InputScript>& script, u32 frame, OvShellInput& last) {
  if (script) {
    if (const int rc = hand_to_queue(s, *script, frame); rc != 0) return refused(s, "the input is refused");
  }
  ov_bridge::LiveStatus st{};
  if (ov_bridge::live_advance(s, nullptr, nullptr) != 0) {
    ov_bridge::live_status(s, &st);
    std::fflush(stdout);
    std::fprintf(stderr, "ovtool live: %s\n", st.message[0] != '\0' ? st.message : "refused");
    return 1;
  }
  ov_bridge::live_status(s, &st);
  std::printf("frame %u in play, counter %u, surface %s\n", frame, st.counter, surface_of(s).c_str());
  u32 screen = 0;
  if (ov_bridge::live_campaign_screen(s, &screen) != 0) return refused(s, "the world's screen cannot be read");
  if (screen != ov_bridge::kScreenPauseMenu && screen != 19) return 0;
  if (screen == 19) {
    ov_bridge::CampaignEnd end{};
    if (ov_bridge::live_campaign_end(s, &end) != 0) return refused(s, "the stage's outcome cannot be read");
    std::printf("frame %u stage %u over: %s%s%s\n", frame, end.stage,
                end.outcome == ov_bridge::kOutcomeVictory ? "won" : "lost", end.has_next != 0 ? ", next " : "",
                end.has_next != 0 ? end.next : "");
  }
  if (ov_bridge::live_shell_begin(s) != 0) return refused(s, "the screen over play cannot open");
  ov_bridge::live_shell_state(s, &last);
  std::printf("frame %u screen %u open over play, surface %s\n", frame, screen, surface_of(s).c_str());
  return 0;
}

}  // namespace

int run_menu_frames(ov_bridge::LiveSession* s, const std::optional<InputScript>& script, u32 frames) {
  OvShellInput last{};
  if (ov_bridge::live_shell_state(s, &last) != 0) return refused(s, "no front-end screen is open");
  for (u32 frame = 1; frame <= frames; ++frame) {
    const int rc =
        ov_bridge::live_shell_mode(s) != 0 ? screen_frame(s, script, frame, last) : play_frame(s, script, frame, last);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace ovtool
