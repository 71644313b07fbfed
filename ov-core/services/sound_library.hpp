// The bookkeeping of the legacy sound library. The engine never opens a sound
// device (the host plays the requests the player runtime logs), but a request
// and the library's per-iteration manage routine still leave a few words in
// the library's data; they are reproduced here for the one state the engine
// knows exactly: the library as it lies in the executable, unopened. That
// state is recognised by two SHA-256 digests, which are data read from the
// application's sound-library manifest, never part of the program.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "state/memory.hpp"
#include "util/expected.hpp"
#include "util/result.hpp"
#include "util/sha256.hpp"

namespace ov_core::sound_library {

// Where a request with flag 0 (a sound released) reaches the library.
inline constexpr u32 kReleaseSite = 0x48AAC0;

// The digests of the unopened library: of its 88-byte control block with the
// dirty word taken as 1, and of its 3,804-byte sample table.
struct LibraryDigests {
  sha256::Digest control_block{};
  sha256::Digest sample_table{};
  friend bool operator==(const LibraryDigests&, const LibraryDigests&) = default;
};

// The manifest: a JSON object with "schema" "ostvar/sound-library/1" and the
// digests as 64 lower-case hexadecimal digits under "control_block_sha256"
// and "sample_table_sha256". Nothing else is accepted.
inline constexpr std::string_view kManifestSchema = "ostvar/sound-library/1";
// Where the manifest lies in an installation folder.
inline constexpr std::string_view kManifestPath = "manifests/sound-library.json";

struct ManifestError {
  std::string detail;  // what is wrong, for the user
  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};

Expected<LibraryDigests, ManifestError> parse_manifest(std::string_view json);
// The manifest's text for these digests, as parse_manifest reads it.
std::string manifest_json(const LibraryDigests& digests);

// The digests every world of the process checks against, from the manifest
// the application ships; none until the host installs them, and then every
// uncaptured request fails as a library in an unknown state.
void install(const LibraryDigests& digests);
void uninstall();
std::optional<LibraryDigests> installed();

// Fails unless the library's data are in the accepted unopened state; `site`
// is the legacy address the failure reports. A state found good before on the
// same thread is accepted again without hashing.
Status validate(memory::MemoriaJogo& image, u32 site);

// The manage routine of one message-loop iteration: validates, clears the
// dirty word, answers 1.
Result<u32> manage(memory::MemoriaJogo& image);

// The request routine for a sound request the player runtime does not
// capture (registers in the order eax, edx, ebx, ecx): answers its eax.
Result<u32> request(memory::MemoriaJogo& image, u32 flag, const std::array<u32, 4>& registers);

// How many times this thread has hashed the library (for tests of the cache).
u64 hashes_on_this_thread();

}  // namespace ov_core::sound_library
