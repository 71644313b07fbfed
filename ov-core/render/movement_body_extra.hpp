// Which units the movement body draws besides moving ones (units of other
// players, units without owner, veterans, units finishing a step), and a
// probe that draws one unit that way on a renderer outside a frame.
#pragma once

#include <optional>
#include <vector>

#include "render/render.hpp"

namespace ov_core::movement_body_extra {

// Whether the unit drawer hands this record to the movement body.
bool supports(ByteView record);

// What one probe drew: the legacy writes (address order), the observations,
// the unit, and where it stopped if it did.
struct Display {
  render::Writes writes;
  std::vector<render::Observation> observations;
  u32 index = 0;
  std::optional<render::Error> stop;
};

// Draws the unit of register word 1 through the movement body's gate at
// (word 0, word 3), with the image's clip block and local player.
render::Result<Display> display(render::Renderer& renderer, const memory::MemoriaJogo& image,
                                const render::Registers& registers);

}  // namespace ov_core::movement_body_extra
