// Message boxes of the game: the EVENTS.INI text that the message boxes read
// their texts and event-movie names from, held in the memory image as the
// EVENTS host region so that the legacy routines find it where they expect it.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::message_box {

// The EVENTS host region: a u32 length followed by the bytes of EVENTS.INI.
constexpr u32 kEventsRegion = 0x6200000;
// The largest EVENTS.INI the message boxes accept.
constexpr std::size_t kEventsMaxBytes = 0x100000;

// Declares the EVENTS host region with the bytes of EVENTS.INI. Empty input,
// input above 1 MiB and input holding a NUL byte are refused; a region already
// present at 0x6200000 fails the declaration (OverlappingRegions).
Status install_events(memory::MemoriaJogo& mem, ByteView file);

}  // namespace ov_core::message_box
