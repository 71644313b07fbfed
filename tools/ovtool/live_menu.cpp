#include "live_menu.hpp"

#include <cstdio>

#include "bridge/front_end_screens.hpp"
#include "common/sha256.hpp"

namespace ovtool {

namespace {

// The front-end input of one script event over the last one: the pointer
// where the event puts it, and the button words of that event only.
OvShellInput shell_input_of(const OvShellInput& last, const ScriptEvent& e) {
  OvShellInput in = last;
  in.x = e.x;
  in.y = e.y;
  in.left_down = e.kind == ScriptEvent::Kind::LeftDown ? 1 : 0;
  in.left_up = e.kind == ScriptEvent::Kind::LeftUp ? 1 : 0;
  in.double_click = e.kind == ScriptEvent::Kind::LeftDouble ? 1 : 0;
  return in;
}

bool pointer_event(ScriptEvent::Kind k) {
  return k == ScriptEvent::Kind::Move || k == ScriptEvent::Kind::LeftDown || k == ScriptEvent::Kind::LeftUp ||
         k == ScriptEvent::Kind::LeftDouble;
}

// The menu flag of a key going down: Enter, Up, Down and Escape; 0 for
// another key.
ov_core::u32 key_flag(ov_core::u32 key) {
  constexpr ov_core::u32 kEnter = 13, kEscape = 27, kUp = 38, kDown = 40;
  return key == kEnter    ? OV_SHELL_ATIVAR
         : key == kUp     ? OV_SHELL_ANTERIOR
         : key == kDown   ? OV_SHELL_PROXIMO
         : key == kEscape ? OV_SHELL_VOLTAR
                          : 0;
}

int refused(ov_bridge::LiveSession* s, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "ovtool live: %s%s%s\n", what, s->error[0] != '\0' ? ": " : "", s->error.data());
  return 1;
}

}  // namespace

int run_menu_frames(ov_bridge::LiveSession* s, const std::optional<InputScript>& script, ov_core::u32 frames) {
  OvShellInput input{};
  if (ov_bridge::live_shell_state(s, &input) != 0) return refused(s, "no front-end screen is open");
  for (ov_core::u32 frame = 1; frame <= frames; ++frame) {
    input.frame_counter += 1;
    input.clock += 1;
    if (script) {
      const auto events = script->frames.find(frame);
      if (events != script->frames.end()) {
        for (const ScriptEvent& e : events->second) {
          OvShellInput in = shell_input_of(input, e);
          if (!pointer_event(e.kind)) {
            const ov_core::u32 flag = e.kind == ScriptEvent::Kind::KeyDown ? key_flag(e.key) : 0;
            if (flag == 0) continue;
            in = input;
            in.flags = flag;
            in.left_down = in.left_up = in.double_click = 0;
          }
          OvShellEvent event{};
          if (ov_bridge::live_shell_input(s, &in, &event) != 0) return refused(s, "the screen refuses the input");
          input.x = in.x;
          input.y = in.y;
          if (event.kind != 0) {
            std::printf("frame %u request %u value %u\n", frame, event.kind, event.value);
            // Showing a screen the bridge serves; the pointer stays.
            if (event.kind == 1 || event.kind == 6 || event.kind == 8) {
              if (ov_bridge::live_shell_show(s) != 0) return refused(s, "the screen cannot be shown");
              continue;
            }
            std::fflush(stdout);
            std::fprintf(stderr, "ovtool live: request %u of the front end is not served yet (not built yet)\n",
                         event.kind);
            return 1;
          }
        }
      }
    }
    if (ov_bridge::live_shell_draw(s, input.clock) != 0) return refused(s, "the screen cannot be drawn");
    const auto surface = ov_common::sha256::hex_of({ov_bridge::live_pixels(s), ov_bridge::kSurfaceBytes});
    std::printf("frame %u screen %u surface %s\n", frame, ov_bridge::live_shell_mode(s), surface.c_str());
  }
  return 0;
}

}  // namespace ovtool
