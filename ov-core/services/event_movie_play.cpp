// The event movie's life in the game: the FLC allocation it shares with the
// credits movie, its start from a clicked message, its display steps while the
// game stands still in mode 22, and its end when the host has played it or the
// player clicks or presses Escape.
#include "common/input_codes.hpp"
#include "services/event_movies.hpp"
#include "services/message_boxes.hpp"
#include "services/requests.hpp"
#include "state/flc_header_record.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player.hpp"
#include "state/screens.hpp"

namespace ov_core::event_movies {

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

// The FLC allocation: the header (with a pointer block address after it), the
// pointer block (frame buffer and palette addresses), the palette and the
// frame buffer.
constexpr u32 kPointerBlock = 0x7101000;
constexpr u32 kPalette = 0x7102000;
constexpr u32 kFrameBuffer = 0x7110000;
constexpr u32 kPaletteSize = 768;
constexpr u32 kNoFrame = 0xFFFFFFFF;  // third: no frame decoded yet
constexpr u32 kOpenSite = 0x45A61B;   // FlicOpen, where the allocation is made

// StopAllSound, called from `site`, through the screens the image carries.
Status stop_all_sounds(MemoriaJogo& mem, u32 site) {
  const state::Screens* screens = mem.screens().get();
  if (screens == nullptr) return unported("StopAllSound", site);
  return screens->stop_sounds(mem, site);
}

constexpr u8 kEventsFolder[] = {'\\', 'E', 'v', 'e', 'n', 't', 's', '\\'};
constexpr u8 kExtension[] = {'.', 'F', 'L', 'C'};

}  // namespace

Result<u32> open_header(MemoriaJogo& mem, std::optional<ByteView> header) {
  // Without a header nothing opens.
  if (!header) return 0u;
  if (header->size() != kHeaderSize) return unported("FlicOpen header must be 128 bytes", mm::kEventMovie);
  if (mem.region_length(mm::kFlcHeaderRegion).has_value()) {
    return unported("FlicOpen allocation already in use", kOpenSite);
  }
  // The header with its five words.
  Bytes head(header->begin(), header->end());
  head.resize(flc_header::kRegionSize, 0);
  OV_TRY(mem.declare(mm::kFlcHeaderRegion, std::move(head)));
  OV_TRY(mem.put(mm::kFlcHeaderRegion, flc_header::kPointerBlock, kPointerBlock));
  OV_TRY(mem.put(mm::kFlcHeaderRegion, flc_header::kShownFrame, kNoFrame));
  OV_ASSIGN(const u16 width, mem.get(mm::kFlcHeaderRegion, flc_header::kWidth));
  OV_ASSIGN(const u16 height, mem.get(mm::kFlcHeaderRegion, flc_header::kHeight));
  // The pointer block, the palette and the frame buffer, all zero.
  OV_TRY(mem.declare(kPointerBlock, Bytes(flc_header::kPaletteAt.end(), 0)));
  OV_TRY(mem.put(kPointerBlock, flc_header::kFrameBufferAt, kFrameBuffer));
  OV_TRY(mem.put(kPointerBlock, flc_header::kPaletteAt, kPalette));
  OV_TRY(mem.declare(kPalette, Bytes(kPaletteSize, 0)));
  const u32 pixels = u32{width} * height;
  if (pixels != 0) OV_TRY(mem.declare(kFrameBuffer, Bytes(pixels, 0)));
  return mm::kFlcHeaderRegion;
}

Status close_handle(MemoriaJogo& mem) {
  OV_ASSIGN(const u32 pointers, mem.get(mm::kFlcHeaderRegion, flc_header::kPointerBlock));
  OV_ASSIGN(const u32 frame_buffer, mem.get(pointers, flc_header::kFrameBufferAt));
  OV_ASSIGN(const u32 palette, mem.get(pointers, flc_header::kPaletteAt));
  OV_TRY(mem.remove(palette));
  if (mem.region_length(frame_buffer).has_value()) OV_TRY(mem.remove(frame_buffer));
  OV_TRY(mem.remove(pointers));
  OV_TRY(mem.remove(mm::kFlcHeaderRegion));
  return {};
}

Result<u32> flic_open(MemoriaJogo& mem, ByteView path) {
  OV_ASSIGN(const std::optional<Found> found, lookup(mem, path));
  if (!found || !found->header) return open_header(mem, std::nullopt);
  return open_header(mem, ByteView(*found->header));
}

Status cd_audio_guard(MemoriaJogo& mem) {
  OV_ASSIGN(const u8 audio, mem.u8(mm::kCdAudio1));
  if (audio == 0) return {};
  OV_ASSIGN(const u8 playing, mem.u8(mm::kCdAudio0));
  if (playing != 0) return unported("MenuInit CD audio stop", kCdStopSite);
  return {};
}

