// The sound mapper: the legacy game's sound manager run outside the engine,
// on a small emulated memory of its own. It takes the sound requests that the
// bridge captures from each step (SoundEvent) and turns them into device
// commands (AudioCommand) that the effect player executes. It never fails:
// accesses outside its memory, full tables and unknown handles are counted in
// its statistics and the operation goes on with fixed defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ov_audio {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;
using u64 = std::uint64_t;

// One captured sound request, or the marker the bridge sends at the start of
// a frame's phase 2 (kind 0).
struct SoundEvent {
  u32 kind = 0;  // 0 marker, 1 play, 2 stop, 3 stop all
  u32 frame = 0;
  u32 phase = 0;
  u32 site = 0;  // legacy call site
  u32 eax = 0;
  u32 edx = 0;
  u32 ebx = 0;
  u32 ecx = 0;
  u32 volume = 0;
  u32 has_volume = 0;
};
static_assert(sizeof(SoundEvent) == 40);

enum class SoundEventKind : u32 { Service = 0, Play = 1, Stop = 2, StopAll = 3 };

enum class AudioOp : u32 { Create = 1, Share = 2, Play = 3, SetVolume = 4, Stop = 5, Release = 6 };

// One device command: what the effect player does with one device buffer.
struct AudioCommand {
  u32 op = 0;      // AudioOp
  u32 buffer = 0;  // device buffer handle
  u32 source = 0;  // Create: sample reference (bank << 24 | variant offset); Share: the handle shared
  u32 volume = 0;  // Play, SetVolume: i32 hundredths of a decibel
  u32 loop = 0;    // Play: 1 loops
  u32 frame = 0;   // the frame and phase of the request that queued it
  u32 phase = 0;
  u32 sequence = 0;
};
static_assert(sizeof(AudioCommand) == 32);

// The mapper's counters, in the order the status reports number them.
struct AudioStats {
  u64 requests = 0;
  u64 play_requests = 0;
  u64 stop_requests = 0;
  u64 service_requests = 0;
  u64 missing_samples = 0;
  u64 bad_banks = 0;
  u64 commands = 0;
  u64 dropped_commands = 0;
  u64 plays = 0;
  u64 domain_faults = 0;
  u64 map_full = 0;
  u64 no_free_slot = 0;
  u64 stop_all_requests = 0;
};
static_assert(sizeof(AudioStats) == 104);

// A sample file named by bank, sample number and variant.
struct SampleRef {
  u32 bank = 0;  // 0 A, 1 B, 2 P
  u32 sample = 0;
  u32 variant = 0;
};

class Mapper;

inline constexpr u32 kAudioAbiVersion = 1;
inline constexpr std::size_t kCommandCapacity = 2048;
inline constexpr std::size_t kDeviceSlots = 64;
inline constexpr std::size_t kBankBytes = 0x10000;

u32 audio_abi_version();
// A new mapper with the legacy manager's initial values; none when memory runs out.
Mapper* audio_create();
void audio_free(Mapper* mapper);
// Loads a bank header file (letter 'A', 'B' or 'P'): 0, or 1 on any refusal
// (then nothing changed). Loading again replaces the bank.
int audio_load_bank(Mapper* mapper, u8 letter, const u8* bytes, std::size_t length);
// Handles one sound event: the legacy manager's answer (0 without a mapper or event).
u32 audio_request(Mapper* mapper, const SoundEvent* event);
// Moves up to max queued commands, oldest first, into out.
u32 audio_commands(Mapper* mapper, AudioCommand* out, u32 max);
// The player says that a device buffer finished playing.
void audio_device_stopped(Mapper* mapper, u32 handle);
// Resolves a sample reference: 0 and the outputs, or 1.
int audio_sample(const Mapper* mapper, u32 source, u32* bank, u32* sample, u32* variant);
// The u32 at an emulated address; 0xFFFFFFFF without a mapper.
u32 audio_reference(Mapper* mapper, u32 address);
void audio_stats(const Mapper* mapper, AudioStats* out);
// The fixed volume table in hundredths of a decibel; 0 above index 16.
i32 audio_volume_table(u32 index);

// The mapper record: the legacy variables it needs, at their legacy
// addresses inside two windows, the three banks, a map for every other
// address, the device slots and the command queue. Fixed size: nothing is
// allocated after creation.
class Mapper {
 public:
  Mapper();

  // --- Emulated memory -------------------------------------------------------------
  void write32(u32 address, u32 value);
  u32 read32(u32 address);
  // 1- and 2-byte reads: the windows, the loaded banks and the registers
  // only; anything else counts a domain fault and gives none.
  std::optional<u32> read8(u32 address);
  std::optional<u32> read16(u32 address);
  // A byte write into one of the windows (the channel state bytes).
  void write8(u32 address, u8 value);

  // --- Banks, slots, queue -----------------------------------------------------------
  bool load_bank(u8 letter, const u8* bytes, std::size_t length);
  bool bank_loaded(u32 bank) const { return bank < 3 && bank_length_[bank] != 0; }
  std::optional<SampleRef> sample(u32 source) const;
  void queue(AudioOp op, u32 buffer, u32 source = 0, u32 volume = 0, u32 loop = 0);
  u32 take_commands(AudioCommand* out, u32 max);
  // A new device buffer in the first free slot: its handle, or 0 when every slot is taken.
  u32 create_device_buffer();
  void device_stopped(u32 handle);
  // The slot holding a handle, or none.
  std::optional<std::size_t> slot_of(u32 handle) const;
  u32 slot_flags(std::size_t slot) const { return slots_[slot].flags; }
  void set_slot_flags(std::size_t slot, u32 flags) { slots_[slot].flags = flags; }
  void free_slot(std::size_t slot) { slots_[slot] = {}; }

  u32 request(const SoundEvent& event);

  AudioStats& stats() { return stats_; }
  const AudioStats& stats() const { return stats_; }
  u32 queued() const { return command_count_; }

 private:
  struct MapEntry {
    u32 address = 0;
    u32 value = 0;
  };
  struct Slot {
    u32 handle = 0;
    u32 flags = 0;
  };
  // Where a byte range lies among the windows, registers and banks.
  u8* direct(u32 address, u32 width);
  const u8* direct(u32 address, u32 width) const;

  std::array<u8, 88> window1_{};
  std::array<u8, 3804> window2_{};
  std::array<u8, 8> registers_{};
  std::array<std::array<u8, kBankBytes>, 3> banks_{};
  std::array<u32, 3> bank_length_{};
  std::array<MapEntry, 4096> map_{};
  std::array<Slot, kDeviceSlots> slots_{};
  u32 next_handle_ = 1;
  std::array<AudioCommand, kCommandCapacity> commands_{};
  u32 command_count_ = 0;
  u32 sequence_ = 0;
  u32 frame_ = 0;
  u32 phase_ = 0;
  AudioStats stats_{};
};

}  // namespace ov_audio
