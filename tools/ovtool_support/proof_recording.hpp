// A native data directory finished and proved by the engine itself: the
// terrain cache, palette and first surface drawn from its start image and
// render assets, then a session over it run once in validation mode without
// checking, whose phases and surfaces become the directory's proof tables.
// Proofs recorded so prove that the checking works, not that the engine
// agrees with the legacy game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "bridge/engine_table.hpp"

namespace ovtool::proof_recording {

// The engine library's table, with the version words of the front-end and
// gameplay background families standing in when this executable does not
// export them by name: a native session in validation mode calls neither
// family.
ov_bridge::EngineTable library_with_version_stand_ins();

// Installs the render and sound manifests of an installation folder into the
// engine library through the bridge's installer, the one a session's creation
// uses. False with `error` naming the file (and the engine's words when it
// refuses one).
bool install_manifests(const std::filesystem::path& folder, std::string& error);

// Over a directory holding s0.bin and asset0.bin to asset6.bin: draws and
// writes keys.bin, cache.bin, cursor.bin, palette.bin and surface.bin, and
// placeholder proof tables (the smallest a session takes).
bool finish_directory(const std::filesystem::path& dir, std::string& error);

// Runs a session over `dir` in validation mode for the load and `frames`
// frames without checking and writes the entries, spans, states (2 × frames
// + 1) and surfaces (frames) it saw as the directory's proof tables. With
// `end_stop`, the surfaces end with one digest no frame draws, so a checked
// run stops with a proof mismatch at the first frame past the recording.
bool record(const std::filesystem::path& dir, std::uint32_t frames, bool end_stop, std::string& error);

}  // namespace ovtool::proof_recording
