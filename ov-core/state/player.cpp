/*
 * Reads and writes per-player input data in the memory image and keeps a log of player events in
 * the runtime attached to it. Orders and key reads pass through the event logger, and the fixture
 * functions later filter that log by kind. The selection, structure and unit accessors read the
 * image directly and need no runtime. Where a player number is taken, only its low byte counts, so
 * 0x102 means player 2.
 */
#include "state/player.hpp"

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"

namespace ov_core::player {

using memory::MemoriaJogo;

void event(MemoriaJogo& image, u32 kind, u32 site, std::initializer_list<u32> data) {
  auto& runtime = image.runtime();
  if (!runtime) return;
  if (kind <= event_kind::kKey && !image.record_all()) return;
  PlayerEvent e;
  e.words[0] = kind;
  e.words[1] = runtime->phase;
  e.words[2] = site;
  e.words[3] = runtime->frame;
  std::size_t i = 4;
  for (u32 w : data) {
    // Data words past the twelfth are dropped, and those not supplied stay zero from the
    // initialiser.
    if (i >= e.words.size()) break;
    e.words[i++] = w;
  }
  runtime->events.push_back(e);
}

Result<u32> order(MemoriaJogo& image, u32 player, OrderTag tag, std::array<u32, 4> words, u32 site) {
  return order_word(image, player, to_u16(tag), words, site);
}

Result<u32> order_word(MemoriaJogo& image, u32 player, u32 tag, std::array<u32, 4> words, u32 site) {
  const u32 p = player & 0xFF;
  // The slot table has entries for players 0 to 4 only; a higher player would
  // take a slot address from whatever follows the table and write there.
  if (p > kMaxOrderPlayer) return unported("order slot of a player above 4", site);
  OV_ASSIGN(const u32 slot, image.u32(memory_map::kOrderSlots + 4 * p));
  // The tag goes in before the four words, so a write that fails midway leaves the slot partly
  // updated and logs no event.
  OV_TRY(image.put(slot, order_slot::kTag, static_cast<u16>(tag)));
  for (u32 i = 0; i < order_slot::kWords.kCount; ++i)
    OV_TRY(image.put(slot, order_slot::kWords, i, static_cast<u16>(words[i])));
  // The slot keeps 16 bits of each word, but the log keeps words 2 and 3 whole: 0x12345 is stored
  // as 0x2345 and logged unchanged there.
  event(image, event_kind::kOrder, site, {p, tag, words[0] & 0xFFFF, words[1] & 0xFFFF, words[2], words[3]});
  return slot;
}

Result<i32> key(MemoriaJogo& image, u32 virtual_key, u32 site) {
  if (!image.runtime()) return unported("declared GetAsyncKeyState", site);
  const auto& keys = image.runtime()->input.keys;
  const auto it = keys.find(virtual_key);
  const u32 state = it == keys.end() ? 0 : it->second;
  event(image, event_kind::kKey, site, {virtual_key, state});
  // Bit 15 becomes the sign, so a state of 0x8000 returns -32768 and a key that is down reads as
  // negative.
  return static_cast<i32>(static_cast<i16>(static_cast<u16>(state)));
}

Result<u16> count(MemoriaJogo& image, u32 player) {
  return image.u16(memory_map::kSelectionLists + kSelectionStride * (player & 0xFF));
}

Result<std::vector<u32>> selections(MemoriaJogo& image, u32 player) {
  const u32 base = memory_map::kSelectionLists + kSelectionStride * (player & 0xFF);
  OV_ASSIGN(const u16 n, image.u16(base));
  std::vector<u32> out;
  out.reserve(n);
  for (u32 i = 0; i < n; ++i) {
    // A list is a u16 count followed by u16 unit indices: entry 2 of player 1 lies at 512 + 2 + 4
    // = 518 bytes past kSelectionLists.
    OV_ASSIGN(const u16 unit_index, image.u16(base + 2 + 2 * i));
    out.push_back(unit_index);
  }
  return out;
}

Result<u16> first(MemoriaJogo& image, u32 player) {
  const u32 base = memory_map::kSelectionLists + kSelectionStride * (player & 0xFF);
  OV_ASSIGN(const u16 n, image.u16(base));
  // An empty selection is a successful result of 0xFFFF, not an error.
  if (n == 0) return u16{0xFFFF};
  return image.u16(base + 2);
}

Result<u16> selected_structure(MemoriaJogo& image, u32 player) {
  return image.u16(memory_map::kSelectedStructures + 2 * (player & 0xFF));
}

Result<u32> unit(MemoriaJogo& image, u32 unit_index) { return memory_map::unit_record(image, unit_index); }

Result<bool> alive(MemoriaJogo& image, u32 unit_index) {
  OV_ASSIGN(const u32 record, unit(image, unit_index));
  OV_ASSIGN(const u8 state, image.u8(record + 2));
  // Masking out bit 2 makes 0 and 4 both compare as zero, while 5 leaves 1 and counts as alive.
  return (state & ~u8{4}) != 0;
}

std::vector<std::array<u32, 3>> fixture_text_requests(const MemoriaJogo& image) {
  std::vector<std::array<u32, 3>> out;
  if (!image.runtime()) return out;
  for (const PlayerEvent& e : image.runtime()->events) {
    // Events stay in the log, so a second call returns the same requests again.
    if (e.kind() == event_kind::kText) out.push_back({e.site(), e.data(0), e.data(1)});
  }
  return out;
}

std::vector<std::array<u32, 8>> fixture_sound_requests(const MemoriaJogo& image) {
  std::vector<std::array<u32, 8>> out;
  if (!image.runtime()) return out;
  for (const PlayerEvent& e : image.runtime()->events) {
    if (e.kind() == event_kind::kSound)
      out.push_back({e.site(), e.data(0), e.data(1), e.data(2), e.data(3), e.data(4), e.data(5), e.data(6)});
  }
  return out;
}

}  // namespace ov_core::player
