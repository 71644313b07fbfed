// The legacy sound manager's request logic on the mapper's emulated memory:
// playing, stopping and stopping all, and the per-frame service that starts
// pending sounds, notices finished ones and passes volume changes on.
#include <array>

#include "audio/sound_mapper.hpp"
#include "audio/sound_memory_map.hpp"

namespace ov_audio {

namespace sm = sound_memory;
namespace ch = sound_memory::channel;

namespace {

constexpr u32 kNone = sm::kNone;
constexpr std::array<u32, 3> kDescriptors = {sm::kDescriptors, sm::kDescriptors + sm::kDescriptorBytes,
                                             sm::kDescriptors + 2 * sm::kDescriptorBytes};

i32 as_signed(u32 v) { return static_cast<i32>(v); }

class Manager {
 public:
  explicit Manager(Mapper& m) : m_(m) {}

  u32 play(const SoundEvent& e);
  u32 stop(u32 cell) { return stop_cell(cell); }
  u32 stop_all();
  u32 service();

 private:
  u32 rd(u32 a) { return m_.read32(a); }
  void wr(u32 a, u32 v) { m_.write32(a, v); }
  void fault() { ++m_.stats().domain_faults; }

  // Channel k's record; an index above 70 is clamped with a fault.
  u32 channel(u32 k) {
    if (k > sm::kLastChannel) {
      fault();
      k = sm::kLastChannel;
    }
    return sm::kChannels + sm::kChannelBytes * k;
  }
  u32 state(u32 c) { return m_.read8(c + ch::kStatus).value_or(0); }
  void set_state(u32 c, sm::ChannelState s) { m_.write8(c + ch::kStatus, static_cast<u8>(s)); }
  bool full_volume(u32 entry) {
    const auto mode = m_.read16(entry + sm::kEntryVolumeMode);
    return mode && *mode == sm::kFullVolumeMode;
  }
  // Whether the slot holding a handle still plays or loops.
  bool active(u32 handle) {
    const auto slot = m_.slot_of(handle);
    return slot && (m_.slot_flags(*slot) & (sm::kSlotPlaying | sm::kSlotLooping)) != 0;
  }
  void copy_channel(u32 from, u32 to) {
    for (u32 w = 0; w < sm::kChannelBytes; w += 4) wr(to + w, rd(from + w));
  }

  i32 pending_last_checked();
  u32 volume_of(u32 record);
  bool set_up(u32 c, u32 sample, u32 descriptor, u32 loop, u32 volume);
  u32 create_buffer(u32 record);
  bool play_record(u32 record);
  void remove_pending(u32 c, bool free_cell, std::optional<u32> cell_value = std::nullopt);
  void remove_pool_entry(u32 entry, bool duplicates);
  void release_buffer(u32 c);
  void end_channel(u32 c, u32 st);
  u32 stop_cell(u32 cell);
  std::optional<u32> allocate_pending();
  void release_handle(u32 handle);

