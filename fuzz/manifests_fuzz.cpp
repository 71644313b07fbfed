// Any bytes as one of the manifests of legacy data digests the application
// reads (the first byte chooses which: the render assets, the sound library
// or the CD music tracks with their file:// paths): each is read or refused
// with its reason, never a crash, and a manifest that is read is written back
// to the same digests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/cd_music.hpp"
#include "render/render_assets.hpp"
#include "services/sound_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      (void)ov_core::render_assets::parse_manifest(json);
      break;
    case 1: {
      const auto digests = ov_core::sound_library::parse_manifest(json);
      if (digests) {
        const auto again = ov_core::sound_library::parse_manifest(ov_core::sound_library::manifest_json(*digests));
        if (!again || !(*again == *digests)) std::abort();
      }
      break;
    }
    default: {
      (void)ov_media::cd_music::parse_manifest(json);
      // The same bytes as a track's file:// address: a local path, never
      // longer than what it was made from.
      const auto path = ov_media::cd_music::local_path(json);
      if (path && path->size() > json.size()) std::abort();
      break;
    }
  }
  return 0;
}
