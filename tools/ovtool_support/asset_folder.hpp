// The renderer's assets of a CD folder: ASSETS/asset0.bin .. asset8.bin and
// the front end's banks and pictures beside them, checked against the
// folder's manifests/render-assets.json.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "util/bytes.hpp"

namespace ovtool {

// Where the asset files lie under a CD folder.
inline constexpr std::string_view kAssetFolder = "ASSETS";
// The most a manifest file may hold.
inline constexpr ov_core::u64 kManifestLimit = 64 * 1024;

// The folder's asset manifest; nothing with a message on failure.
std::optional<ov_core::render_assets::AssetDigests> read_asset_manifest(const std::string& dir, std::string& error);
// The nine asset files loaded and checked against the folder's manifest.
std::shared_ptr<const ov_core::render_assets::Assets> read_assets(const std::string& dir, std::string& error);
// A file of the asset folder ("MENU.CMP", "TITRE.PIE" ...), whole.
std::optional<ov_core::Bytes> read_asset_file(const std::string& dir, std::string_view name, std::string& error);

// A renderer of the folder's assets: a black surface and the initial terrain
// cache; nothing with a message on failure.
std::optional<ov_core::render::Renderer> make_renderer(const std::string& dir, std::string& error);

}  // namespace ovtool
