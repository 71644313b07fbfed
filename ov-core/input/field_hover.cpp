#include "input/field_hover.hpp"

#include "data/text.hpp"
#include "input/field_cells.hpp"
#include "state/memory_map.hpp"

namespace ov_core::field_hover {

Result<Lookup> lookup(const memory::MemoriaJogo& image, u32 cell) {
  OV_ASSIGN(const bool field, field_cells::is_field(image, cell));
  if (!field) return Lookup{};
  OV_ASSIGN(const u32 text, text::get(image, kFieldText));
  return Lookup{true, text};
}

Status publish(memory::MemoriaJogo& image, u32 text, u32 value, u32 delay) {
  OV_ASSIGN(const u32 shown, image.u32(memory_map::kHoverText));
  OV_ASSIGN(const u16 limit, image.u16(memory_map::kDwellLimit));
  if (text == shown) {
    // The same text: count the dwell up to the limit.
    OV_ASSIGN(const u16 count, image.u16(memory_map::kDwellCount));
    if (count < limit) OV_TRY(image.set_u16(memory_map::kDwellCount, static_cast<u16>(count + 1)));
  } else {
    // A new text.
    OV_TRY(image.set_u16(memory_map::kDwellCount, (delay & 1u) != 0 ? u16{1} : limit));
  }
  // The text and its value are shown.
  OV_TRY(image.set_u32(memory_map::kHoverText, text));
  return image.set_u16(memory_map::kHoverValue, static_cast<u16>(value));
}

}  // namespace ov_core::field_hover
