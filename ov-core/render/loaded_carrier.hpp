// A loaded carrier of the local player walking to or from its work: drawn by
// the movement body.
#pragma once

#include "render/movement_body_extra.hpp"
#include "render/render.hpp"

namespace ov_core::loaded_carrier {

// A carrier of player 0 in its delivery walk, unshaken and without effects.
bool supports(ByteView record);

// Draws it through the movement body's gate; only player 0's view draws it.
render::Status draw(render::Context& context, i32 x, i32 y, u32 index, ByteView record);

// The probe of unit_display_extra, for a carrier seen by player 0 only.
render::Result<movement_body_extra::Display> display(render::Renderer& renderer, const memory::MemoriaJogo& image,
                                                     const render::Registers& registers);

}  // namespace ov_core::loaded_carrier
