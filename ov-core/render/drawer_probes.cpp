// Probes of single drawers, run on a memory image outside a frame for ovtool
// and the tests (the game never runs them): the text drawer as the front end
// calls it (with the registers the legacy routine leaves), and the object,
// projectile, unit and building drawers with the inputs the render pass would
// give them. The drawing lands on the renderer's surface; the image and the
// renderer's persistent overlay stay as they were.
#include <string>

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "render/render_text.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

constexpr u32 kTextLimit = 129;  // the longest text the fixture copies, terminator included

}  // namespace

// Starts a drawer with an empty overlay, so writes of earlier probes or frames are not seen. The
// clip comes from the image, since no render pass has set one, and the camera is 0 until a probe
// sets another.
Result<Context> Renderer::fixture_context(const memory::MemoriaJogo& image) {
  Context c(*this, image, Overlay{});
  OV_ASSIGN(const u16 left, image.u16(mm::kClipLeft));
  OV_ASSIGN(const u16 top, image.u16(mm::kClipTop));
  OV_ASSIGN(const u16 right, image.u16(mm::kClipRight));
  OV_ASSIGN(const u16 bottom, image.u16(mm::kClipBottom));
  c.set_clip_rect(Clip{left, top, right, bottom});
  c.set_camera(0);
  return c;
}

// Turns a stop into a normal outcome with disposition 2, its address and its text, while any other
// error is passed on as a failure. Call it last: the observations are moved out of the context.
Result<Outcome> Renderer::fixture_outcome(Context& c, Status drawn) {
  Outcome out;
  if (!drawn) {
    if (drawn.error().kind() != Error::Kind::Stop) return Unexpected<Error>(std::move(drawn).error());
    out.stop_address = drawn.error().address();
    out.stop_text = std::string(drawn.error().text());
    out.disposition = 2;
  }
  out.observations = std::move(c.observations());
  OV_ASSIGN(out.index_before, c.image().u8(mm::kPermutationIndex));
  const auto index = c.overlay().find(mm::kPermutationIndex);
  // The image still holds the old index, as a drawer's write goes to the overlay. An entry there
  // counts as a change even if the value is the same; without one, index_after is 0 and not the
  // old index.
  out.index_changed = index != c.overlay().end();
  out.index_after = out.index_changed ? index->second : 0;
  OV_ASSIGN(out.rand_effect, crt_effect(c.image(), c.overlay()));
  return out;
}

// --- Text ----------------------------------------------------------------------------------------

Result<Registers> Renderer::afftext_fixture(const memory::MemoriaJogo& image, u32 text_address, u32 font,
                                            u32 colour_substitution, u32 clip_flag, Registers registers) {
  // The routine's callers always pass a bitmap font and a terminated text;
  // anything else has no defined register result and is refused.
  if (font < 1 || font > 6) return invalid("AffText fixture font outside 1..6");
  Bytes text;
  bool terminated = false;
  for (u32 i = 0; i < kTextLimit && !terminated; ++i) {
    OV_ASSIGN(const u8 c, image.u8(text_address + i));
    text.push_back(c);
    terminated = c == 0 || c == 10;
  }
  if (!terminated) return invalid("AffText fixture text without NUL or line feed in its first 129 bytes");

  OV_ASSIGN(Context c, fixture_context(image));
  // The results below are computed from the entry values, so they must be kept apart from the
  // registers being overwritten.
  const Registers entry = registers;
  OV_TRY(c.afftext(text, s16(entry.eax), s16(entry.ecx), s16(entry.edx), s16(entry.ebx), font, colour_substitution,
                   clip_flag));
  // The registers the routine leaves.
  const auto j = static_cast<u32>(text.size() - 1);
  const u32 metric = render_text::metric_font(font);
  registers.eax = text[j];
  registers.ecx = text_address + j;
  if (j > 0) {
    // A space is measured by the glyph of 'l'.
    const u8 last = text[j - 1] == ' ' ? u8{'l'} : text[j - 1];
    OV_ASSIGN(const render_assets::Sprite* g, assets_->sprite(render_text::glyph(metric, last)));
    registers.edx = g->width;
    // Only the low byte is replaced by j; the upper bytes stay those of the stack address. j is at
    // most 128 here, so it fits. With esp 0x1234 and j = 2 the result is 0x1102.
    registers.ebx = ((entry.esp - 56) & 0xFFFFFF00u) | j;
  } else {
    // With an empty text no glyph was measured, so edx depends on whether the low halves of eax
    // and edx were equal on entry: a stack address if so, otherwise ecx sign-extended from 16
    // bits.
    registers.edx = (entry.eax & 0xFFFF) == (entry.edx & 0xFFFF) ? entry.esp - 48 : static_cast<u32>(s16(entry.ecx));
    OV_ASSIGN(const render_assets::Sprite* g, assets_->sprite(render_text::glyph(metric, 'j')));
    registers.ebx = g->height;
  }
  registers.esp = entry.esp + 20;
  return registers;
}

// --- Objects and projectiles ------------------------------------------------------------------------

