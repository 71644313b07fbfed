/*
 * Builds a renderer over synthetic assets and draws one frame of a memory image through a slot.
 * Setup failures throw std::runtime_error naming the step that failed, while drawing hands its
 * error back in the Result.
 */
#include "support/stage_drawing.hpp"

#include <stdexcept>
#include <utility>

#include "render/render_assets.hpp"
#include "testkit/render_assets_cd.hpp"
#include "world/world.hpp"

namespace ov_test {

ov_core::render::Renderer synthetic_renderer() {
  const auto set = synthetic_render_assets();
  const auto spans = set.spans();
  auto assets = ov_core::render_assets::Assets::load(spans, set.digests());
  if (!assets) throw std::runtime_error("synthetic assets: " + assets.error().debug());
  auto cache = (*assets)->initial_cache();
  if (!cache) throw std::runtime_error("synthetic cache: " + cache.error().debug());
  auto renderer =
      ov_core::render::Renderer::create(*assets, ov_core::Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
  if (!renderer) throw std::runtime_error("synthetic renderer: " + renderer.error().debug());
  return std::move(*renderer);
}

ov_core::render::Result<ov_core::render_request::Drawn> draw_frame(const ov_core::memory::MemoriaJogo& image,
                                                                   ov_core::render_request::Slot& slot) {
  // The world lives only for this call. If it fails to load, its message is rewrapped as a render
  // error and the slot is left as it was.
  auto world = ov_core::world::World::load(image, ov_core::world::Clock{0, 0, 30});
  if (!world) return ov_core::render::invalid(world.error().display());
  return ov_core::render_request::draw(*world, slot, world->revision(), 0);
}

}  // namespace ov_test
