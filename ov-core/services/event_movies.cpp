/*
 * Keeps a table of playable movies in the memory image and works out from it which movie is
 * running. install_table comes first: lookup and declared_name refuse while its region is missing.
 * started goes from the pending flag to the handle to the path string, which lookup turns into a
 * table index; state adds the game mode and the header fields of the open movie. finish closes
 * nothing itself: it sets the frame counter and the grey flag and leaves the end to the display
 * step.
 */
#include "services/event_movies.hpp"
#include "state/flc_header_record.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

#include <algorithm>

namespace ov_core::event_movies {

namespace {

// "EvenementInit" and the event routines around it report here.
using memory_map::kEventMovie;

bool name_char(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

u8 upper(u8 c) { return (c >= 'a' && c <= 'z') ? static_cast<u8>(c - ('a' - 'A')) : c; }

// The size test comes first because this form of std::equal reads as many bytes of b as a has.
bool same_ignoring_case(ByteView a, ByteView b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](u8 x, u8 y) { return upper(x) == upper(y); });
}

// At most 15 bytes in a 16-byte slot leaves a closing zero, which lookup and declared_name search
// for to cut the name.
bool valid_name(ByteView name) {
  return !name.empty() && name.size() <= kNameMax && std::all_of(name.begin(), name.end(), name_char);
}

}  // namespace

// Builds the table in a local buffer and touches the image only in the last call, so a refused
// list changes nothing. Two movies give 4 + 2 * 148 = 300 bytes.
Status install_table(memory::MemoriaJogo& mem, std::span<const Declared> movies) {
  // Size of the list, and only one table per image.
  if (movies.empty() || movies.size() > kTableMaxMovies) return unported("EvenementInit FLC table size", kEventMovie);
  if (mem.region_length(memory_map::kTableRegion).has_value()) {
    return unported("EvenementInit FLC table already declared", kEventMovie);
  }

  // One entry per movie, names checked against every earlier one.
  Bytes table;
  table.reserve(4 + kEntrySize * movies.size());
  le::append_u32(table, static_cast<u32>(movies.size()));
  for (std::size_t i = 0; i < movies.size(); ++i) {
    const Declared& movie = movies[i];
    if (!valid_name(movie.name)) return unported("EvenementInit FLC table name", kEventMovie);
    // Names that differ only in case become equal once stored in upper case, and lookup would stop
    // at the first of them.
    for (std::size_t j = 0; j < i; ++j) {
      if (same_ignoring_case(movie.name, movies[j].name)) return unported("EvenementInit FLC table name", kEventMovie);
    }
    if (movie.header && movie.header->size() != kHeaderSize) {
      return unported("EvenementInit FLC header must be 128 bytes", kEventMovie);
    }
    Bytes slot(kNameSlot, 0);
    std::transform(movie.name.begin(), movie.name.end(), slot.begin(), upper);
    le::append_bytes(table, slot);
    le::append_u32(table, movie.header ? 1u : 0u);
    if (movie.header) {
      le::append_bytes(table, *movie.header);
    } else {
      // Zeros keep the entry at its full 148 bytes, since entries are found by multiplying the
      // index.
      table.insert(table.end(), kHeaderSize, 0);
    }
  }

  // Declare the region.
  return mem.declare(memory_map::kTableRegion, std::move(table));
}

Result<Bytes> cstring(const memory::MemoriaJogo& mem, u32 address, u32 site) {
  Bytes out;
  for (std::size_t i = 0;; ++i) {
    // Tested before the read, so offset 4096 may still hold the NUL: 4096 characters pass and one
    // more fails.
    if (i > kStringBound) return unported("EvenementInit unterminated string", site);
    OV_ASSIGN(const u8 c, mem.u8(static_cast<u32>(address + i)));
    if (c == 0) return out;
    out.push_back(c);
  }
}

