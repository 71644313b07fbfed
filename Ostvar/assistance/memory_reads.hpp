// Little-endian values out of byte lists read from the engine's memory image,
// and the adapter from a reader of concatenated regions to one that answers
// each region apart. A read past the end answers 0: callers check lengths
// before they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"
#include "state/codes.hpp"

namespace ostvar::assistance::memory_reads {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kMissionMode = 18;                    // the game mode byte while a mission is played
inline constexpr std::uint32_t kSelectionListBytes = 512;  // a player's list: u16 count, then u16 unit indices
inline constexpr int kCellPixels = 32;                     // a map cell on the legacy screen
// A player's main structure: the type the assistance goes to.
inline constexpr auto kMainStructure = static_cast<int>(ov_core::StructureType::Sanctuary);

inline int u8_at(const Bytes& b, std::size_t at) { return at < b.size() ? b[at] : 0; }
inline int i8_at(const Bytes& b, std::size_t at) { return at < b.size() ? static_cast<std::int8_t>(b[at]) : 0; }
inline int u16_at(const Bytes& b, std::size_t at) { return u8_at(b, at) | (u8_at(b, at + 1) << 8); }
inline std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(u16_at(b, at)) | (static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16);
}
inline int i32_at(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32_at(b, at)); }

// Reads the regions through `reader` and cuts its answer into one list per
// region; none when the reader answers none or a total of another length.
std::optional<std::vector<Bytes>> read_split(const ConcatenatedReader& reader, const std::vector<Region>& regions);

}  // namespace ostvar::assistance::memory_reads
