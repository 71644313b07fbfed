// A recorded native data folder for the live game's validation runs (the
// bridge tests' recipe, with the import manifest a validation session reads).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"

namespace live_fixture {

// Writes the manifest of a native folder's files, as a validation session
// checks them, at `manifest`.
inline void write_native_manifest(const std::string& folder, const std::string& manifest) {
  nlohmann::json outputs = nlohmann::json::array();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;  // the manifests' folder itself
    const auto read = ov_common::file_io::read_regular(entry.path().string(), 1u << 30);
    outputs.push_back({{"path", entry.path().lexically_relative(folder).string()},
                       {"kind", "copy"},
                       {"sha256", ov_common::sha256::hex_of(read.bytes)}});
  }
  std::ofstream(manifest, std::ios::binary)
      << nlohmann::json{{"schema", "ostvar/player-import/1"}, {"id", "nativo"}, {"outputs", outputs}}.dump();
}

// A native data folder of the synthetic CD's MONDE01 with its proofs recorded
// and a manifest of its files: what a validation session reads.
struct NativeFolder {
  ov_test::TempDir dir;
  std::string error;
  std::string folder = (dir.path() / "native").string();
  std::string manifest = (dir.path() / "native-manifest.json").string();

  NativeFolder() {
    if (!native_proofs::recorded_directory(dir.path(), folder, 128, error)) return;
    write_native_manifest(folder, manifest);
  }

  static NativeFolder& shared() {
    static NativeFolder f;
    return f;
  }
};

}  // namespace live_fixture
