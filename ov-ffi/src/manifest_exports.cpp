// The process-wide data the application ships beside the engine: the render
// assets' digests, against which every renderer's asset files are checked,
// and the unopened sound library's digests, against which every world's
// uncaptured sound requests check the library's state.
#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "render/render_assets.hpp"
#include "services/sound_library.hpp"

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

namespace {

constexpr uint32_t kMaxManifest = 64 * 1024;

}  // namespace

extern "C" {

uint32_t ov_instalar_manifesto_render_v1(const uint8_t* json, uint32_t length) {
  return status([&]() -> Outcome {
    if (json == nullptr || length == 0 || length > kMaxManifest) return invalid_argument();
    auto digests =
        ov_core::render_assets::parse_manifest(std::string_view(reinterpret_cast<const char*>(json), length));
    if (!digests) return refuse(AbiError::render_input("render assets manifest: " + digests.error().detail));
    return with_registry([&](Registry& r) -> Outcome {
      r.asset_digests = *digests;
      return {};
    });
  });
}

uint32_t ov_instalar_manifesto_som_v1(const uint8_t* json, uint32_t length) {
  return status([&]() -> Outcome {
    if (json == nullptr || length == 0 || length > kMaxManifest) return invalid_argument();
    auto digests =
        ov_core::sound_library::parse_manifest(std::string_view(reinterpret_cast<const char*>(json), length));
    if (!digests) return refuse(AbiError::render_input("sound library manifest: " + digests.error().detail));
    ov_core::sound_library::install(*digests);
    return {};
  });
}

}  // extern "C"
