// One render request of a world: the world's current state drawn into its
// renderer's surface, the frame's effects on the legacy random sources taken
// over into the world as its render receipt, and the frame kept so that a
// second request for the same revision and panel flag gives the same picture
// and publishes the same receipt again without drawing.
#pragma once

#include <optional>

#include "render/render.hpp"
#include "world/world.hpp"

namespace ov_core::render_request {

// A world's renderer and the spare whose buffers the next request reuses.
struct Slot {
  render::Renderer current;
  std::optional<render::Renderer> spare;
};

// What a request hands back: the frame's outcome and whether it was drawn
// now (false: the frame kept from the previous request of this revision).
struct Drawn {
  render::Outcome outcome;
  bool drew = false;
};

// Draws revision `revision` of the world with the panel (hud 1) or without
// (hud 0). A revision other than the world's is refused as stale; the other
// panel flag of a frame already drawn is refused as the world's receipt
// refuses it. On success the working renderer becomes the slot's current one
// (its surface is the picture, its assets' palette the colours); on failure
// the slot and the world stay as they were.
render::Result<Drawn> draw(world::World& world, Slot& slot, u64 revision, u32 hud);

}  // namespace ov_core::render_request
