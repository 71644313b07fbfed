// Veterans are drawn by the movement body: the same test and the same gate
// as unit_display_extra, under the name the experience drawing goes by.
#pragma once

#include "render/movement_body_extra.hpp"
#include "render/render.hpp"

namespace ov_core::veterans {

inline bool supports(ByteView record) { return movement_body_extra::supports(record); }

inline render::Status draw(render::Context& context, i32 x, i32 y, u32 index, ByteView record) {
  return context.unit_display_extra(x, y, index, record);
}

}  // namespace ov_core::veterans
