/*
 * Loads the renderer's assets from a CD folder and builds a renderer on them. make_renderer calls
 * read_assets, which reads the manifest's digests, then each asset file, and hands both to
 * Assets::load. Each step stops at the first failure, leaves its message in `error` and returns
 * nothing, so no partly loaded set gets out.
 */
#include "asset_folder.hpp"
#include "render/render_error_text.hpp"

#include <array>

#include "data/game_files.hpp"

namespace ovtool {

namespace ra = ov_core::render_assets;
namespace gf = ov_core::game_files;

namespace {
// The most one asset file may hold: 64 MiB, or 67108864 bytes.
constexpr ov_core::u64 kAssetLimit = 64 * 1024 * 1024;
}  // namespace

std::optional<ra::AssetDigests> read_asset_manifest(const std::string& dir, std::string& error) {
  const std::string path = gf::join(dir, ra::kManifestPath);
  const auto bytes = gf::read_file(path, kManifestLimit, "asset manifest");
  if (!bytes) {
    error = bytes.error().message();
    return std::nullopt;
  }
  const auto digests =
      ra::parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!digests) {
    // The parser sees only the text, so the path is added here to tell the user which manifest is
    // wrong.
    error = path + ": " + digests.error().detail;
    return std::nullopt;
  }
  return *digests;
}

std::optional<ov_core::Bytes> read_asset_file(const std::string& dir, std::string_view name, std::string& error) {
  auto bytes = gf::read_file(gf::join(dir, kAssetFolder, name), kAssetLimit, "asset file");
  if (!bytes) {
    error = bytes.error().message();
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::shared_ptr<const ra::Assets> read_assets(const std::string& dir, std::string& error) {
  const auto digests = read_asset_manifest(dir, error);
  if (!digests) return nullptr;
  // `files` owns the bytes and `spans` only points into them, so `files` has to live until the
  // load below is done.
  std::array<ov_core::Bytes, ra::kAssetCount> files;
  std::array<ov_core::ByteView, ra::kAssetCount> spans{};
  for (std::size_t i = 0; i < ra::kAssetCount; ++i) {
    auto bytes = read_asset_file(dir, ra::asset_file_name(i), error);
    if (!bytes) return nullptr;
    files[i] = std::move(*bytes);
    // Taken after the move, so the view points at the bytes in their final place.
    spans[i] = files[i];
  }
  auto assets = ra::Assets::load(spans, *digests);
  if (!assets) {
    const auto& e = assets.error();
    // Names both the folder and the manifest, since a mismatch may come from either.
    error = gf::join(dir, kAssetFolder) + ": " + ov_core::render::message(e) + " (digests from " +
            gf::join(dir, ra::kManifestPath) + ")";
    return nullptr;
  }
  return *assets;
}

// The renderer of the folder's assets: a black surface and the initial terrain cache.
std::optional<ov_core::render::Renderer> make_renderer(const std::string& dir, std::string& error) {
  const auto assets = read_assets(dir, error);
  if (!assets) return std::nullopt;
  // Not const, because the cache is moved into the renderer below.
  auto cache = assets->initial_cache();
  if (!cache) {
    error = "terrain cache: " + ov_core::render::message(cache.error());
    return std::nullopt;
  }
  auto renderer =
      ov_core::render::Renderer::create(assets, ov_core::Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
  if (!renderer) {
    error = "renderer: " + ov_core::render::message(renderer.error());
    return std::nullopt;
  }
  return std::move(*renderer);
}

}  // namespace ovtool
