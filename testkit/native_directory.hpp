// A native data directory for the host bridge made from a synthetic CD: the
// start image of one stage (s0.bin), the nine render assets, the texts and
// the events file, and the proof tables a recorder fills in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/memory.hpp"

namespace ov_test::native_directory {

// Writes into `out` (created when missing): s0.bin, the image of `stage` of
// the CD folder `cd` put into play before its load phase (u32 block count,
// then per block u32 address, u32 length and the bytes); asset0.bin to
// asset8.bin from the CD's ASSETS folder; TEXTES.TXT and EVENTS.INI from its
// INSTALHD folder; the render and sound manifests into manifests/, as an
// import lays them out. False with `error` saying why.
bool write(const std::filesystem::path& cd, std::string_view stage, const std::filesystem::path& out,
           std::string& error);

// The same with `image` as the start image (a stage prepared otherwise).
bool write_image(const std::filesystem::path& cd, const ov_core::memory::MemoriaJogo& image,
                 const std::filesystem::path& out, std::string& error);

// Writes one file of the directory (a proof table, the terrain cache, the
// palette ...) durably.
bool write_file(const std::filesystem::path& out, std::string_view name, std::span<const std::uint8_t> bytes,
                std::string& error);

}  // namespace ov_test::native_directory
