/*
 * Reads the render and sound manifests from a folder and hands each to the engine, stopping at the
 * first that cannot be read or is refused and returning its path, reason and code.
 */
#include "bridge/engine_manifests.hpp"

#include <ostvar_engine.h>

#include "bridge/engine_table.hpp"
#include "common/file_io.hpp"
#include "common/player_words.hpp"
#include "live_steps.hpp"

namespace ov_bridge {

namespace {

// A manifest is a few lines of digests; the engine takes at most 64 KiB.
constexpr std::uint64_t kManifestLimit = 64 * 1024;
constexpr std::uint32_t kManifestTextLimit = 512;

}  // namespace

std::optional<ManifestProblem> install_engine_manifests(const std::string& folder) {
  // Render goes first. A sound failure leaves the render manifest installed, as nothing here
  // undoes it.
  for (const bool render : {true, false}) {
    const std::string path = folder + "/" + (render ? kRenderManifest : kSoundManifest);
    const auto file = ov_common::file_io::read_regular(path, kManifestLimit);
    if (!file.ok())
      return ManifestProblem{ManifestProblem::Kind::unreadable, path,
                             ov_common::player_words::read_error(path, file, kManifestLimit), 0};
    const auto size = static_cast<std::uint32_t>(file.bytes.size());
    const std::uint32_t rc = render ? ov_instalar_manifesto_render_v1(file.bytes.data(), size)
                                    : ov_instalar_manifesto_som_v1(file.bytes.data(), size);
    // The engine's own message is fetched right after the refusal, before another engine call is
    // made.
    if (rc != OV_OK)
      return ManifestProblem{ManifestProblem::Kind::refused, path,
                             live_steps::engine_text(library_engine(), kManifestTextLimit), rc};
  }
  return std::nullopt;
}

}  // namespace ov_bridge
