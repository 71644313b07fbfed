// Probes of the panel's drawers for the tests (the game never runs them): the
// tooltip, the placement ghost, the message box, the chrono dials, the action
// icons, the market panel and the panel's first half run alone on a memory
// image, outside a frame, with the registers the panel pass's code holds after
// each of them. The drawing lands on the renderer's surface; the image and the
// renderer's persistent overlay stay as they were.
#include "economy/market.hpp"
#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

// The fixture context's writes, in ascending address order.
Writes writes_of(const Context& c) { return Writes(c.overlay().begin(), c.overlay().end()); }

// A fixture context seen from the local player.
Result<Context> local_context(Renderer& r, const memory::MemoriaJogo& image) {
  OV_ASSIGN(Context c, r.fixture_context(image));
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  c.set_camera(local);
  return c;
}

}  // namespace

Result<Renderer::TooltipFixture> Renderer::tooltip_fixture(const memory::MemoriaJogo& image, Registers registers) {
  OV_ASSIGN(Context c, fixture_context(image));
  OV_ASSIGN(const std::optional<Context::TooltipLine> shown, c.tooltip());
  if (shown) {
    registers.eax = shown->end;
    registers.ecx = registers.esp + shown->length - 68;
  } else {
    // A text that has not shown yet leaves the rest counter behind.
    OV_ASSIGN(const u32 text, image.u32(mm::kHoverText));
    if (text != 0) {
      OV_ASSIGN(const u16 rest, image.u16(mm::kDwellCount));
      registers.eax = (registers.eax & 0xFFFF0000u) | rest;
    }
  }
  registers.esp += 4;
  return TooltipFixture{registers, writes_of(c)};
}

Result<Registers> Renderer::placement_fixture(const memory::MemoriaJogo& image, Registers registers) {
  OV_ASSIGN(Context c, fixture_context(image));
  OV_ASSIGN(const u16 view_width, image.u16(mm::kViewWidth));
  OV_ASSIGN(const u16 view_height, image.u16(mm::kViewHeight));
  OV_ASSIGN(const u16 mouse_x, image.u16(mm::kMouseX));
  OV_ASSIGN(const u16 mouse_y, image.u16(mm::kMouseY));
  OV_ASSIGN(const u16 mode, image.u16(mm::kInputMode));
  if (mouse_x > 32u * view_width) {
    registers.eax = 32u * view_width;
  } else if (mouse_y > 32u * view_height) {
    registers.eax = 32u * view_height;
  } else if (mode == 3) {
    OV_TRY(c.placement());
    OV_ASSIGN(const u8 type, image.u8(mm::kArmedValue));
    OV_ASSIGN(const u16 height, image.u16(mm::kStructureTypes + structure_type::kSize * type + 2));
    registers.eax = height;
  } else {
    registers.eax = mode;
  }
  registers.esp += 4;
  return registers;
}

Result<Writes> Renderer::message_box_fixture(const memory::MemoriaJogo& image) {
  OV_ASSIGN(Context c, fixture_context(image));
  OV_TRY(c.message_box());
  return writes_of(c);
}

Status Renderer::chrono_fixture(const memory::MemoriaJogo& image) {
  OV_ASSIGN(Context c, local_context(*this, image));
  return c.chrono(false, 0);
}

Result<Outcome> Renderer::action_icons_fixture(const memory::MemoriaJogo& image) {
  OV_ASSIGN(Context c, local_context(*this, image));
  return fixture_outcome(c, c.action_icons());
}

Result<Renderer::MarketFixture> Renderer::market_fixture(const memory::MemoriaJogo& image, u32 player) {
  OV_ASSIGN(Context c, local_context(*this, image));
  const Status drawn = c.market(player);
  OV_ASSIGN(Outcome outcome, fixture_outcome(c, drawn));
  return MarketFixture{std::move(outcome), writes_of(c)};
}

Result<Renderer::HudChronoFixture> Renderer::hud_chrono_fixture(const memory::MemoriaJogo& image) {
  OV_ASSIGN(Context c, local_context(*this, image));
  OV_ASSIGN(const Context::PanelCarry carry, c.hud_to_minimap());
  OV_TRY(c.chrono(carry.visible, carry.word));
  // The market screen's tick on a copy: what it changes joins the frame's writes.
  memory::MemoriaJogo copy = image.clone();
  copy.begin();
  if (!market::display_tick(copy)) return invalid("market display tick");
  for (const auto& [address, length] : copy.changes()) {
    for (std::size_t i = 0; i < length; ++i) {
      const u32 at = static_cast<u32>(address + i);
      OV_ASSIGN(const u8 before, image.u8(at));
      OV_ASSIGN(const u8 after, copy.u8(at));
      if (before != after) OV_TRY(c.put_u8("market_tick", at, after));
    }
  }
  return HudChronoFixture{carry.visible, carry.word, writes_of(c)};
}

}  // namespace ov_core::render
