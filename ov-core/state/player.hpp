// The human player's side of an input step: the declared host input, the
// runtime that carries it into the legacy routines while a phase runs, the
// player event log, and the accessors of the per-player input data (order
// slots, selection lists, selected structure, unit records).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "state/codes.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::memory {
class MemoriaJogo;
}

namespace ov_core::player {

// Typed access to the memory image, little-endian, failing as the image does.
template <class M>
concept Memory = requires(M& m, u32 address, u8 b, u16 w, u32 d) {
  { m.b(address) } -> std::same_as<Result<u8>>;
  { m.w(address) } -> std::same_as<Result<u16>>;
  { m.d(address) } -> std::same_as<Result<u32>>;
  { m.sb(address, b) } -> std::same_as<Status>;
  { m.sw(address, w) } -> std::same_as<Status>;
  { m.sd(address, d) } -> std::same_as<Status>;
};

// One window message of the legacy game: 12 bytes, message, wParam, lParam.
struct InputMessage {
  u32 message = 0;
  u32 wparam = 0;
  u32 lparam = 0;
  friend bool operator==(const InputMessage&, const InputMessage&) = default;
};

// The host input of one input step.
struct DeclaredInput {
  std::vector<InputMessage> messages;  // phase 2 only, at most 65,536
  std::map<u32, u32> keys;             // virtual key -> state; bit 15 = down
  bool mouse_valid = false;
  u32 x = 0;  // at most 799
  u32 y = 0;  // at most 599
  bool capture_texts = false;
  bool capture_sounds = false;
  friend bool operator==(const DeclaredInput&, const DeclaredInput&) = default;
};

// A 64-byte record of sixteen u32: kind, phase, site, frame, twelve data words.
struct PlayerEvent {
  std::array<u32, 16> words{};

  u32 kind() const noexcept { return words[0]; }
  u32 phase() const noexcept { return words[1]; }
  u32 site() const noexcept { return words[2]; }
  u32 frame() const noexcept { return words[3]; }
  u32 data(std::size_t i) const noexcept { return i < 12 ? words[4 + i] : 0; }
  friend bool operator==(const PlayerEvent&, const PlayerEvent&) = default;
};

// Kinds of player events.
namespace event_kind {
inline constexpr u32 kPeek = 1;
inline constexpr u32 kFetch = 2;
inline constexpr u32 kTranslate = 3;
inline constexpr u32 kDispatched = 4;
inline constexpr u32 kCursor = 5;
inline constexpr u32 kKey = 6;
inline constexpr u32 kOrder = 7;
inline constexpr u32 kOrderSlot = 8;
inline constexpr u32 kText = 9;
inline constexpr u32 kSound = 10;
}  // namespace event_kind

// The declared input attached to the image while an input step runs.
struct Runtime {
  DeclaredInput input;
  std::vector<PlayerEvent> events;
  u32 phase = 0;
  u32 frame = 0;
  friend bool operator==(const Runtime&, const Runtime&) = default;
};

// Legacy addresses of the per-player input data.
inline constexpr u32 kMaxOrderPlayer = 4;
inline constexpr u32 kSelectionStride = 512;

// Logs a player event (at most 12 data words). Nothing happens without a
// runtime, or for kinds 6 and below while the record-all flag is clear.
void event(memory::MemoriaJogo& image, u32 kind, u32 site, std::initializer_list<u32> data);

// Writes an order into the player's order slot and logs it (kind 7); returns
// the slot address. Players above 4 have no slot: UnportedCallee at the site.
Result<u32> order(memory::MemoriaJogo& image, u32 player, OrderTag tag, std::array<u32, 4> words, u32 site);
// The same with the tag as the legacy routine takes it, a whole register
// word: the slot keeps its low 16 bits, the log the whole word.
Result<u32> order_word(memory::MemoriaJogo& image, u32 player, u32 tag, std::array<u32, 4> words, u32 site);
// "SetPlayerOrdre", the legacy routine `order` reproduces.
inline constexpr u32 kOrderRoutine = 0x45ECD4;

// The legacy key read: the key's state, low 16 bits sign-extended; 0 for a key
// not in the table. Needs a runtime.
Result<i32> key(memory::MemoriaJogo& image, u32 virtual_key, u32 site);

Result<std::vector<u32>> selections(memory::MemoriaJogo& image, u32 player);
Result<u16> count(memory::MemoriaJogo& image, u32 player);
Result<u16> first(memory::MemoriaJogo& image, u32 player);
Result<u16> selected_structure(memory::MemoriaJogo& image, u32 player);
// The legacy address of a unit record; AddressOverflow when the record would
// reach beyond 2^32.
Result<u32> unit(memory::MemoriaJogo& image, u32 unit_index);
// Whether the unit's state byte (+2) is neither empty (0) nor dying (4).
Result<bool> alive(memory::MemoriaJogo& image, u32 unit_index);

// Text and sound requests logged by the attached runtime, in logging order.
std::vector<std::array<u32, 3>> fixture_text_requests(const memory::MemoriaJogo& image);
std::vector<std::array<u32, 8>> fixture_sound_requests(const memory::MemoriaJogo& image);

}  // namespace ov_core::player
