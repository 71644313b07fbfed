/*
 * Feeds the host's input to the engine one phase at a time and reads back the orders the engine
 * logged. A frame takes two calls, the input phase and then the game phase, and expected_phase in
 * the session holds which one is due. Only the second call completes the frame and refreshes the
 * counter. Engine failures stop the session, after which further input is refused.
 */
#include "bridge/engine_table.hpp"
#include "bridge/live_session.hpp"

#include "live_steps.hpp"

#include <array>
#include <cstring>

namespace ov_bridge {

namespace {

using live_steps::kGamePhase;
using live_steps::kHumanInputFrom;
using live_steps::kInputPhase;

constexpr u32 kOrderEvent = 7;

}  // namespace

int live_input_phase(LiveSession* s, u32 phase, const OvHostInput* input) {
  if (s == nullptr || input == nullptr || s->validation != 0 || s->status.stopped != 0 || s->status.phase_index == -1 ||
      (s->play == 0 && s->status.frames < kHumanInputFrom) || input->size != sizeof(OvHostInput))
    return kRefused;
  // Zero means no phase has run yet. After that the two phases must alternate, and one out of turn
  // is refused without reaching the engine.
  const u32 expected = s->expected_phase == 0 ? kInputPhase : s->expected_phase;
  if (phase != expected) return kRefused;
  if (s->engine.passo_quadro_entrada == nullptr)
    return live_stop(*s, missing_export("ov_passo_quadro_entrada"), kRefused);

  // The engine gets a pointer to this copy, so the caller's block cannot be changed through it.
  const OvHostInput copy = *input;
  const u64 start = s->clock_ns();
  const u32 rc = s->engine.passo_quadro_entrada(s->world, phase, &s->frame_context, &copy);
  s->status.logic_ns += s->clock_ns() - start;
  s->status.stop_phase = phase;
  if (rc != OV_OK)
    return live_fail(*s, phase == kInputPhase ? "entrada entre quadros" : "entrada CalculGame", static_cast<int>(rc));

  if (phase == kInputPhase) {
    s->cursor_x = s->frame_context.words[0];
    s->cursor_y = s->frame_context.words[1];
    s->expected_phase = kGamePhase;
    // With 10 frames done this gives 21 and the game phase below gives 22; frames then becomes 11,
    // and the next input phase gives 23.
    s->status.phase_index = static_cast<i32>(2 * s->status.frames + 1);
    live_steps::collect_sounds(*s, phase);
    return 0;
  }
  s->expected_phase = kInputPhase;
  s->status.phase_index = static_cast<i32>(2 * s->status.frames + 2);
  live_steps::collect_sounds(*s, phase);
  s->status.frames += 1;
  s->declared_frames += 1;
  if (s->engine.render_geracao == nullptr) return live_stop(*s, missing_export("ov_render_geracao"), kRefused);
  u64 generation = 0;
  u32 render_phase = 0;
  u32 counter = 0;
  const u32 after = s->engine.render_geracao(s->world, &generation, &render_phase, &counter);
  if (after != OV_OK) return live_fail(*s, "generation after input", static_cast<int>(after));
  s->status.counter = counter;
  return 0;
}

u32 live_order_tags(LiveSession* s, u32* out, u32 capacity) {
  if (s == nullptr || out == nullptr) return kOrderTagFailure;
  std::array<OvPlayerEvent, kOrderTagEventCount> events{};
  u32 count = 0;
  const u32 rc = s->engine.eventos_entrada == nullptr
                     ? OV_ERRO_ROTINA
                     : s->engine.eventos_entrada(s->world, events.data(), kOrderTagEventCount, &count);
  // A step that logged more events than the buffer holds is an error, never
  // a read past it.
  if (rc != OV_OK || count > kOrderTagEventCount) {
    live_stop(*s, "InputDiagnosticsCapacityOrABIError", static_cast<int>(rc));
    return kOrderTagFailure;
  }
  u32 tags = 0;
  for (u32 i = 0; i < count; ++i) {
    if (events[i].kind != kOrderEvent) continue;
    // Checked only when another order turns up, so a log with exactly capacity orders still
    // succeeds.
    if (tags == capacity) {
      live_stop(*s, "OrderDiagnosticCapacityExceeded", kRefused);
      return kOrderTagFailure;
    }
    out[tags++] = events[i].data[1];
  }
  return tags;
}

}  // namespace ov_bridge