Result<std::optional<Found>> lookup(const memory::MemoriaJogo& mem, ByteView path) {
  // The host must have declared its table.
  if (!mem.region_length(memory_map::kTableRegion).has_value()) {
    return unported("EvenementInit FLC table not declared by the host", kEventMovie);
  }

  // The file part must end in ".FLC"; the name is what comes before.
  const auto slash = std::find(path.rbegin(), path.rend(), u8{'\\'});
  // The difference counts the bytes up to and including the last backslash: 2 for "A\B.FLC".
  // Without a backslash it is 0 and the whole path is the file part.
  const ByteView file = path.subspan(static_cast<std::size_t>(path.rend() - slash));
  static constexpr u8 kExtension[] = {'.', 'F', 'L', 'C'};
  // Letter case counts here, unlike in the name: ".flc" is refused.
  if (file.size() < 4 || !std::equal(file.end() - 4, file.end(), std::begin(kExtension))) {
    return unported("EvenementInit FLC path", kEventMovie);
  }
  const ByteView name = file.first(file.size() - 4);

  // The first entry of the same name, letter case aside.
  if (name.empty()) return std::optional<Found>{};
  OV_ASSIGN(const u32 count, mem.u32(memory_map::kTableRegion));
  for (u32 i = 0; i < count; ++i) {
    const u32 entry = memory_map::kTableRegion + 4 + static_cast<u32>(kEntrySize) * i;
    OV_ASSIGN(const Bytes slot, mem.read_copy(entry, kNameSlot));
    const auto end = std::find(slot.begin(), slot.end(), u8{0});
    const ByteView entry_name(slot.data(), static_cast<std::size_t>(end - slot.begin()));
    if (!same_ignoring_case(name, entry_name)) continue;
    Found found{i, std::nullopt};
    OV_ASSIGN(const u32 flag, mem.u32(static_cast<u32>(entry + kEntryFlag)));
    // The flag tells a stored header from the filler zeros of a movie declared without one.
    if (flag != 0) {
      OV_ASSIGN(Bytes header, mem.read_copy(static_cast<u32>(entry + kEntryHeader), kHeaderSize));
      found.header = std::move(header);
    }
    return std::optional<Found>{std::move(found)};
  }
  return unported("EvenementInit FLC name outside the host's declared table", kEventMovie);
}

Result<Bytes> declared_name(const memory::MemoriaJogo& mem, u32 index) {
  if (!mem.region_length(memory_map::kTableRegion).has_value()) {
    return unported("EvenementInit FLC table not declared by the host", kEventMovie);
  }
  OV_ASSIGN(const u32 count, mem.u32(memory_map::kTableRegion));
  // Keeps the slot address computed below inside the table.
  if (index >= count) return unported("EvenementInit FLC name outside the host's declared table", kEventMovie);
  OV_ASSIGN(Bytes slot, mem.read_copy(memory_map::kTableRegion + 4 + static_cast<u32>(kEntrySize) * index, kNameSlot));
  slot.erase(std::find(slot.begin(), slot.end(), u8{0}), slot.end());
  return slot;
}

Result<Started> started(const memory::MemoriaJogo& mem) {
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kEventRunning));
  // A clear flag or a foreign handle means no movie, not an error; the path is read only after
  // both tests pass.
  if (pending == 0) return Started{};
  OV_ASSIGN(const u32 handle, mem.u32(memory_map::kHandle));
  if (handle != memory_map::kFlcHeaderRegion) return Started{};
  OV_ASSIGN(const Bytes path, cstring(mem, memory_map::kPath, kEventMovie));
  OV_ASSIGN(const std::optional<Found> found, lookup(mem, path));
  if (!found) return Started{};
  return Started{true, found->index};
}

Result<State> state(const memory::MemoriaJogo& mem) {
  OV_ASSIGN(const Started run, started(mem));
  if (!run.running) return State{};
  State s;
  s.running = true;
  s.index = run.index;
  OV_ASSIGN(const u8 mode, mem.u8(memory_map::kGameMode));
  // started does not look at the mode, so running can be true while this is false; finish needs
  // both.
  s.mode22 = mode == game_mode::kEventMovie;
  OV_ASSIGN(s.frame_count, mem.get(memory_map::kFlcHeaderRegion, flc_header::kFrames));
  OV_ASSIGN(s.width, mem.get(memory_map::kFlcHeaderRegion, flc_header::kWidth));
  OV_ASSIGN(s.height, mem.get(memory_map::kFlcHeaderRegion, flc_header::kHeight));
  OV_ASSIGN(s.speed, mem.get(memory_map::kFlcHeaderRegion, flc_header::kSpeed));
  return s;
}

Status finish(memory::MemoriaJogo& mem) {
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kEventRunning));
  OV_ASSIGN(const u8 mode, mem.u8(memory_map::kGameMode));
  OV_ASSIGN(const u32 handle, mem.u32(memory_map::kHandle));
  // Here a missing condition is an error, unlike in started, and it is found before anything is
  // written.
  if (pending == 0 || mode != game_mode::kEventMovie || handle != memory_map::kFlcHeaderRegion) {
    return unported("event finish requires a running event in mode 22", kEventMovie);
  }
  OV_ASSIGN(const u16 frames, mem.get(memory_map::kFlcHeaderRegion, flc_header::kFrames));
  // With 40 frames in the header the counter becomes 40, the value at which the display step takes
  // the movie as played.
  OV_TRY(mem.set_u16(memory_map::kEventFrameCounter, frames));
  return mem.set_u8(memory_map::kGreyScreen, 1);
}

}  // namespace ov_core::event_movies
