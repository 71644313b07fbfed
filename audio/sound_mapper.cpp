/*
 * Holds the sound manager's state in emulated memory, together with the device slots and the queue
 * of commands for the player. An address is first looked up by direct among the windows, loaded
 * banks and registers; 32-bit accesses that find no place there go to a hash map. Loading a bank
 * fills its body and descriptor, which sample needs to resolve a reference. Commands wait in the
 * queue until take_commands moves them out, and device_stopped carries the player's answer back to
 * the slots. The audio_ functions wrap all this with null checks.
 */
#include "audio/sound_mapper.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/sound_memory_map.hpp"
#include "common/bytes.hpp"

namespace ov_audio {

namespace le = ov_common::le;
namespace sm = sound_memory;

namespace {

// Hundredths of a decibel, from quietest to full: index 5 is -2000, or -20 dB, a tenth of the
// amplitude.
constexpr std::array<i32, 17> kVolumeTable = {-10000, -4000, -3500, -3000, -2500, -2000, -1750, -1500, -1250,
                                              -1000,  -750,  -500,  -250,  -180,  -125,  -62,   0};
constexpr u32 kHeaderBytes = 16;
// Must equal the size of map_ and stay at 2^12, because the hash in read32 and write32 keeps
// exactly 12 bits.
constexpr u32 kMapSlots = 4096;

std::optional<u32> bank_of_letter(u8 letter) {
  switch (letter) {
    case 'A':
      return 0;
    case 'B':
      return 1;
    case 'P':
      return 2;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The member initialisers have already zeroed the memory, so the body sets the cells that start at
// something else.
Mapper::Mapper() {
  // The volume table; its 17th entry stays 0 dB.
  for (u32 i = 0; i < 16; ++i) write32(sm::kVolumeTable + 4 * i, static_cast<u32>(kVolumeTable[i]));
  write32(sm::kMasterVolume, 256);
  write32(sm::kMasterChanged, 1);
  write32(sm::kMastersLast, sm::kNone);
  write32(sm::kDuplicatesLast, sm::kNone);
  // Byte 3 is the top byte of a little-endian cell: with the others zero, 0x0F there reads as
  // 0x0F000000.
  write8(sm::kPendingLast, static_cast<u8>(sm::kNoPending));
  // Both handle cells of the single buffer point at the first register.
  write8(sm::kSingleHandleCell + 3, 0x0F);
  write8(sm::kSingleHandleCell2 + 3, 0x0F);
  write8(sm::kWindowFlag, 1);
  // Duplicate mode on.
  write8(sm::kDuplicateMode + 3, 0x0E);
  write32(sm::kSingleRecordRegister, sm::kSingleRecord);
  write32(sm::kOpenCount, read32(sm::kOpenCount) + 1);
  // Drops anything the writes above counted, so a new mapper starts with zero counters.
  stats_ = {};
}

// --- Emulated memory ------------------------------------------------------------------

u8* Mapper::direct(u32 address, u32 width) {
  return const_cast<u8*>(static_cast<const Mapper*>(this)->direct(address, width));
}

// Gives null unless the whole width fits in one area. Callers decide what null means: the 32-bit
// accesses turn to the map, the narrower reads count a fault.
const u8* Mapper::direct(u32 address, u32 width) const {
  const auto inside = [&](u32 base, u32 bytes) {
    // Compares the distance from the base rather than address + width, which could wrap near the
    // top of the 32-bit range.
    return address >= base && address - base <= bytes - width && bytes >= width;
  };
  if (inside(sm::kWindow1, sm::kWindow1Bytes)) return window1_.data() + (address - sm::kWindow1);
  if (inside(sm::kWindow2, sm::kWindow2Bytes)) return window2_.data() + (address - sm::kWindow2);
  if (address >= sm::kBanks) {
    const u32 offset = address - sm::kBanks;
    const u32 bank = offset / sm::kBankStride;
    const u32 at = offset % sm::kBankStride;
    // The length test comes first: for an unloaded bank, length 0 minus the width would wrap to a
    // huge limit.
    if (bank < 3 && bank_length_[bank] >= width && at <= bank_length_[bank] - width) return banks_[bank].data() + at;
    return nullptr;
  }
  if (address >= sm::kRegisters && address - sm::kRegisters <= 8 - width)
    return registers_.data() + (address - sm::kRegisters);
  return nullptr;
}

void Mapper::write32(u32 address, u32 value) {
  // Address 0 marks an empty map entry, so it can't be stored as a key.
  if (address == 0) {
    ++stats_.domain_faults;
    return;
  }
  // A whole u32 inside a window (starting within its legacy bytes, ending
  // within its spare ones), a loaded bank or the registers.
  if (u8* p = direct(address, 4)) {
    le::put_u32(p, value);
    return;
  }
  // The top 12 bits of the product choose the first slot, 0 to 4095: address 2 gives 0x3C6EF362,
  // slot 966. Collisions move on to the next slot, wrapping at the end.
  const u32 h = (address * 0x9E3779B1u) >> 20;
  for (u32 probe = 0; probe < kMapSlots; ++probe) {
    MapEntry& e = map_[(h + probe) % kMapSlots];
    if (e.address == address || e.address == 0) {
      e = {address, value};
      return;
    }
  }
  // Every slot holds another address: the value is dropped and only counted.
  ++stats_.map_full;
}

u32 Mapper::read32(u32 address) {
  if (address == 0) return sm::kNone;
  if (const u8* p = direct(address, 4)) return le::u32_at(p);
  const u32 h = (address * 0x9E3779B1u) >> 20;
  for (u32 probe = 0; probe < kMapSlots; ++probe) {
    const MapEntry& e = map_[(h + probe) % kMapSlots];
    if (e.address == address) return e.value;
    // write32 takes the first empty slot on the same path, so an empty one proves the address was
    // not stored.
    if (e.address == 0) break;
  }
  return sm::kNone;
}

// Doesn't consult the map, so a value that write32 put there can't be read by byte.
std::optional<u32> Mapper::read8(u32 address) {
  if (const u8* p = direct(address, 1)) return *p;
  ++stats_.domain_faults;
  return std::nullopt;
}

std::optional<u32> Mapper::read16(u32 address) {
  if (const u8* p = direct(address, 2)) return le::u16_at(p);
  ++stats_.domain_faults;
  return std::nullopt;
}

// Narrower than read8: banks and registers can be read by byte, but a byte write to them counts as
// a fault.
void Mapper::write8(u32 address, u8 value) {
  if (address >= sm::kWindow1 && address < sm::kWindow1 + sm::kWindow1Bytes) {
    window1_[address - sm::kWindow1] = value;
  } else if (address >= sm::kWindow2 && address < sm::kWindow2 + sm::kWindow2Bytes) {
    window2_[address - sm::kWindow2] = value;
  } else {
    ++stats_.domain_faults;
  }
}

// --- Banks ------------------------------------------------------------------------------

bool Mapper::load_bank(u8 letter, const u8* bytes, std::size_t length) {
  const auto bank = bank_of_letter(letter);
  // Every check comes before the first write, so a refused file leaves the earlier bank intact.
  if (!bank || bytes == nullptr || length < kHeaderBytes) return false;
  if (std::memcmp(bytes, "ABCD", 4) != 0) return false;
  const u32 body = le::u32_at(bytes + 4);
  const u32 count = le::u32_at(bytes + 12);
  if (body != length - kHeaderBytes || body > kBankBytes) return false;
  // A count below 0x10000 fits the 16 bits that sample reads back; the 64-bit product can't wrap.
  if (count >= 0x10000 || static_cast<u64>(count) * sm::kEntryBytes > body) return false;
  std::copy_n(bytes + kHeaderBytes, body, banks_[*bank].begin());
  // Clears what a longer earlier bank left behind the new body.
  std::fill(banks_[*bank].begin() + body, banks_[*bank].end(), u8{0});
  bank_length_[*bank] = body;
  const u32 descriptor = sm::kDescriptors + sm::kDescriptorBytes * *bank;
  write32(descriptor + sm::kDescLoaded, 1);
  write32(descriptor + sm::kDescCount, count);
  write32(descriptor + sm::kDescBody, sm::kBanks + sm::kBankStride * *bank);
  return true;
}

// Searches the entries in order for the one whose variant records contain the offset; the first
// match wins. An offset of start + 2 * kVariantBytes is variant 2, while one inside a record
// matches nothing.
std::optional<SampleRef> Mapper::sample(u32 source) const {
  const u32 bank = source >> 24;
  if (bank > 2 || !bank_loaded(bank)) return std::nullopt;
  const u8* count_at = direct(sm::kDescriptors + sm::kDescriptorBytes * bank + sm::kDescCount, 2);
  if (count_at == nullptr) return std::nullopt;
  const u32 count = le::u16_at(count_at);
  const u32 offset = source & 0xFFFFFF;
  const auto& body = banks_[bank];
  for (u32 i = 0; i < count; ++i) {
    const u32 entry = sm::kEntryBytes * i;
    // The count comes from emulated memory, which write32 can change, so each entry is checked
    // against the loaded length again.
    if (entry + sm::kEntryBytes > bank_length_[bank]) break;
    const u32 start = le::u32_at(body.data() + entry + sm::kEntryFirstVariant);
    const u32 variants = le::u16_at(body.data() + entry + sm::kEntryVariants);
    const u64 size = static_cast<u64>(variants) * sm::kVariantBytes;
    if (start <= offset && offset - start < size && (offset - start) % sm::kVariantBytes == 0)
      return SampleRef{bank, i, (offset - start) / sm::kVariantBytes};
  }
  return std::nullopt;
}

// --- Device slots and the command queue ----------------------------------------------

void Mapper::queue(AudioOp op, u32 buffer, u32 source, u32 volume, u32 loop) {
  // Counts dropped commands too; the sequence number advances only for those accepted, so drops
  // leave no gap in it.
  ++stats_.commands;
  if (command_count_ >= kCommandCapacity) {
    ++stats_.dropped_commands;
    return;
  }
  commands_[command_count_++] = {static_cast<u32>(op), buffer, source, volume, loop, frame_, phase_, sequence_++};
}

u32 Mapper::take_commands(AudioCommand* out, u32 max) {
  const u32 n = std::min(command_count_, max);
  std::copy_n(commands_.begin(), n, out);
  // Closes the gap so the oldest command is again at the front: with 300 queued and max 256, the
  // last 44 move to index 0.
  std::copy(commands_.begin() + n, commands_.begin() + command_count_, commands_.begin());
  command_count_ -= n;
  return n;
}

u32 Mapper::create_device_buffer() {
  for (Slot& slot : slots_) {
    if (slot.handle != 0) continue;
    const u32 h = next_handle_;
    // After 0xFFFFFFFF the next handle is 1, because 0 means a free slot and, as a result,
    // failure.
    next_handle_ = h + 1 <= 1 ? 1 : h + 1;
    slot = {h, 0};
    return h;
  }
  ++stats_.no_free_slot;
  return 0;
}

// Handle 0 finds the first free slot rather than none, so a caller that may hold 0 must test it
// first, as device_stopped does.
std::optional<std::size_t> Mapper::slot_of(u32 handle) const {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].handle == handle) return i;
  return std::nullopt;
}

void Mapper::device_stopped(u32 handle) {
  if (handle == 0) return;
  // Only the flags are cleared: the handle keeps its slot until free_slot. Unknown handles are
  // ignored.
  if (const auto slot = slot_of(handle)) slots_[*slot].flags = 0;
}

// --- The exported functions ----------------------------------------------------------------

u32 audio_abi_version() { return kAudioAbiVersion; }

// The record is one block of about 300 KB, mostly banks; if it can't be allocated, the result is
// null, which the functions below accept.
Mapper* audio_create() { return new (std::nothrow) Mapper(); }

void audio_free(Mapper* mapper) { delete mapper; }

int audio_load_bank(Mapper* mapper, u8 letter, const u8* bytes, std::size_t length) {
  if (mapper == nullptr) return 1;
  return mapper->load_bank(letter, bytes, length) ? 0 : 1;
}

u32 audio_request(Mapper* mapper, const SoundEvent* event) {
  if (mapper == nullptr || event == nullptr) return 0;
  return mapper->request(*event);
}

u32 audio_commands(Mapper* mapper, AudioCommand* out, u32 max) {
  if (mapper == nullptr || out == nullptr) return 0;
  return mapper->take_commands(out, max);
}

void audio_device_stopped(Mapper* mapper, u32 handle) {
  if (mapper != nullptr) mapper->device_stopped(handle);
}

// Each output may be null, and none is written when the reference doesn't resolve.
int audio_sample(const Mapper* mapper, u32 source, u32* bank, u32* sample, u32* variant) {
  if (mapper == nullptr) return 1;
  const auto found = mapper->sample(source);
  if (!found) return 1;
  if (bank != nullptr) *bank = found->bank;
  if (sample != nullptr) *sample = found->sample;
  if (variant != nullptr) *variant = found->variant;
  return 0;
}

u32 audio_reference(Mapper* mapper, u32 address) { return mapper == nullptr ? sm::kNone : mapper->read32(address); }

void audio_stats(const Mapper* mapper, AudioStats* out) {
  if (mapper != nullptr && out != nullptr) *out = mapper->stats();
}

// Index 16 is 0 dB as well, so an index out of range means full volume, not silence.
i32 audio_volume_table(u32 index) { return index < kVolumeTable.size() ? kVolumeTable[index] : 0; }

}  // namespace ov_audio
