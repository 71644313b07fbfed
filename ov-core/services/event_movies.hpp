// Event movies: the short FLC movies that some messages of the game show over
// the stopped game. The host declares the movies it can play (name and FLC
// header); the engine keeps that table in the memory image, reports which movie
// runs and ends it when the host has played it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "state/flc_header_record.hpp"
#include "state/game_modes.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::event_movies {

// --- Event-movie table (host region) -----------------------------------------
constexpr u32 kTableMaxMovies = 256;
constexpr std::size_t kEntrySize = 148;  // name slot, header flag, FLC header
constexpr std::size_t kNameSlot = 16;
constexpr std::size_t kNameMax = 15;
constexpr std::size_t kHeaderSize = flc_header::kSize;
constexpr std::size_t kEntryFlag = 16;
constexpr std::size_t kEntryHeader = 20;

// --- Event state (legacy variables) ------------------------------------------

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

// The name of the movie at `index` of the declared table, as the table holds
// it (upper case); an index past the table is refused.
Result<Bytes> declared_name(const memory::MemoriaJogo& mem, u32 index);

// Whether an event movie runs, and its position in the declared table.
Result<Started> started(const memory::MemoriaJogo& mem);

// The state of the running event movie, read only.
Result<State> state(const memory::MemoriaJogo& mem);

// The host has played the running movie: the next display step ends it.
Status finish(memory::MemoriaJogo& mem);

// --- The single FLC allocation (shared with the credits movie) --------------
// "FlicOpen": declares the FLC allocation from a 128-byte header (header,
// pointer block, palette and, for a picture of some size, its frame buffer)
// and gives its handle, 0x7100000; no header gives 0. A second allocation is
// refused ("FlicOpen allocation already in use").
Result<u32> open_header(memory::MemoriaJogo& mem, std::optional<ByteView> header);
// "FlicClose": removes the regions of the open allocation.
Status close_handle(memory::MemoriaJogo& mem);
// The movie of `path` in the declared table opened: its handle, 0 when the
// movie has no header or the name is empty.
Result<u32> flic_open(memory::MemoriaJogo& mem, ByteView path);

// --- The event movie's life ---------------------------------------------------
// Legacy places the event routines are called from.
inline constexpr u32 kEndByInputSite = 0x4580CB;        // a click or Escape ends the movie
inline constexpr u32 kDisplaySite = 0x4583AB;           // the display step: start sound, or the end
inline constexpr u32 kPathSite = 0x4580F2;              // the data path read while the movie path is built
inline constexpr u32 kNameSite = 0x45813D;              // the movie name read
inline constexpr u32 kCloseSite = 0x45AAEB;             // the end, where the allocation is closed
inline constexpr u32 kStopAtStartSite = 0x458390;       // StopAllSound as the movie starts
inline constexpr u32 kStopAtInputEndSite = 0x4580B7;    // StopAllSound as a click or Escape ends it
inline constexpr u32 kStopAtDisplayEndSite = 0x45837A;  // StopAllSound as the display step ends it
inline constexpr u32 kEscapeReadSite = 0x42D1B2;        // Escape read in game mode 22
inline constexpr u32 kCdStopSite = 0x467A66;            // the CD-audio guard
// The event sounds: a sound request of kind 65 on the event's sound handle,
// at full volume, with the value: the movie starts, the movie ends.
inline constexpr u32 kEventSoundKind = 65;
inline constexpr u32 kEventSoundVolume = 256;
inline constexpr u32 kSoundStart = 0x40000;
inline constexpr u32 kSoundEnd = 0x40100;

// The CD-audio guard run before a movie takes the screen: refused while the
// CD plays music ("MenuInit CD audio stop").
Status cd_audio_guard(memory::MemoriaJogo& mem);

// "EvenementInit": starts the event movie whose name lies at `name_address`
// (0 for none): builds its path "<data path>\Events\<name>.FLC" into the
// movie path buffer, opens it and, when it opened, makes it pending with the
// screen greyed. Nothing while a movie is pending. A path longer than its
// buffer (the 256 bytes before the random permutation) is refused, naming
// the data path or the movie name that makes it too long.
Status init(memory::MemoriaJogo& mem, u32 name_address);

// "MessageBoxRun": a click on the message box: the message at the head of the
// ring starts its event movie when it has one (kind 10). A head outside the
// ring is refused at `site`, the caller's (the game screen's zone dispatch).
Status message_box_run(memory::MemoriaJogo& mem, u32 site);

// "EvenementAffiche", the display step of a pending movie: its first display
// silences the game and posts the start sound; once the host has played it
// (frame counter at the frame count) it ends.
Status affiche(memory::MemoriaJogo& mem);

// The CalculGame step in game mode 22: a click, or Escape held, ends the
// movie and returns to play. Escape is read from the player runtime's keys.
Status calcul_mode22(memory::MemoriaJogo& mem);

// "EvenementFin", called from `site`: closes the movie, draws the next frame,
// moves the message ring on, silences the game and posts the end sound.
Status end(memory::MemoriaJogo& mem, u32 site);

// The end of the movie as a click or Escape asks for it.
Status stop_event(memory::MemoriaJogo& mem);

// An event sound (`value` kSoundStart or kSoundEnd) asked from `site`.
Status post_sound(memory::MemoriaJogo& mem, u32 site, u32 value);

}  // namespace ov_core::event_movies
