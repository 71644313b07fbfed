// The game's message table: every text the game shows (menus, panels, hints,
// mission texts) is a numbered line of TEXTES.TXT. init_langue loads the
// language section into a host region of the memory image (InitTextLangue);
// get answers TextGetMessage with the address of message n.
#pragma once

#include <concepts>
#include <cstdint>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::text {

// --- Text region and the legacy globals around it ----------------------------
constexpr std::uint32_t kSlotSize = 256;                   // one message: at most 254 bytes, LF dropped, NUL
constexpr std::uint32_t kBytesPerMessage = 4 + kSlotSize;  // pointer entry + slot

// Legacy routine addresses named by the errors.
constexpr std::uint32_t kInitTextLangue = 0x478EA8;
constexpr std::uint32_t kInitSearch = 0x478ED9;
constexpr std::uint32_t kInitMessageLine = 0x47929E;
constexpr std::uint32_t kInitExhausted = 0x4792B8;
constexpr std::uint32_t kInitAlreadyLoaded = 0x479383;
constexpr std::uint32_t kInitEmptyCapacity = 0x479394;
constexpr std::uint32_t kTextGetMessage = 0x478A47;

// The only language this edition ships: the section "[FRANCAIS" holds the
// Brazilian Portuguese texts.
constexpr std::uint8_t kLanguagePtBr = 0;

// InitTextLangue: loads the "[FRANCAIS" section of TEXTES.TXT into the text
// region. Capacity is the u16 at memory_map::kMessageCount. On any error the image is
// left exactly as it was.
Status init_langue(memory::MemoriaJogo& image, ByteView file, std::uint8_t language);

// TextGetMessage: the address of message n (low 16 bits of n), read from the
// pointer table. Not checked against the message count.
Result<std::uint32_t> get(const memory::MemoriaJogo& image, std::uint32_t message);

// TextGetMessage for legacy callers on a register record: the message number
// is the low 16 bits of eax; returns the record with eax := the address and
// esp := esp + 4, all other registers unchanged. Works with any register
// record that names its words (eax, esp, ...), such as state::Registers.
template <class Registers>
requires requires(Registers r) {
  { r.eax } -> std::convertible_to<std::uint32_t>;
  { r.esp } -> std::convertible_to<std::uint32_t>;
}
Result<Registers> get_registers(const memory::MemoriaJogo& image, Registers registers) {
  OV_ASSIGN(const std::uint32_t address, get(image, static_cast<std::uint32_t>(registers.eax) & 0xFFFFu));
  registers.eax = address;
  registers.esp = static_cast<std::uint32_t>(registers.esp) + 4u;
  return registers;
}

// The refusal of a text asked for while the text table pointer is 0: no
// text is loaded.
Unexpected<EngineError> not_loaded();

}  // namespace ov_core::text
