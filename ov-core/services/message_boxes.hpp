// Message boxes of the game: the ring of messages shown to the local player at
// the bottom of the game view, each with its text and event-movie name looked
// up in EVENTS.INI, which the memory image holds as the EVENTS host region so
// that the legacy routines find it where they expect it; and the end of an
// alliance, which tells the local player through a message box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/memory.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::message_boxes {

// The EVENTS host region: a u32 length followed by the bytes of EVENTS.INI.
// The largest EVENTS.INI the message boxes accept.
constexpr std::size_t kEventsMaxBytes = 0x100000;

// Declares the EVENTS host region with the bytes of EVENTS.INI. Empty input,
// input above 1 MiB and input holding a NUL byte are refused; a region already
// present at 0x6200000 fails the declaration (OverlappingRegions).
Status install_events(memory::MemoriaJogo& mem, ByteView file);

// --- Message box ring: 256 entries of 518 bytes --------------------------------------
constexpr u32 kRingEntries = 256;
constexpr u32 kFieldSize = 250;  // 249 bytes and a NUL
constexpr u16 kDisplayFrames = 400;
constexpr u8 kKindEvent = 10;

// --- Inputs of the profile lookup and of alliances -------------------------------------------
constexpr u32 kEventsFileNameMax = 512;
constexpr u16 kAllianceEnded = 402;  // message 402 + b: the alliance with b ended

// --- Where a failed call is reported ------------------------------------------------------------
constexpr u32 kQueueAddress = 0x469965;  // "MessageBoxSet queue index"

// The key of message `number` in EVENTS.INI: three digits up to 999, else
// the number modulo 10,000 in four digits.
std::string message_key(u16 number);

// The value of (section, key) in an INI text, looked up as the game's profile
// reading did: sections and keys without regard to ASCII letter case, the
// first matching line wins, blanks trimmed, one pair of matching quotes
// removed. None when the key is absent.
std::optional<std::string> profile_value(ByteView ini, std::string_view section, std::string_view key);

// "MessageBoxSet": appends message `number` of `kind` to the ring, with its
// text and event-movie name; a full ring drops it.
Status set(memory::MemoriaJogo& mem, u8 kind, u16 number);

// "PlayerResetAllie": ends player a's alliance with player b and, when a is
// the local player, posts message 402 + b. Nothing when a equals b or either
// is 5 or more.
Status reset_allie(memory::MemoriaJogo& mem, u8 a, u8 b);

// The ring moves past the message at its head (consumed: shown long enough,
// or its event movie ended); the ring is no longer full.
Status next(memory::MemoriaJogo& mem);

// "MessageBoxCalcul": one frame off the countdown of the message on screen
// (the entry at the read index); shown its time, the ring moves past it. A
// read index past the ring is refused. Answers 0.
Result<u32> countdown(memory::MemoriaJogo& mem);

// "MessageBoxExiste": whether the ring holds a message (its low bit), with the
// high word of `word` and the high byte of the write index kept as the legacy
// routine leaves them in eax.
Result<u32> exists(const memory::MemoriaJogo& mem, u32 word);

// The message box routines reached by name on a register record:
// "MessageBoxSet" (kind in eax, number in ecx; eax and ecx give back where the
// ring's write index went), "MessageBoxSet:effects", "MessageBoxExiste",
// "PlayerResetAllie:effects" (players in eax and ecx) and
// "MessageBoxCalcul:effects". Each gives the registers back with esp up by 4;
// any other name is UnknownRoutine.
Result<state::Registers> entry(memory::MemoriaJogo& mem, std::string_view name, const state::Registers& registers);

}  // namespace ov_core::message_boxes
