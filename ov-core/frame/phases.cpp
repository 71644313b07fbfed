// The phases of the legacy main loop: 1 starts a stage, 2 is the message loop
// between two frames, 3 is one "CalculGame" tick.
#include <utility>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::frame {

namespace {

using memory::MemoriaJogo;

using memory_map::kProviderAddress;

using namespace record_word;

Result<u32> call0(const Routines& r, MemoriaJogo& image, std::string_view name) { return r.call(image, name, {}); }

// Phase 1: the start of a stage.
Result<PhaseResult> start(MemoriaJogo& image, FrameInput input, const Routines& r) {
  EventLog log(image.record_all());
  MemoriaJogo freed;
  // The terrain flip effects of the scene.
  OV_TRY(r.stage_flip_effects(image));
  // The clip rectangle of the view.
  OV_ASSIGN(const u16 w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 h, image.u16(memory_map::kViewHeight));
  const u32 clip[4] = {0, 0, (u32{w} * 32 - 1) & 0xFFFF, (u32{h} * 32 - 1) & 0xFFFF};
  OV_TRY(r.call(image, "SetClipping", clip));
  // The frame counters start again.
  OV_TRY(image.set_u32(memory_map::kFrameCounter, 0));
  OV_TRY(image.set_u32(memory_map::kFrameCounter2, 0));
  OV_TRY(image.set_u32(memory_map::kFrameCounter3, 0));
  // The in-game MenuInit.
  OV_TRY(r.menu(image, input, log, freed));
  // The mouse zones.
  const u32 zone[2] = {1, 0};
  OV_ASSIGN(const u32 zones, r.call(image, "InitGameZone", zone));
  // The first tick.
  OV_TRY(body(image, log, zones, r));
  return PhaseResult{log.take(), input, std::move(freed)};
}

// Phase 2 without a player runtime: the stretch of WinMain's loop between
// two frames.
Result<PhaseResult> between(MemoriaJogo& image, FrameInput f, const Routines& r) {
  EventLog log(image.record_all());
  auto& w = f.words;
  // The game screen's display step.
  OV_ASSIGN(const u32 shown, call0(r, image, "AffGame"));
  // Button releases end the button's press.
  OV_TRY(button_edges(image));
  // The boundaries around the (empty) message queue.
  const std::array<u32, 4> registers = {shown, w[kRegister11], w[kRegister13], w[kRegister12]};
  const std::array<u32, 4> stack = {w[kStackWords], w[kStackWords + 1], w[kStackWords + 2], w[kStackWords + 3]};
  OV_TRY(boundary(image, log, kCodeBeforeMessages, site::kBeforeMessages, registers, stack, 15));
  OV_TRY(boundary(image, log, kCodeAfterMessages, site::kAfterMessages, registers, stack, 15));
  // Leaving the loop is not reproduced.
  const u8 flag = static_cast<u8>(w[kRegister13] & 0xFF);
  OV_ASSIGN(const u8 quit, image.u8(memory_map::kQuitByte));
  if (quit != flag) return unported("WinMain quit path", site::kQuitPath);
  // PeekMessage finds nothing.
  const u32 peek[5] = {w[kStackWord] + 24, w[kRegister13], w[kRegister13], w[kRegister13], w[kRegister13]};
  binding(log, 6, site::kPeekMessage, peek, 0);
  // Waiting for a message is not reproduced.
  OV_ASSIGN(const u8 wait, image.u8(memory_map::kHostActive));
  if (wait == flag) return unported("WinMain WaitMessage", site::kWaitMessage);
  // The frame counters.
  OV_ASSIGN(const u32 c, image.u32(memory_map::kFrameCounter));
  OV_TRY(image.set_u32(memory_map::kFrameCounter, c + 1));
  if ((c & 1) != 0) {
    OV_ASSIGN(const u32 c2, image.u32(memory_map::kFrameCounter2));
    OV_TRY(image.set_u32(memory_map::kFrameCounter2, c2 + 1));
  }
  if ((c + 1) % 3 == 0) {
    OV_ASSIGN(const u32 c3, image.u32(memory_map::kFrameCounter3));
    OV_TRY(image.set_u32(memory_map::kFrameCounter3, c3 + 1));
  }
  // The host reads the frame counters.
  const u32 stack_arg[1] = {w[kStackWord]};
  binding(log, 7, site::kFrameCounters, stack_arg, 1);
  // The cursor.
  OV_TRY(image.set_u16(memory_map::kMouseX, static_cast<u16>(w[kMouseXWord])));
  OV_TRY(image.set_u16(memory_map::kMouseY, static_cast<u16>(w[kMouseYWord])));
  // The frame record for the tick that follows.
  w[kWord3] = w[kMouseYWord];
  w[kNextPhaseWord] = 3;
  w[kWord5] = w[kRegister12];
  w[kWord6] = w[kStackWord];
  w[kStackWord] -= 4;
  return PhaseResult{log.take(), f, MemoriaJogo{}};
}

// Phase 3: CalculGame.
Result<PhaseResult> calcul_game(MemoriaJogo& image, FrameInput f, const Routines& r) {
  EventLog log(image.record_all());
  // The game cursor.
  OV_TRY(image.set_u16(memory_map::kCursorShape, loop::kCursorShapeGame));
  // The host reads the mouse.
  OV_ASSIGN(const u16 x, image.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 y, image.u16(memory_map::kMouseY));
  const u32 mouse[2] = {x, y};
  binding(log, 8, site::kCalculGameMouse, mouse, 1);
  // By the game mode.
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  if (mode == game_mode::kPlay) {
    OV_TRY(body(image, log, f.words[kNextPhaseWord], r));
  } else if (mode == game_mode::kEventMovie) {
    OV_TRY(r.event_movie_tick(image));
    OV_TRY(image.set_u8(memory_map::kDoubleClick, 0));
  } else {
    return unported("CalculGame game state", kProviderAddress);
  }
  // The caller's stack word comes back.
  f.words[kStackWord] += 4;
  return PhaseResult{log.take(), f, MemoriaJogo{}};
}

}  // namespace

Status button_edges(MemoriaJogo& image) {
  OV_ASSIGN(const u8 left_up, image.u8(memory_map::kLeftReleased));
  if (left_up != 0) {
    OV_TRY(image.set_u8(memory_map::kLeftReleased, 0));
    OV_TRY(image.set_u8(memory_map::kLeftDown, 0));
  }
  OV_ASSIGN(const u8 right_up, image.u8(memory_map::kRightUp));
  if (right_up != 0) {
    OV_TRY(image.set_u8(memory_map::kRightDown, 0));
    OV_TRY(image.set_u8(memory_map::kRightUp, 0));
  }
  return {};
}

Result<PhaseResult> phase(memory::MemoriaJogo& image, u32 phase_number, FrameInput input, const Routines& routines) {
  switch (phase_number) {
    case 1:
      return start(image, input, routines);
    case 2:
      // With a player runtime the input module plays the loop over its messages.
      if (image.runtime()) return routines.between(image, input);
      return between(image, input, routines);
    case 3:
      return calcul_game(image, input, routines);
    default:
      return fail(EngineError::invalid_frame_phase(phase_number));
  }
}

}  // namespace ov_core::frame
