// Values out of byte lists read from the engine's memory image, each read at
// the width the engine's record vocabulary gives it, and the adapter from a
// reader of concatenated regions to one that answers each region apart.
// Callers check the lengths of what they read before they read a value: a
// value past the bytes is a programming error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"
#include "state/codes.hpp"
#include "state/record_field.hpp"

namespace ostvar::assistance::memory_reads {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kMissionMode = 18;  // the game mode byte while a mission is played
inline constexpr int kCellPixels = 32;   // a map cell on the legacy screen
// A player's main structure: the type the assistance goes to.
inline constexpr auto kMainStructure = static_cast<int>(ov_core::StructureType::Sanctuary);

// The field of the record that starts at `record` in `bytes`.
template <class T>
T field(const Bytes& bytes, std::size_t record, ov_core::record::Field<T> f) {
  if (record > bytes.size()) ov_core::fatal("record past the bytes read from the memory image");
  return ov_core::record::read(ov_core::ByteView(bytes).subspan(record), f);
}

// Entry `i` of an array field of the record that starts at `record` in `bytes`.
template <class T, std::uint32_t N>
T entry(const Bytes& bytes, std::size_t record, ov_core::record::Array<T, N> a, std::uint32_t i) {
  if (i >= N) ov_core::fatal("entry past the end of the array field");
  return field(bytes, record, ov_core::record::Field<T>{a.offset + i * a.kSize});
}

// The T at `at` in `bytes`: a value of the memory map, read from a region
// that starts at its own address (at 0) or at a neighbour's.
template <class T>
T value_at(const Bytes& bytes, std::uint32_t at = 0) {
  return field(bytes, 0, ov_core::record::Field<T>{at});
}

// Reads the regions through `reader` and cuts its answer into one list per
// region; none when the reader answers none or a total of another length.
std::optional<std::vector<Bytes>> read_split(const ConcatenatedReader& reader, const std::vector<Region>& regions);

}  // namespace ostvar::assistance::memory_reads