Status init(MemoriaJogo& mem, u32 name_address) {
  // One movie at a time.
  OV_ASSIGN(const u8 pending, mem.u8(mm::kEventRunning));
  if (pending != 0) return {};
  if (name_address == 0) return unported("EvenementInit name pointer 0 (original access violation)", kNameSite);

  // "<data path>\Events\<name>.FLC" and its NUL must fit the path buffer,
  // which the random permutation follows.
  OV_ASSIGN(const Bytes prefix, cstring(mem, mm::kPathPrefix, kPathSite));
  OV_ASSIGN(const Bytes name, cstring(mem, name_address, kNameSite));
  constexpr std::size_t kRoom = mm::kPermutation - mm::kPath;
  constexpr std::size_t kFixed = sizeof kEventsFolder + sizeof kExtension + 1;
  if (prefix.size() + kFixed > kRoom) return unported("EvenementInit data path too long for the movie path", kPathSite);
  if (prefix.size() + name.size() + kFixed > kRoom) {
    return unported("EvenementInit movie name too long for the movie path", kNameSite);
  }
  Bytes path = prefix;
  le::append_bytes(path, kEventsFolder);
  le::append_bytes(path, name);
  le::append_bytes(path, kExtension);
  const std::size_t length = path.size();
  path.push_back(0);
  OV_TRY(mem.write(mm::kPath, path));

  // Open it; a movie without a header leaves nothing pending.
  OV_ASSIGN(const u32 handle, flic_open(mem, ByteView(path).first(length)));
  OV_TRY(mem.set_u32(mm::kHandle, handle));
  if (handle == 0) return {};

  // Pending, from its first frame, over a grey screen.
  OV_TRY(cd_audio_guard(mem));
  OV_TRY(mem.set_u16(mm::kEventFrameCounter, 0));
  OV_TRY(mem.set_u8(mm::kEventRunning, 1));
  OV_TRY(mem.set_u8(mm::kEventPending, 1));
  return mem.set_u8(mm::kGreyScreen, 1);
}

Status message_box_run(MemoriaJogo& mem, u32 site) {
  OV_ASSIGN(const u16 head, mem.u16(mm::kMessageRead));
  // The head of the ring lies inside it; any other index names no message.
  if (head >= message_boxes::kRingEntries) return unported("MessageBoxRun read index outside the ring", site);
  const u32 entry = mm::kMessageBoxes + message_box::kSize * head;
  OV_ASSIGN(const u8 kind, mem.get(entry, message_box::kKind));
  if (kind != message_boxes::kKindEvent) return {};
  return init(mem, entry + message_box::kMovie.offset);
}

Status affiche(MemoriaJogo& mem) {
  OV_ASSIGN(const u8 pending, mem.u8(mm::kEventRunning));
  if (pending == 0) return {};
  OV_ASSIGN(const u16 shown, mem.u16(mm::kEventFrameCounter));
  OV_ASSIGN(const u32 handle, mem.u32(mm::kHandle));
  OV_ASSIGN(const u16 frames, mem.get(handle, flc_header::kFrames));
  OV_ASSIGN(const u8 grey, mem.u8(mm::kGreyScreen));
  if (grey == 0) {
    // Waiting for the host, until the movie has played.
    if (shown >= frames) return end(mem, kDisplaySite);
    return {};
  }
  // The first display: the game falls silent and the movie's sound starts.
  OV_TRY(mem.set_u8(mm::kGreyScreen, 0));
  if (shown >= frames) return end(mem, kDisplaySite);
  OV_TRY(stop_all_sounds(mem, kStopAtStartSite));
  return post_sound(mem, kDisplaySite, kSoundStart);
}

Status calcul_mode22(MemoriaJogo& mem) {
  // A click ends the movie; so does Escape held.
  OV_ASSIGN(const u8 down, mem.u8(mm::kLeftDown));
  OV_ASSIGN(const u8 released, mem.u8(mm::kLeftReleased));
  if (down == 0 || released == 0) {
    OV_ASSIGN(const i32 escape, player::key(mem, ov_common::code(ov_common::VirtualKey::Escape), kEscapeReadSite));
    if ((static_cast<u32>(escape) & 0x8000u) == 0) return {};
  }
  OV_TRY(mem.set_u8(mm::kGameMode, game_mode::kPlay));
  return end(mem, kEndByInputSite);
}

Status end(MemoriaJogo& mem, u32 site) {
  OV_ASSIGN(const u32 handle, mem.u32(mm::kHandle));
  if (handle != mm::kFlcHeaderRegion) return unported("FlicClose handle outside the event allocation", kCloseSite);
  // Closed; the next frame is drawn and the message ring moves on.
  OV_TRY(close_handle(mem));
  OV_TRY(mem.set_u8(mm::kEventRunning, 0));
  OV_TRY(mem.set_u8(mm::kEventPending, 1));
  OV_TRY(mem.set_u8(mm::kGreyScreen, 0));
  OV_TRY(message_boxes::next(mem));
  // Silence, then the end sound.
  OV_TRY(stop_all_sounds(mem, site == kEndByInputSite ? kStopAtInputEndSite : kStopAtDisplayEndSite));
  return post_sound(mem, site, kSoundEnd);
}

Status stop_event(MemoriaJogo& mem) { return end(mem, kEndByInputSite); }

Status post_sound(MemoriaJogo& mem, u32 site, u32 value) {
  OV_TRY(player::sound(mem, site, 1, {kEventSoundKind, value, mm::kEventSoundHandle, 0}, 1, kEventSoundVolume));
  return {};
}

}  // namespace ov_core::event_movies