Status Renderer::object_fixture(const memory::MemoriaJogo& image, const Registers& registers, u32 pass) {
  OV_ASSIGN(Context c, fixture_context(image));
  const auto cell = static_cast<u16>(registers.edx);
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  // The local player indexes tables of four map pointers, so it is checked before they are read.
  // It selects the maps only; the camera stays at 0.
  if (local > 3) return invalid("camera must be 0..3");
  OV_ASSIGN(const u32 codes, image.u32(mm::kClassMap));
  OV_ASSIGN(const u32 phases, image.u32(mm::kObjectMap));
  OV_ASSIGN(const u32 discovery_map, image.u32(mm::kDiscoveryMaps + 4 * local));
  OV_ASSIGN(const u32 visibility_map, image.u32(mm::kLightMaps + 4 * local));
  OV_ASSIGN(const u8 code, image.u8(codes + cell));
  OV_ASSIGN(const u8 phase, image.u8(phases + cell));
  OV_ASSIGN(const u8 discovery, image.u8(discovery_map + cell));
  OV_ASSIGN(const u8 visibility, image.u8(visibility_map + cell));
  return c.object(s16(registers.eax), s16(registers.ecx), code, phase, discovery, visibility, pass);
}

Status Renderer::projectile_fixture(const memory::MemoriaJogo& image, u32 record) {
  if (record >= 100) return invalid("projectile record outside 0..99");
  OV_ASSIGN(Context c, fixture_context(image));
  OV_ASSIGN(const u32 table, image.u32(mm::kProjectileTable));
  // Records are 56 bytes apart, so record 3 starts 168 bytes into the table. The drawer gets a
  // copy.
  OV_ASSIGN(const Bytes bytes, image.read_copy(table + 56 * record, 56));
  OV_ASSIGN(const u16 view_x, image.u16(mm::kOriginX));
  OV_ASSIGN(const u16 view_y, image.u16(mm::kOriginY));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  if (local > 3) return invalid("camera must be 0..3");
  OV_ASSIGN(const u32 visibility_map, image.u32(mm::kLightMaps + 4 * local));
  const u32 px = le::u16_at(bytes.data() + 0x0C), py = le::u16_at(bytes.data() + 0x0E);
  // Rows are 256 cells wide and a cell is 32 pixels, so py * 8 with its low byte cleared is the
  // row times 256. For px 100 and py 70 that is 512 + 3 = 515, row 2 and column 3.
  const auto cell = static_cast<u16>(((py * 8) & 0xFF00) + px / 32);
  OV_ASSIGN(const u8 visibility, image.u8(visibility_map + cell));
  return c.projectile(bytes, view_x, view_y, visibility);
}

// --- Units and buildings ------------------------------------------------------------------------

Result<Outcome> Renderer::unit_wiring_fixture(const memory::MemoriaJogo& image, const Registers& registers) {
  OV_ASSIGN(Context c, fixture_context(image));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  c.set_camera(local);
  const u32 index = registers.edx & 0xFFFF;
  OV_ASSIGN(const u32 address, mm::unit_record(image, index));
  OV_ASSIGN(const Bytes record, image.read_copy(address, unit::kSize));
  // The status is kept rather than returned at once, so that a stop still yields an outcome with
  // the observations made up to it.
  const Status drawn = c.unit(s16(registers.eax), s16(registers.ecx), index, record);
  return fixture_outcome(c, drawn);
}

Result<Outcome> Renderer::render_building_fixture(const memory::MemoriaJogo& image, i32 x, i32 y, u16 cell) {
  OV_ASSIGN(Context c, fixture_context(image));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  if (local > 3) return invalid("camera must be 0..3");
  c.set_camera(local);
  OV_ASSIGN(const u32 terrain, image.u32(mm::kTerrainWords));
  OV_ASSIGN(const u32 codes, image.u32(mm::kClassMap));
  OV_ASSIGN(const u32 discovery_map, image.u32(mm::kDiscoveryMaps + 4 * local));
  // Terrain entries are two bytes a cell, while the class and discovery maps hold one byte a cell,
  // hence the different steps.
  OV_ASSIGN(const u16 word, image.u16(terrain + 2u * cell));
  OV_ASSIGN(const u8 code, image.u8(codes + cell));
  OV_ASSIGN(const u8 discovery, image.u8(discovery_map + cell));
  const Status drawn = c.building(x, y, cell, word, code, discovery);
  return fixture_outcome(c, drawn);
}

// Bit 0 of the selector chooses the meaning of the registers. Set: edx is the structure slot, eax
// the cell, and the two low bits of ebx the overlay's flags. Clear: edx is the unit index, and eax
// and ecx the position.
Status Renderer::overlay_fixture(const memory::MemoriaJogo& image, const Registers& registers, u32 selector) {
  OV_ASSIGN(Context c, fixture_context(image));
  if ((selector & 1) != 0) {
    // The overlay of structure word 1 at the cell of word 0.
    if (registers.edx >= mm::kStructureSlots) return invalid("structure record outside 0..999");
    OV_ASSIGN(const u32 address, mm::structure_record(registers.edx));
    OV_ASSIGN(const Bytes record, image.read_copy(address, structure::kSize));
    const auto cell = static_cast<u16>(registers.eax);
    OV_ASSIGN(const u32 terrain, image.u32(mm::kTerrainWords));
    OV_ASSIGN(const u16 word, image.u16(terrain + 2u * cell));
    return c.structure_overlay(record, cell, word, (registers.ebx & 1) != 0, (registers.ebx & 2) != 0);
  }
  const u32 index = registers.edx & 0xFFFF;
  OV_ASSIGN(const u32 address, mm::unit_record(image, index));
  OV_ASSIGN(const Bytes record, image.read_copy(address, unit::kSize));
  // Unlike the unit probe above, this draws with the camera left at 0 and hands a stop back as an
  // error instead of an outcome.
  return c.unit(s16(registers.eax), s16(registers.ecx), index, record);
}

}  // namespace ov_core::render
