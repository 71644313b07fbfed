// Event movies: the short FLC movies that some messages of the game show over
// the stopped game. The host declares the movies it can play (name and FLC
// header); the engine keeps that table in the memory image, reports which movie
// runs and ends it when the host has played it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::event_movies {

// --- Event-movie table (host region) -----------------------------------------
constexpr u32 kTableMaxMovies = 256;
constexpr std::size_t kEntrySize = 148;  // name slot, header flag, FLC header
constexpr std::size_t kNameSlot = 16;
constexpr std::size_t kNameMax = 15;
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kEntryFlag = 16;
constexpr std::size_t kEntryHeader = 20;

// --- Event state (legacy variables) ------------------------------------------
constexpr u8 kModeEvent = 22;

// Strings read by this module end within this many characters.
constexpr std::size_t kStringBound = 4096;

// One movie declared by the host: 1 to 15 bytes of A-Z, a-z, 0-9 and '_', and
// optionally its 128-byte FLC file header.
struct Declared {
  Bytes name;
  std::optional<Bytes> header;
};

// The state of the running event movie as the host sees it; all zero when no
// movie runs.
struct State {
  bool running = false;
  bool mode22 = false;
  u32 index = 0;
  u16 frame_count = 0;
  u16 width = 0;
  u16 height = 0;
  u32 speed = 0;
  friend bool operator==(const State&, const State&) = default;
};

// A table entry found by name.
struct Found {
  u32 index = 0;
  std::optional<Bytes> header;
};

struct Started {
  bool running = false;
  u32 index = 0;
};

// Declares the event-movie table at 0x6300000: a u32 count, then per movie its
// upper-cased name padded to 16 bytes, the header flag and the header (zeros
// without one). Refuses an empty or oversized list, a second table, a bad or
// repeated name and a header that is not 128 bytes.
Status install_table(memory::MemoriaJogo& mem, std::span<const Declared> movies);

// The NUL-terminated string at `address` (without the NUL); one longer than
// 4096 characters fails at the legacy call site `site`.
Result<Bytes> cstring(const memory::MemoriaJogo& mem, u32 address, u32 site);

// Finds the movie of a path ("...\\NAME.FLC") in the declared table; an empty
// name gives none.
Result<std::optional<Found>> lookup(const memory::MemoriaJogo& mem, ByteView path);

// Whether an event movie runs, and its position in the declared table.
Result<Started> started(const memory::MemoriaJogo& mem);

// The state of the running event movie, read only.
Result<State> state(const memory::MemoriaJogo& mem);

// The host has played the running movie: the next display step ends it.
Status finish(memory::MemoriaJogo& mem);

// "MessageBoxRun": a click on the message box: the message at the head of the
// ring starts its event movie when it has one (kind 10). Starting a movie is
// not reproduced: it ends in UnportedCallee "EvenementInit". A head outside
// the ring is refused at `site`, the caller's (the game screen's zone dispatch).
Status message_box_run(memory::MemoriaJogo& mem, u32 site);

}  // namespace ov_core::event_movies
