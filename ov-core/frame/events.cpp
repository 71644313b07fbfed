// The frame event log of a step, and the legacy frees of host blocks and
// sprite banks that a step records in it.
#include <cstdint>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "state/memory_map.hpp"
#include "state/sprite_bank_record.hpp"
#include "util/fatal.hpp"

namespace ov_core::frame {

namespace {

// The boundaries the host acts on; the only ones kept without record-all.
constexpr u8 kCodeFrameEnd = 'h';
using memory_map::kMusicSiteMenu;

// The CD audio bytes copied into 'f' and 'h'.
using memory_map::kCdAudio0;
using memory_map::kCdAudio1;

// The legacy free routine's recorded calls.
constexpr u32 kFreeLookupSite = 0x467ED8;
constexpr u32 kFreeReleaseSite = 0x467EE0;
constexpr u32 kFreeCheckSite = 0x467EE8;
constexpr u32 kFreeDoneSite = 0x467EF0;

bool kept_without_record_all(const FrameEvent& e) {
  if (e.kind != event_kind::kBoundary) return false;
  if (e.id == kCodeFrameEnd) return e.site == site::kAfterMessages;
  if (e.id == kCodeMusic) return e.site == site::kMusic || e.site == kMusicSiteMenu;
  return false;
}

}  // namespace

void EventLog::push(const FrameEvent& event) {
  if (record_all_ || kept_without_record_all(event)) events_.push_back(event);
}

void binding(EventLog& log, u32 id, u32 site, std::span<const u32> args, u32 result) {
  if (args.size() > 5) fatal("frame binding with more than five argument words");
  if (!log.record_all()) return;
  FrameEvent e;
  e.kind = event_kind::kBinding;
  e.id = id;
  e.site = site;
  for (std::size_t i = 0; i < args.size(); ++i) e.args[i] = args[i];
  e.result = result;
  log.push(e);
}

Status boundary(const memory::MemoriaJogo& image, EventLog& log, u8 code, u32 site, const std::array<u32, 4>& registers,
                const std::array<u32, 4>& stack, u32 stack_mask) {
  FrameEvent e;
  e.kind = event_kind::kBoundary;
  e.id = code;
  e.site = site;
  if (code == kCodeMusic || code == kCodeFrameEnd) {
    OV_ASSIGN(const u8 audio0, image.u8(kCdAudio0));
    OV_ASSIGN(const u8 audio1, image.u8(kCdAudio1));
    e.args[0] = audio0;
    e.args[1] = audio1;
  }
  e.registers = registers;
  e.stack = stack;
  e.stack_mask = stack_mask;
  log.push(e);
  return {};
}

Status free(memory::MemoriaJogo& image, EventLog& log, memory::MemoriaJogo& freed, u32 address) {
  // The region leaves the image.
  OV_ASSIGN(Bytes bytes, image.remove(address));
  if (std::uint64_t{bytes.size()} > 0xFFFFFFFFu) return fail(EngineError::address_overflow());
  const u32 length = static_cast<u32>(bytes.size());
  // The legacy heap calls, when everything is recorded.
  if (log.record_all()) {
    const u32 arg[1] = {address};
    binding(log, 3, kFreeLookupSite, arg, address);
    binding(log, 4, kFreeReleaseSite, arg, 0);
    binding(log, 3, kFreeCheckSite, arg, address);
    binding(log, 5, kFreeDoneSite, arg, 0);
    FrameEvent e;
    e.kind = event_kind::kFree;
    e.args[0] = address;
    e.result = length;
    log.push(e);
  }
  // Its bytes stay readable among the freed regions.
  if (image.record_all()) return freed.declare(address, std::move(bytes));
  return {};
}

Status delete_bank(memory::MemoriaJogo& image, EventLog& log, memory::MemoriaJogo& freed, u32 bank) {
  if (bank == 0) return {};
  // The entries and their pixel blocks.
  OV_ASSIGN(const u16 count, image.get(bank, loaded_sprite_bank::kCount));
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 table, image.get(bank, loaded_sprite_bank::kEntries));
    OV_ASSIGN(const u32 entry, image.u32(table + 4 * i));
    if (entry == 0) continue;
    OV_ASSIGN(const u32 pixels, image.get(entry, loaded_sprite::kPixels));
    if (pixels != 0) OV_TRY(free(image, log, freed, pixels));
    OV_TRY(free(image, log, freed, entry));
  }
  // The count, the entry table and the header.
  OV_TRY(image.put(bank, loaded_sprite_bank::kCount, 0));
  OV_ASSIGN(const u32 table, image.get(bank, loaded_sprite_bank::kEntries));
  if (table != 0) OV_TRY(free(image, log, freed, table));
  return free(image, log, freed, bank);
}

}  // namespace ov_core::frame
