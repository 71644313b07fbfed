// Probes of the panel's drawers for the tests (the game never runs them): the
// tooltip, the placement ghost and the message box run alone on a memory
// image, outside a frame, with the registers the panel pass's code holds after
// each of them. The drawing lands on the renderer's surface; the image and the
// renderer's persistent overlay stay as they were.
#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

// The fixture context's writes, in ascending address order.
Writes writes_of(const Context& c) { return Writes(c.overlay().begin(), c.overlay().end()); }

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

}  // namespace ov_core::render