  Mapper& m_;
};

// The volume of a record in hundredths of a decibel, from its 0-256 volume,
// its variant's volume and the master volume.
u32 Manager::volume_of(u32 r) {
  u32 variant_volume = m_.read8(rd(r + ch::kVariant) + sm::kVariantVolume).value_or(256);
  if (variant_volume == 0) variant_volume = 256;
  if (full_volume(rd(r + ch::kEntry))) wr(r + ch::kVolume, 256);
  const u32 product = rd(r + ch::kVolume) * variant_volume * rd(sm::kMasterVolume);
  const i32 index = as_signed(product) >> 20;
  if (index < 0 || index > 16) fault();
  return rd(sm::kVolumeTable + 4 * static_cast<u32>(index));
}

// Sets channel c up for a sample of a bank: finds its entry, picks a variant
// in turn and stores loop and volume. False when the bank has no such sample.
bool Manager::set_up(u32 c, u32 sample, u32 descriptor, u32 loop, u32 volume) {
  const u32 count = m_.read16(descriptor + sm::kDescCount).value_or(0);
  const u32 body = rd(descriptor + sm::kDescBody);
  u32 entry = 0;
  for (u32 i = 0; i < count; ++i) {
    if (rd(body + sm::kEntryBytes * i + sm::kEntrySample) == sample) {
      entry = body + sm::kEntryBytes * i;
      break;
    }
  }
  wr(c + ch::kEntry, entry);
  if (entry == 0) return false;
  wr(c + ch::kSample, sample);
  wr(c + ch::kDescriptor, descriptor);
  const u32 turn = rd(sm::kSetUpCounter) + 1;
  wr(sm::kSetUpCounter, turn);
  const u32 variants = m_.read16(entry + sm::kEntryVariants).value_or(0);
  const u32 variant_offset = variants < 2 ? 0 : sm::kVariantBytes * (turn & (variants - 1));
  wr(c + ch::kVariant, body + rd(entry + sm::kEntryFirstVariant) + variant_offset);
  wr(c + ch::kLoop, loop);
  const auto mode = m_.read16(entry + sm::kEntryVolumeMode);
  wr(c + ch::kVolume, mode && *mode == sm::kFullVolumeMode ? 256 : volume);
  wr(c + ch::kVolumeChanged, 0);
  return true;
}

// A device buffer made from the record's variant: its handle, or 0.
u32 Manager::create_buffer(u32 r) {
  const u32 descriptor = rd(r + ch::kDescriptor);
  u32 bank = 0;
  while (bank < 3 && kDescriptors[bank] != descriptor) ++bank;
  if (bank == 3) {
    fault();
    return 0;
  }
  const u32 base = sm::kBanks + sm::kBankStride * bank;
  const u32 variant = rd(r + ch::kVariant);
  if (variant < base) {
    fault();
    return 0;
  }
  // Only formats 0 and 4 play.
  if (const auto format = m_.read8(variant + sm::kVariantFormat); format && (*format & 0xFB) != 0) return 0;
  const u32 handle = m_.create_device_buffer();
  if (handle == 0) return 0;
  m_.queue(AudioOp::Create, handle, (variant - base) + (bank << 24));
  return handle;
}

// Starts the record's buffer; false when it has none.
bool Manager::play_record(u32 r) {
  const u32 handle = rd(rd(r + ch::kPoolEntry));
  const u32 volume = volume_of(r);
  if (handle == 0) return false;
  const auto slot = m_.slot_of(handle);
  if (slot && (m_.slot_flags(*slot) & sm::kSlotPlaying) != 0) return true;
  if (!slot) {
    fault();
    return false;
  }
  const bool loop = rd(r + ch::kLoop) == 1;
  m_.queue(AudioOp::Play, handle, 0, volume, loop ? 1 : 0);
  ++m_.stats().plays;
  m_.set_slot_flags(*slot, loop ? sm::kSlotPlaying | sm::kSlotLooping : sm::kSlotPlaying);
  return true;
}

// The last pending index with its range checked: below 19 counts as none
// pending, above 70 is reported as is.
i32 Manager::pending_last_checked() {
  const i32 last = as_signed(rd(sm::kPendingLast));
  if (last < static_cast<i32>(sm::kNoPending) || last > static_cast<i32>(sm::kLastChannel)) fault();
  return last;
}

// Takes pending channel c off the list: the last pending channel moves into
// its place and its game cell follows it.
void Manager::remove_pending(u32 c, bool free_cell, std::optional<u32> cell_value) {
  const u32 cell = rd(c + ch::kGameCell);
  const u32 index = cell_value ? *cell_value : rd(cell);
  const i32 last = pending_last_checked();
  if (last <= static_cast<i32>(sm::kNoPending)) return;
  if (free_cell) wr(cell, kNone);
  const u32 last_channel = channel(static_cast<u32>(last));
  if (c != last_channel) {
    copy_channel(last_channel, c);
    wr(rd(c + ch::kGameCell), index);
  }
  set_state(last_channel, sm::ChannelState::Free);
  if (last > static_cast<i32>(sm::kLastChannel)) {
    fault();
    wr(sm::kPendingLast, sm::kLastChannel - 1);
  } else {
    wr(sm::kPendingLast, static_cast<u32>(last - 1));
  }
}

// Takes an entry out of a buffer pool: the pool's last entry moves into its
// place and the channel it belongs to follows it.
void Manager::remove_pool_entry(u32 entry, bool duplicates) {
  const u32 last_at = duplicates ? sm::kDuplicatesLast : sm::kMastersLast;
  const u32 base = duplicates ? sm::kDuplicates : sm::kMasters;
  i32 last = as_signed(rd(last_at));
  if (last < -1) {
    fault();
    return;
  }
  if (last > 9) {
    fault();
    last = 9;
  }
  if (last == -1) return;
  if (entry < base || entry > base + 72 || entry % 8 != 4) {
    fault();
    return;
  }
  const u32 last_entry = base + sm::kPoolEntryBytes * static_cast<u32>(last);
  if (entry != last_entry) {
    wr(entry, rd(last_entry));
    wr(entry + 4, rd(last_entry + 4));
    wr(rd(entry + 4) + ch::kPoolEntry, entry);
    wr(last_entry, 0);
    wr(last_entry + 4, 0);
  }
  wr(last_at, static_cast<u32>(last - 1));
}

// Releases a device buffer: queues its release and frees its slot.
void Manager::release_handle(u32 handle) {
  m_.queue(AudioOp::Release, handle);
  if (const auto slot = m_.slot_of(handle)) m_.free_slot(*slot);
}

// Stops and releases channel c's buffer. A master's place passes to a
// playing duplicate of the same sample, if there is one.
void Manager::release_buffer(u32 c) {
  const u32 entry = rd(c + ch::kPoolEntry);
  if (entry == 0) return;
  const u32 handle = rd(entry);
  if (const auto slot = m_.slot_of(handle); slot && (m_.slot_flags(*slot) & (sm::kSlotPlaying | sm::kSlotLooping))) {
    m_.queue(AudioOp::Stop, handle);
    m_.set_slot_flags(*slot, 0);
  }
  if (rd(c + ch::kDuplicate) == 1) {
    if (rd(entry) != 0) {
      release_handle(rd(entry));
      wr(entry, 0);
    }
    wr(entry + 4, 0);
    remove_pool_entry(entry, true);
    wr(c + ch::kPoolEntry, 0);
    return;
  }
  if (rd(entry) != 0) {
    release_handle(rd(entry));
    wr(entry, 0);
  }
  wr(entry + 4, 0);
  // A duplicate of the same sample becomes the master.
  i32 last = as_signed(rd(sm::kDuplicatesLast));
  if (last > 9) {
    fault();
    last = 9;
  }
  for (i32 j = 0; j <= last; ++j) {
    const u32 dup_entry = sm::kDuplicates + sm::kPoolEntryBytes * static_cast<u32>(j);
    const u32 y = rd(dup_entry + 4);
    if (rd(y + ch::kSample) != rd(c + ch::kSample) || rd(y + ch::kDescriptor) != rd(c + ch::kDescriptor)) continue;
    wr(entry, rd(dup_entry));
    wr(entry + 4, y);
    wr(dup_entry, 0);
    wr(dup_entry + 4, 0);
    remove_pool_entry(dup_entry, true);
    wr(y + ch::kPoolEntry, entry);
    wr(y + ch::kDuplicate, 0);
    return;
  }
  remove_pool_entry(entry, false);
}

// Stops the sound a game cell names: 0 when it names none, else 1.
u32 Manager::stop_cell(u32 cell) {
  const u32 index = rd(cell);
  if (index == kNone) return 0;
  const u32 c = channel(index);
  const u32 st = state(c);
  if (st == static_cast<u32>(sm::ChannelState::Playing)) release_buffer(c);
  if (rd(rd(c + ch::kGameCell)) == kNone) return 1;
  if (st == static_cast<u32>(sm::ChannelState::Free)) return 1;
  end_channel(c, st);
  return 1;
}

// A pending channel leaves the waiting list; a playing one frees its game
// cell, its state and its pool entry.
void Manager::end_channel(u32 c, u32 st) {
  if (st == static_cast<u32>(sm::ChannelState::Pending)) {
    remove_pending(c, true);
    return;
  }
  wr(rd(c + ch::kGameCell), kNone);
  set_state(c, sm::ChannelState::Free);
  wr(c + ch::kPoolEntry, 0);
}

// The next pending index, stored as the last one; none when all 51 are taken.
std::optional<u32> Manager::allocate_pending() {
  i32 last = pending_last_checked();
  if (last < static_cast<i32>(sm::kNoPending)) last = static_cast<i32>(sm::kNoPending);
  if (last >= static_cast<i32>(sm::kLastChannel)) return std::nullopt;
  const u32 n = static_cast<u32>(last) + 1;
  wr(sm::kPendingLast, n);
  return n;
}

u32 Manager::play(const SoundEvent& e) {
  ++m_.stats().play_requests;
  u32 bank = 0;
  switch (e.eax) {
    case 'A':
      bank = 0;
      break;
    case 'B':
      bank = 1;
      break;
    case 'P':
      bank = 2;
      break;
    default:
      ++m_.stats().bad_banks;
      return e.edx;
  }
  const u32 descriptor = kDescriptors[bank];
  const u32 cell = e.ebx;
  const u32 index = rd(cell);
  if (index != kNone) {
    const u32 c = channel(index);
    // Silence for a sound that does not always play at full volume: stop it.
    if (e.volume == 0 && !full_volume(rd(c + ch::kEntry))) return stop_cell(cell);
    if (rd(c + ch::kSample) == e.edx && rd(c + ch::kDescriptor) == descriptor) {
      // The same sample again: only its volume changes.
      const u32 again = rd(cell);
      if (again == kNone) return 1;
      const u32 c2 = channel(again);
      if (state(c2) == static_cast<u32>(sm::ChannelState::Free)) return 1;
      wr(c2 + ch::kVolume, e.volume);
      if (full_volume(rd(c2 + ch::kEntry))) return 1;
      if (e.volume == 0) {
        stop_cell(cell);
        return 1;
      }
      if (state(c2) == static_cast<u32>(sm::ChannelState::Playing)) {
        wr(sm::kVolumesChanged, 1);
        wr(c2 + ch::kVolumeChanged, 1);
      }
      return 1;
    }
    // Another sample on the cell's channel: a playing one is stopped and the
    // new one waits in a fresh pending channel.
    if (state(c) == static_cast<u32>(sm::ChannelState::Playing)) {
      stop_cell(cell);
      const auto n = allocate_pending();
      if (!n) {
        wr(cell, kNone);
        return 0;
      }
      wr(cell, *n);
      wr(sm::kSetUpFlag, 1);
    }
    const u32 target = channel(rd(cell));
    if (!set_up(target, e.edx, descriptor, e.ecx, e.volume)) ++m_.stats().missing_samples;
    wr(target + ch::kGameCell, cell);
    set_state(target, sm::ChannelState::Pending);
    return 1;
  }
  const auto n = allocate_pending();
  if (!n) return 0;
  const u32 c = channel(*n);
  if (!set_up(c, e.edx, descriptor, e.ecx, e.volume)) {
    ++m_.stats().missing_samples;
    wr(sm::kPendingLast, *n - 1);
    return 0;
  }
  wr(cell, *n);
  wr(c + ch::kGameCell, cell);
  set_state(c, sm::ChannelState::Pending);
  wr(c + ch::kVolumeChanged, 0);
  wr(sm::kSetUpFlag, 1);
  return 1;
}

// Stops the sounds of channels 0 to 49 only: the pending channels above
// stay, as the legacy manager leaves them.
u32 Manager::stop_all() {
  ++m_.stats().stop_all_requests;
  for (u32 k = 0; k < sm::kStopAllChannels; ++k) {
    const u32 c = channel(k);
    const u32 st = state(c);
    if (st == static_cast<u32>(sm::ChannelState::Free)) continue;
    if (st == static_cast<u32>(sm::ChannelState::Playing)) release_buffer(c);
    if (rd(rd(c + ch::kGameCell)) == kNone) continue;
    end_channel(c, st);
  }
  return 1;
}

u32 Manager::service() {
  ++m_.stats().service_requests;
  // Finished buffers: their sounds stop.
  for (const u32 pool : {sm::kDuplicates, sm::kMasters}) {
    for (u32 j = 0; j < sm::kPoolEntries; ++j) {
      const u32 entry = pool + sm::kPoolEntryBytes * j;
      const u32 handle = rd(entry);
      if (handle == 0) continue;
      const u32 r = rd(entry + 4);
      if (state(r) == static_cast<u32>(sm::ChannelState::Playing) && !active(handle)) stop_cell(rd(r + ch::kGameCell));
    }
  }
  // The single buffer, once it finished, is released and its game cell freed.
  if (rd(sm::kSingleBusy) != 0 && !active(rd(sm::kSingleHandle))) {
    wr(sm::kSingleBusy, 0);
    const u32 handle = rd(sm::kSingleHandle);
    if (active(handle)) {
      m_.queue(AudioOp::Stop, handle);
      m_.set_slot_flags(*m_.slot_of(handle), 0);
    }
    if (handle != 0) {
      release_handle(handle);
      wr(sm::kSingleHandle, 0);
    }
    wr(rd(sm::kSingleRecord + ch::kGameCell), kNone);
  }
  // Volume changes of playing channels, or of everything when the master volume changed.
  const bool master = rd(sm::kMasterChanged) != 0;
  if (rd(sm::kVolumesChanged) != 0 || master) {
    for (u32 k = 0; k < sm::kPlayingChannels; ++k) {
      const u32 c = channel(k);
      if (state(c) == static_cast<u32>(sm::ChannelState::Free)) continue;
      if (rd(rd(c + ch::kGameCell)) == kNone) continue;
      const u32 entry = rd(c + ch::kPoolEntry);
      if (entry == 0) continue;
      const u32 handle = rd(entry);
      if (handle == 0) continue;
      if (rd(c + ch::kVolumeChanged) != 1 && !master) continue;
      m_.queue(AudioOp::SetVolume, handle, 0, volume_of(c));
      wr(c + ch::kVolumeChanged, 0);
    }
    if (rd(sm::kSingleBusy) != 0 && master)
      m_.queue(AudioOp::SetVolume, rd(sm::kSingleHandle), 0, volume_of(sm::kSingleRecord));
    wr(sm::kVolumesChanged, 0);
  }
  wr(sm::kMasterChanged, 0);

  // Pending channels, the newest first: a buffer made or shared, started,
  // and moved to a free playing channel.
  u32 result = 1;
  i32 last = pending_last_checked();
  if (last <= static_cast<i32>(sm::kNoPending)) return 1;
  if (last > static_cast<i32>(sm::kLastChannel)) last = static_cast<i32>(sm::kLastChannel);
  for (i32 i = last; i >= static_cast<i32>(sm::kPlayingChannels); --i) {
    const u32 c = channel(static_cast<u32>(i));
    const u32 sample = rd(c + ch::kSample);
    const u32 descriptor = rd(c + ch::kDescriptor);
    // The master buffer of the same sample, if one plays.
    std::optional<u32> master_entry;
    i32 masters_last = as_signed(rd(sm::kMastersLast));
    if (masters_last < -1 || masters_last > 9) fault();
    if (masters_last > 9) masters_last = 9;
    for (i32 j = 0; j <= masters_last; ++j) {
      const u32 entry = sm::kMasters + sm::kPoolEntryBytes * static_cast<u32>(j);
      const u32 y = rd(entry + 4);
      if (rd(y + ch::kSample) == sample && rd(y + ch::kDescriptor) == descriptor) {
        master_entry = entry;
        break;
      }
    }
    if (full_volume(rd(c + ch::kEntry))) {
      // A full-volume sample plays alone through the single buffer.
      if (rd(sm::kSingleBusy) != 0) continue;
      const u32 r = sm::kSingleRecord;
      wr(r + ch::kLoop, 0);
      wr(r + ch::kEntry, rd(c + ch::kEntry));
      wr(r + ch::kDescriptor, rd(c + ch::kDescriptor));
      wr(r + ch::kVolume, 256);
      wr(r + ch::kGameCell, rd(c + ch::kGameCell));
      wr(r + ch::kSample, rd(c + ch::kSample));
      wr(r + ch::kVariant, rd(c + ch::kVariant));
      wr(r + ch::kVolumeChanged, 1);
      wr(sm::kSingleHandle, create_buffer(r));
      if (!play_record(r)) result = 0;
      remove_pending(c, false);
      wr(sm::kSingleBusy, 1);
      continue;
    }
    u32 entry = 0;
    u32 duplicate = 0;
    if (master_entry) {
      // A second instance shares the master's sound in a buffer of its own.
      i32 dups = as_signed(rd(sm::kDuplicatesLast));
      u32 master_handle = 0;
      if (dups >= -1 && dups <= 8) {
        ++dups;
        master_handle = rd(*master_entry);
      } else if (dups >= 9) {
        if (dups > 9) fault();
        i32 masters = as_signed(rd(sm::kMastersLast));
        if (masters < -1 || masters > 9) fault();
        if (masters > 8) return result;
        continue;
      } else {
        fault();
        fault();
        dups = 0;
        master_handle = rd(*master_entry);
      }
      wr(sm::kDuplicatesLast, static_cast<u32>(dups));
      u32 handle = 0;
      if (master_handle != 0 && rd(sm::kDuplicateMode) != 0) {
        handle = m_.create_device_buffer();
        if (handle != 0) m_.queue(AudioOp::Share, handle, master_handle);
      }
      entry = sm::kDuplicates + sm::kPoolEntryBytes * static_cast<u32>(dups);
      wr(entry, handle);
      if (handle == 0) {
        wr(c + ch::kPoolEntry, 0);
        result = 0;
        continue;
      }
      duplicate = 1;
    } else {
      // The first instance gets a master buffer made from the sample file.
      i32 masters = as_signed(rd(sm::kMastersLast));
      if (masters > 8) {
        if (masters > 9) fault();
        continue;
      }
      if (masters < -1) {
        fault();
        fault();
        masters = -1;
      }
      ++masters;
      wr(sm::kMastersLast, static_cast<u32>(masters));
      entry = sm::kMasters + sm::kPoolEntryBytes * static_cast<u32>(masters);
      const u32 handle = create_buffer(c);
      wr(entry, handle);
      if (handle == 0) {
        wr(c + ch::kPoolEntry, 0);
        result = 0;
        continue;
      }
    }
    wr(entry + 4, c);
    wr(c + ch::kPoolEntry, entry);
    wr(c + ch::kDuplicate, duplicate);
    if (!play_record(c)) result = 0;
    // Into the first free playing channel, if there is one.
    u32 target = 0;
    bool found = false;
    for (u32 k = 0; k < sm::kPlayingChannels && !found; ++k) {
      target = channel(k);
      found = state(target) == static_cast<u32>(sm::ChannelState::Free);
    }
    if (!found) {
      wr(sm::kSetUpFlag, 1);
      continue;
    }
    copy_channel(c, target);
    const u32 playing_index = (target - sm::kChannels) / sm::kChannelBytes;
    wr(rd(target + ch::kGameCell), playing_index);
    wr(rd(target + ch::kPoolEntry) + 4, target);
    set_state(target, sm::ChannelState::Playing);
    // The channel that moves into c's pending place keeps its own index in
    // its game cell (c's cell already names the playing channel).
    remove_pending(c, false, static_cast<u32>(i));
    wr(sm::kSetUpFlag, 1);
  }
  return result;
}

}  // namespace

u32 Mapper::request(const SoundEvent& event) {
  frame_ = event.frame;
  phase_ = event.phase;
  ++stats_.requests;
  Manager manager(*this);
  switch (static_cast<SoundEventKind>(event.kind)) {
    case SoundEventKind::Service:
      return manager.service();
    case SoundEventKind::Play:
      return manager.play(event);
    case SoundEventKind::Stop:
      ++stats_.stop_requests;
      return manager.stop(event.eax);
    case SoundEventKind::StopAll:
      return manager.stop_all();
  }
  ++stats_.domain_faults;
  return 0;
}

}  // namespace ov_audio
