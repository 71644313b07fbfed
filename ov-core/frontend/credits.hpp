// The credits screen: its movie opened from the data folder ("OpenFli"), the
// frame it has reached for the time gone by ("AffCredits") and what ends it.
#pragma once

#include "frontend/host_files.hpp"
#include "state/front_end_sites.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::credits {

using memory::MemoriaJogo;

inline constexpr u32 kShortHeaderSite = front_end_sites::kOpenFli;
inline constexpr u32 kOutsideModeSite = 0x417ED0;
inline constexpr u32 kHandleSite = 0x43ED24;
inline constexpr u32 kZeroSpeedSite = 0x45ABC8;

// Opens the credits movie named by the data path prefix and the two parts of
// its name: without the file the credits run without a movie.
Status open(MemoriaJogo& image, host_files::Files& files);

struct Frame {
  enum class Kind { NoMovie, Finished, Running };
  Kind kind = Kind::NoMovie;
  u16 frame = 0;
  u16 frames = 0;
  u16 width = 0;
  u16 height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// The frame reached after `elapsed` more time, in the unit of the movie's
// speed word, on the credits screen (mode 10).
Result<Frame> frame(MemoriaJogo& image, u32 elapsed);

// Whether this frame's input ends the credits: Escape, or a click.
Result<bool> ends(const MemoriaJogo& image, bool escape);

}  // namespace ov_core::credits
