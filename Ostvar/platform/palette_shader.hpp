// The palette shader of the game view: the 8-bit surface (an unsigned-integer
// texture) and its palette (a 256 x 1 colour texture) become colour in the
// fragment stage, nearest or smoothed after the colour look-up. A single
// triangle without vertex buffers covers the target.
#pragma once

namespace ostvar::platform {

// GLSL 3.30 core. Uniforms: "surface" (texture unit 0), "palette" (unit 1),
// "smoothing" (0 or 1), "target" (the target's size in pixels).
extern const char* const kPaletteVertexShader;
extern const char* const kPaletteFragmentShader;

}  // namespace ostvar::platform
