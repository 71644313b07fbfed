// The digests the application ships beside the engine, installed into it
// before a session of an installation starts: the render assets' and the
// sound library's manifests of the installation's "manifests" folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ov_bridge {

inline constexpr const char* kRenderManifest = "manifests/render-assets.json";
inline constexpr const char* kSoundManifest = "manifests/sound-library.json";

// Why a manifest was not installed: it could not be read (its read error,
// naming the file), or the engine refused it (the engine's words).
struct ManifestProblem {
  enum class Kind : std::uint8_t { unreadable, refused };
  Kind kind;
  std::string path;
  std::string text;
  std::uint32_t code = 0;  // refused: the engine's status
};

// Installs FOLDER/manifests/render-assets.json, then sound-library.json; the
// first problem, if any.
std::optional<ManifestProblem> install_engine_manifests(const std::string& folder);

}  // namespace ov_bridge
