/*
 * Draws the session's world through the engine into the session's own surface and palette, and
 * lets callers read the outcome. The first picture asks the engine for the current generation, a
 * later frame is given one, and both then share the same draw step. A failed call, a result of the
 * wrong shape or a stop reported by the engine marks the session stopped. The remaining functions
 * are readers of that same state and accept a null session.
 */
#include "bridge/engine_table.hpp"
#include "bridge/live_session.hpp"

#include <cstdio>
#include <cstring>

namespace ov_bridge {

namespace {

enum class Drawing { FirstPicture, Frame };

// Whether a render result is what the session's surface and palette take.
bool within_contract(const OvRenderResult& r, u64 generation) {
  // The pitch must equal the width, so rows lie back to back for whoever reads live_pixels. The
  // generation must be the one asked for, so a picture of another state is turned down.
  return r.status == OV_OK && r.generation == generation && r.width == kSurfaceWidth && r.height == kSurfaceHeight &&
         r.pitch == kSurfaceWidth && r.surface_bytes == kSurfaceBytes && r.palette_bytes == kPaletteBytes &&
         r.format == 1 && r.disposition <= 2;
}

// A fixed-size engine text, up to its first zero byte.
template <std::size_t N>
std::string bounded(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

int draw(LiveSession& s, u64 generation, Drawing kind) {
  const char* call_label = kind == Drawing::FirstPicture ? "primeiro desenho do jogo" : "engine renderer";
  if (s.engine.render_quadro == nullptr) return live_stop(s, missing_export("ov_render_quadro"), kRefused);
  OvRenderResult result{};
  const u64 start = s.clock_ns();
  const u32 rc = s.engine.render_quadro(s.renderer, generation, 1, s.surface.data(), kSurfaceBytes, s.palette.data(),
                                        kPaletteBytes, &result);
  // Added before rc is looked at, so the time of a failed render counts as well.
  s.status.render_ns += s.clock_ns() - start;
  if (rc != OV_OK) return live_fail(s, call_label, static_cast<int>(rc));
  if (!within_contract(result, generation)) {
    if (kind == Drawing::FirstPicture) return live_fail(s, "contrato do primeiro desenho", kContractFailure);
    return live_stop(s, "NativeRenderResultContractMismatch", kContractFailure);
  }
  // Stored before the stop check below, so a session stopped by disposition 2 still shows which
  // generation it was drawing.
  s.status.generation = result.generation;
  s.status.disposition = result.disposition;
  if (result.disposition == 2) {
    char address[16];
    // Ten characters and the closing zero, as in 0x0046c2cf, fit the 16 bytes.
    std::snprintf(address, sizeof address, "0x%08x", result.stop_address);
    return live_stop(s, bounded(result.stop_routine) + " at " + address + ": " + bounded(result.stop_detail),
                     kContractFailure);
  }
  return 0;
}

}  // namespace

int live_draw_first_picture(LiveSession& s) {
  if (s.engine.render_geracao == nullptr) return live_stop(s, missing_export("ov_render_geracao"), kRefused);
  u64 generation = 0;
  u32 phase = 0;
  u32 counter = 0;
  const u32 rc = s.engine.render_geracao(s.world, &generation, &phase, &counter);
  if (rc != OV_OK) return live_fail(s, "primeiro desenho do jogo", static_cast<int>(rc));
  return draw(s, generation, Drawing::FirstPicture);
}

int live_draw_frame(LiveSession& s, u64 generation) { return draw(s, generation, Drawing::Frame); }

void live_status(const LiveSession* s, LiveStatus* out) {
  if (s == nullptr || out == nullptr) return;
  *out = s->status;
  out->world = s->world;
  // A playing session has its counter stored by live_input_phase; one in validation asks the
  // engine here, and keeps the stored value if the call fails.
  if (s->validation != 0 && s->engine.render_geracao != nullptr) {
    u64 generation = 0;
    u32 phase = 0;
    u32 counter = 0;
    if (s->engine.render_geracao(s->world, &generation, &phase, &counter) == OV_OK) out->counter = counter;
  }
}

// The pointer goes into the session's own buffer, so it must not be used after live_free, and the
// next draw changes what it shows.
const u8* live_pixels(const LiveSession* s) { return s == nullptr ? nullptr : s->surface.data(); }
const u8* live_palette(const LiveSession* s) { return s == nullptr ? nullptr : s->palette.data(); }

int live_frame_context(const LiveSession* s, void* out, std::size_t size) {
  if (s == nullptr || out == nullptr || size != sizeof(OvFrameInput)) return kRefused;
  std::memcpy(out, &s->frame_context, sizeof(OvFrameInput));
  return 0;
}

u64 live_declared_frames(const LiveSession* s) { return s == nullptr ? 0 : s->declared_frames; }

}  // namespace ov_bridge
