#include "Ostvar/platform/palette_shader.hpp"

namespace ostvar::platform {

const char* const kPaletteVertexShader = R"(#version 330 core
void main() {
  vec2 corner[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  gl_Position = vec4(corner[gl_VertexID], 0.0, 1.0);
}
)";

// The sample position is taken from the pixel's centre in the target, rows
// counted from the top: s = (x + 0.5, y + 0.5) * (800, 600) / target, which
// is exact for whole-number scales.
const char* const kPaletteFragmentShader = R"(#version 330 core
uniform usampler2D surface;
uniform sampler2D palette;
uniform uint smoothing;
uniform vec2 target;
out vec4 colour;

vec3 look_up(ivec2 p) {
  uint i = texelFetch(surface, p, 0).r;
  return texelFetch(palette, ivec2(int(i), 0), 0).rgb;
}

void main() {
  vec2 centre = vec2(gl_FragCoord.x, target.y - gl_FragCoord.y);
  vec2 s = clamp((centre * vec2(800.0, 600.0)) / target, vec2(0.0), vec2(800.0, 600.0));
  ivec2 last = ivec2(799, 599);
  if (smoothing == 0u) {
    colour = vec4(look_up(min(ivec2(floor(s)), last)), 1.0);
    return;
  }
  vec2 c = max(s - 0.5, vec2(0.0));
  ivec2 a = min(ivec2(floor(c)), last);
  ivec2 b = min(a + 1, last);
  vec2 t = fract(c);
  vec3 top = mix(look_up(a), look_up(ivec2(b.x, a.y)), t.x);
  vec3 bottom = mix(look_up(ivec2(a.x, b.y)), look_up(b), t.x);
  colour = vec4(mix(top, bottom, t.y), 1.0);
}
)";

}  // namespace ostvar::platform
