// The two path strings of the events: the install directory and the full name
// of EVENTS.INI that the message boxes hand to the profile routines.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::event_paths {

inline constexpr std::size_t kEventsSuffixSize = 12;
inline constexpr std::size_t kDirectoryRead = 255;
inline constexpr std::size_t kDirectoryMax = 244;
inline constexpr std::uint32_t kProgInitEventsFilename = 0x474D53;

// Writes the EVENTS file name from the install directory in the image.
Status events_filename(memory::MemoriaJogo& mem);

// Writes the install directory alone (1 to 244 bytes without NUL).
Status bind_directory(memory::MemoriaJogo& mem, ByteView directory);

}  // namespace ov_core::event_paths
