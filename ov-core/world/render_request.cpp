#include "world/render_request.hpp"

#include <utility>

namespace ov_core::render_request {

render::Result<Drawn> draw(world::World& world, Slot& slot, u64 revision, u32 hud) {
  if (hud > 1) return render::invalid("render HUD flag outside 0/1");
  if (revision != world.revision()) return render::invalid("stale render revision");
  // The working renderer: the spare made ready from the current one, or a copy.
  const bool reuse = slot.spare.has_value();
  render::Renderer working = reuse ? std::move(*slot.spare) : slot.current.clone();
  slot.spare.reset();
  if (reuse) working.prepare_from(slot.current);
  Drawn drawn;
  const auto& cached = slot.current.cached_frame();
  if (cached && cached->revision == revision) {
    // The same revision again: the frame kept, for the same panel flag only.
    if (cached->hud != hud) {
      slot.spare = std::move(working);
      return Unexpected<render::Error>(render::Error(EngineError::execution_projection_mismatch()));
    }
    drawn.outcome = cached->outcome;
  } else {
    auto image = world.render_boundary_memory(static_cast<u8>(hud));
    if (!image) {
      slot.spare = std::move(working);
      return Unexpected<render::Error>(render::Error(image.error()));
    }
    auto outcome = working.render(image->get(), hud != 0);
    if (!outcome) {
      slot.spare = std::move(working);
      return Unexpected<render::Error>(std::move(outcome).error());
    }
    drawn.outcome = std::move(*outcome);
    drawn.drew = true;
  }
  // The world takes the frame's effects over; a refusal changes nothing.
  if (const Status published = world.publish_render_effects(drawn.outcome); !published) {
    slot.spare = std::move(working);
    return Unexpected<render::Error>(render::Error(published.error()));
  }
  working.cached_frame_mut() = render::CachedFrame{revision, hud, drawn.outcome};
  slot.spare = std::move(slot.current);
  slot.current = std::move(working);
  return drawn;
}

}  // namespace ov_core::render_request
