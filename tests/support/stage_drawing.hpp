// A stage image drawn as a session draws it: the renderer over the
// synthetic CD's assets and initial terrain cache, and the game frame of an
// image drawn without the panel.
#pragma once

#include "render/render.hpp"
#include "state/memory.hpp"
#include "world/render_request.hpp"

namespace ov_test {

ov_core::render::Renderer synthetic_renderer();

// The frame of the image drawn into the slot's renderer.
ov_core::render::Result<ov_core::render_request::Drawn> draw_frame(const ov_core::memory::MemoriaJogo& image,
                                                                   ov_core::render_request::Slot& slot);

}  // namespace ov_test
