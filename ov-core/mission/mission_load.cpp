/*
 * Works out the file name of a mission's stage from the state in the memory image, and drives the
 * load of that stage. load checks the name first, then runs reset, and hands the bytes to
 * load_body only when a stage was given. Reader's read methods walk those bytes with one cursor,
 * which moves only after a successful step. Errors pass straight up to the caller, and nothing
 * here undoes what was already written to the image.
 */
#include "mission/mission_load.hpp"

#include <cstddef>

#include "mission/type_tables.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "util/error.hpp"

namespace ov_core::mission_load {

namespace {

// The signed low byte of a player's sympathy toward player 0.
Result<int> sympathy_low(const memory::MemoriaJogo& mem, std::uint32_t records, std::uint32_t player) {
  OV_ASSIGN(const std::uint16_t word, mem.u16(records + alliance::kSize * player + alliance::kSympathies.offset));
  // The cast through int8_t restores the sign: a stored 0xFFEC has the low byte 0xEC and gives
  // -20, while 50 stays 50.
  return static_cast<int>(static_cast<std::int8_t>(static_cast<std::uint8_t>(word & 0xFF)));
}

}  // namespace

// --- Reader ------------------------------------------------------------------------------------

Unexpected<EngineError> truncated() { return unported("MissionLoad truncated ETA", kTruncatedAddress); }

Result<ByteView> Reader::take(std::uint64_t n) {
  // Comparing with remaining(), which is 0 past the end, avoids computing cursor_ + n, a sum that
  // could wrap for a huge n.
  if (n > remaining()) return truncated();
  const ByteView out = bytes_.subspan(static_cast<std::size_t>(cursor_), static_cast<std::size_t>(n));
  cursor_ += n;
  return out;
}

Status Reader::read(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n) {
  if (n > remaining()) return truncated();
  const ByteView bytes = bytes_.subspan(static_cast<std::size_t>(cursor_), n);
  OV_TRY(mem.write(address, bytes));
  // The cursor moves after the write, so a refused write leaves it in place too.
  cursor_ += n;
  return {};
}

Result<std::uint16_t> Reader::word() {
  OV_ASSIGN(const ByteView b, take(2));
  return le::u16_at(b.data());
}

Status Reader::skip(std::uint64_t n) {
  OV_TRY(take(n));
  return {};
}

// --- MissionLoad -----------------------------------------------------------------------------------

Result<std::string> mission_name_with(const memory::MemoriaJogo& mem, std::uint8_t number,
                                      std::optional<std::uint32_t> variant) {
  // The prefix with the mission's two digits.
  OV_ASSIGN(std::string name, type_tables::string(mem, memory_map::kNamePrefix));
  // The exact length guarantees that positions 12 and 13, overwritten next, exist.
  if (name.size() != kNamePrefixLength) return unported("MakeMissionName prefix", memory_map::kMissionNameAddress);
  // Mission 9 gives the digits 09 and mission 17 gives 17.
  name[12] = static_cast<char>('0' + number / 10);
  name[13] = static_cast<char>('0' + number % 10);
  // The variant's suffix string.
  if (variant) {
    if (*variant >= 4) return unported("MakeMissionName variant table", kVariantTableAddress);
    OV_ASSIGN(const std::uint32_t text, mem.u32(memory_map::kVariantStrings + 4 * *variant));
    OV_ASSIGN(const std::string letter, type_tables::string(mem, text));
    name += letter;
  }
  // The suffix.
  OV_ASSIGN(const std::string suffix, type_tables::string(mem, memory_map::kNameSuffix));
  name += suffix;
  return name;
}

Result<std::string> mission_name(const memory::MemoriaJogo& mem, std::uint8_t number) {
  // The variant, for the missions that have one.
  std::optional<std::uint32_t> variant;
  if (number == 9) {
    OV_ASSIGN(const std::uint8_t v, mem.u8(memory_map::kMission9Variant));
    if (v >= 4) return unported("MakeMissionName variant table", kVariantTableAddress);
    variant = v;
  } else if (number == 10 || number == 12 || number == 17) {
    OV_ASSIGN(const std::uint32_t records, mem.u32(memory_map::kPlayerRecordsCurrent));
    OV_ASSIGN(const int a, sympathy_low(mem, records, 1));
    OV_ASSIGN(const int b, sympathy_low(mem, records, 2));
    OV_ASSIGN(const int c, sympathy_low(mem, records, 3));
    const int a1 = a < 90 ? a : 90;
    // Picks the lowest of three sympathies, the first capped at 90; ties go to the lower player.
    // With 50, -20, 50, m is -20, c is not below it and b is below a1, so the variant is 1. With
    // all three at 50 it is 0.
    const int m = a1 < b ? a1 : b;
    variant = c < m ? 2u : (b < a1 ? 1u : 0u);
  }
  return mission_name_with(mem, number, variant);
}

Result<std::optional<Loaded>> load(memory::MemoriaJogo& mem, std::optional<ByteView> stage,
                                   const mission_ini::MissionIni& monsters) {
  // The mission's file name; only its errors count.
  OV_ASSIGN(const std::uint8_t mission, mem.u8(memory_map::kMissionNumber));
  // This runs before the reset, so a bad name or variant fails while the image is still unchanged.
  OV_TRY(mission_name(mem, mission));
  OV_TRY(reset(mem));
  // Without a stage only the load word is cleared.
  if (!stage) {
    OV_TRY(mem.set_u32(memory_map::kWord4E1D1C, 0));
    return std::optional<Loaded>();
  }
  OV_ASSIGN(const Loaded loaded, load_body(mem, *stage, monsters));
  return std::optional<Loaded>(loaded);
}

}  // namespace ov_core::mission_load
