// Drawing data without a renderer: a world's game palette and its shadow and
// lighting tables, a front-end picture (PIE, or LZSS around a FORM image)
// decoded into an 800 x 600 surface, and the gameplay background.
#include <array>
#include <cstring>

#include "frontend/screen_pictures.hpp"
#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "render/game_hud_background.hpp"
#include "shell_session.hpp"
#include "state/memory_map.hpp"

namespace ostvar_engine {
namespace {

using ov_core::world::World;

// Ties the engine's surface size to the one in the C header. A host that allocates
// OV_SUPERFICIE_BYTES therefore passes the capacity checks below, and a change to one constant
// alone stops the build.
static_assert(kSurfaceBytes == OV_SUPERFICIE_BYTES);
constexpr u32 kTableBytes = 256;
// Both length limits are inclusive: 16 MiB for a shell picture and 1 MiB for the gameplay
// background.
constexpr u32 kMaxShellPicture = 0x1000000;
constexpr u32 kMaxBackgroundPicture = 0x100000;
constexpr u32 kBackgroundVersion = 1;

// The bytes a pointer of the image's legacy variables points at.
AbiResult<ov_core::ByteView> pointed(const ov_core::memory::MemoriaJogo& image, u32 variable, u32 length) {
  // Follows two steps: the variable holds a 32-bit address, and the bytes are read at that
  // address. The result is a view rather than a copy, so callers copy from it before leaving
  // with_world.
  const auto at = image.u32(variable);
  if (!at) return refuse(AbiError::engine(at.error()));
  const auto bytes = image.read(*at, length);
  if (!bytes) return refuse(AbiError::engine(bytes.error()));
  return ov_core::ByteView(bytes->data(), bytes->size());
}

}  // namespace
}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

// Takes a buffer larger than the palette but writes only its first kPaletteBytes. The copy is the
// last step, so a refusal leaves the host's buffer as it was.
uint32_t ov_mundo_paleta_jogo(uint64_t world, uint8_t* palette, uint32_t capacity) {
  return status([&]() -> Outcome {
    if (palette == nullptr || capacity < kPaletteBytes) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      const auto image = w.render_memory();
      if (!image) return refuse(AbiError::engine(image.error()));
      const auto bytes = pointed(image->get(), ov_core::memory_map::kGamePalette, kPaletteBytes);
      if (!bytes) return refuse(bytes.error());
      std::memcpy(palette, bytes->data(), kPaletteBytes);
      return {};
    });
  });
}

// There are no capacity arguments: the host must supply two buffers of at least 256 bytes each.
uint32_t ov_mundo_tabelas_sombra_luz(uint64_t world, uint8_t* shadow, uint8_t* lighting) {
  return status([&]() -> Outcome {
    if (shadow == nullptr || lighting == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      const auto image = w.render_memory();
      if (!image) return refuse(AbiError::engine(image.error()));
      // Both read before either is written.
      const auto shade = pointed(image->get(), ov_core::memory_map::kShadeTable, kTableBytes);
      if (!shade) return refuse(shade.error());
      const auto light = pointed(image->get(), ov_core::memory_map::kLightingTable, kTableBytes);
      if (!light) return refuse(light.error());
      std::memcpy(shadow, shade->data(), kTableBytes);
      std::memcpy(lighting, light->data(), kTableBytes);
      return {};
    });
  });
}

// A length of zero is not refused here and goes on to the decoder, whose error is then returned.
uint32_t ov_shell_imagem_cd(const uint8_t* picture, uint32_t length, uint8_t* surface, uint32_t capacity) {
  return status([&]() -> Outcome {
    if (picture == nullptr || surface == nullptr || capacity < kSurfaceBytes || length > kMaxShellPicture) {
      return invalid_argument();
    }
    const auto pixels = ov_core::screen_pictures::decode_shell_file(ov_core::ByteView(picture, length));
    if (!pixels) return refuse(AbiError::engine(pixels.error()));
    // The copy below has a fixed size, so a decoded picture of another size must stop here. It is
    // reported as an internal failure, not as a bad argument.
    if (pixels->size() != kSurfaceBytes) return refuse(AbiError::Kind::Panic);
    std::memcpy(surface, pixels->data(), kSurfaceBytes);
    return {};
  });
}

uint32_t ov_game_hud_background_version(void) { return kBackgroundVersion; }

// The order of the checks decides which error the host sees. The version comes first, then sizes,
// then pointers: a call with the right version, a null surface and zero capacity gets
// BufferTooSmall.
uint32_t ov_game_hud_background_initialize(uint32_t version, const uint8_t* picture, uint32_t length, uint8_t* surface,
                                           uint32_t capacity) {
  return status([&]() -> Outcome {
    if (version != kBackgroundVersion) return refuse(AbiError::Kind::VersionMismatch);
    if (capacity < kSurfaceBytes) return refuse(AbiError::Kind::BufferTooSmall);
    if (length > kMaxBackgroundPicture) return refuse(AbiError::Kind::ResourceLimit);
    if (picture == nullptr || length == 0 || surface == nullptr) return invalid_argument();
    // The surface range spans the whole declared capacity, so the overlap test also covers bytes
    // past kSurfaceBytes that the drawing never receives.
    OV_ASSIGN(const shell::Range from, shell::span(picture, length));
    OV_ASSIGN(const shell::Range to, shell::span(surface, capacity));
    OV_TRY(shell::disjoint({from, to}));
    const auto digests = installed_digests();
    if (!digests) return refuse(digests.error());
    const auto background =
        ov_core::game_hud_background::GameHudBackground::load(ov_core::ByteView(picture, length), *digests);
    if (!background) return refuse(AbiError::engine(background.error()));
    // The span is cut to kSurfaceBytes whatever the capacity, so spare room behind the surface is
    // not offered to the engine.
    return from_engine(background->initialize_surface(std::span<u8>(surface, kSurfaceBytes)));
  });
}

}  // extern "C"
