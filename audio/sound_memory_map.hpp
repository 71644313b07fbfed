// Where the legacy sound manager keeps its variables. The mapper reproduces
// them at the same addresses inside its own emulated memory; the engine's
// image is never touched.
#pragma once

#include <cstdint>

#include "common/sound_addresses.hpp"

namespace ov_audio::sound_memory {

using u32 = std::uint32_t;

// The two windows of legacy bytes the mapper holds directly.
inline constexpr u32 kWindow1 = ov_common::sound_addresses::kControlBlock;
inline constexpr u32 kWindow1Legacy = 85;  // legacy bytes; the window keeps 3 spare ones
inline constexpr u32 kWindow1Bytes = 88;
inline constexpr u32 kWindow2 = ov_common::sound_addresses::kSamples;
inline constexpr u32 kWindow2Legacy = 3801;
inline constexpr u32 kWindow2Bytes = 3804;

// Two registers outside the legacy image: the single buffer's handle and the
// address of the single-buffer record.
inline constexpr u32 kRegisters = 0x0F000000;
inline constexpr u32 kSingleHandle = 0x0F000000;
inline constexpr u32 kSingleRecordRegister = 0x0F000004;

// The banks' bodies, 64 KiB apart.
inline constexpr u32 kBanks = 0x10000000;
inline constexpr u32 kBankStride = 0x10000;

// Window 1: the volume table (17 i32 in hundredths of a decibel), the master
// volume, its changed flag, the last indexes of the two buffer pools and the
// last pending channel.
inline constexpr u32 kVolumeTable = kWindow1;
inline constexpr u32 kMasterVolume = 0x498F58;
inline constexpr u32 kMasterChanged = ov_common::sound_addresses::kDirty;
inline constexpr u32 kMastersLast = 0x498F60;                                 // pool of master buffers (B)
inline constexpr u32 kDuplicatesLast = 0x498F64;                              // pool of duplicate buffers (A)
inline constexpr u32 kPendingLast = ov_common::sound_addresses::kWaitingMax;  // 19 = none pending, at most 70

// Window 2: the channel table, the single buffer, the bank descriptors and
// the two pools.
inline constexpr u32 kChannels = 0x52137C;
inline constexpr u32 kChannelBytes = 44;
inline constexpr u32 kChannelCount = 71;
inline constexpr u32 kPlayingChannels = 20;  // channels 0 to 19 play; 20 up are pending
inline constexpr u32 kNoPending = 19;
inline constexpr u32 kLastChannel = 70;
inline constexpr u32 kStopAllChannels = 50;  // stop-all walks channels 0 to 49

inline constexpr u32 kSetUpFlag = 0x521F84;       // written, never read
inline constexpr u32 kVolumesChanged = 0x521F88;  // a playing channel's volume changed
inline constexpr u32 kWindowFlag = 0x521F8C;      // written at creation, never read
inline constexpr u32 kSingleBusy = 0x521F90;
inline constexpr u32 kSingleRecord = 0x521F94;      // channel-shaped
inline constexpr u32 kSingleHandleCell = 0x521FB4;  // the record's pool-entry word: points at the register
inline constexpr u32 kSingleHandleCell2 = 0x521FC0;
inline constexpr u32 kDescriptors = 0x521FC8;  // A, B, P, 28 bytes apart
inline constexpr u32 kDescriptorBytes = 28;
inline constexpr u32 kMasters = 0x52211C;     // pool B: 10 × {handle, channel}
inline constexpr u32 kDuplicates = 0x52216C;  // pool A: 10 × {handle, channel}
inline constexpr u32 kPoolEntries = 10;
inline constexpr u32 kPoolEntryBytes = 8;
inline constexpr u32 kSetUpCounter = 0x5221BC;  // rotates the variants
inline constexpr u32 kDuplicateMode = ov_common::sound_addresses::kDuplicateMode;
inline constexpr u32 kOpenCount = 0x522230;

// Bank descriptor fields.
inline constexpr u32 kDescLoaded = 0;
inline constexpr u32 kDescCount = 4;  // u16 entry count
inline constexpr u32 kDescBody = 12;  // emulated address of the body

// Channel record fields.
namespace channel {
inline constexpr u32 kSample = 0;
inline constexpr u32 kDescriptor = 4;
inline constexpr u32 kStatus = 8;  // byte, a ChannelState: 0 free, 1 playing, 2 pending
inline constexpr u32 kLoop = 12;
inline constexpr u32 kVolume = 16;  // 0 to 256
inline constexpr u32 kVolumeChanged = 20;
inline constexpr u32 kEntry = 24;    // the sample's bank entry, 0 when missing
inline constexpr u32 kVariant = 28;  // the chosen variant record
inline constexpr u32 kPoolEntry = 32;
inline constexpr u32 kDuplicate = 36;
inline constexpr u32 kGameCell = 40;
}  // namespace channel

enum class ChannelState : u32 { Free = 0, Playing = 1, Pending = 2 };

// Bank entry (12 bytes) and variant record (16 bytes) fields.
inline constexpr u32 kEntryBytes = 12;
inline constexpr u32 kEntrySample = 0;
inline constexpr u32 kEntryVolumeMode = 4;  // u16: 256 plays at full volume through the single buffer
inline constexpr u32 kEntryVariants = 6;    // u16
inline constexpr u32 kEntryFirstVariant = 8;
inline constexpr u32 kFullVolumeMode = 256;
inline constexpr u32 kVariantBytes = 16;
inline constexpr u32 kVariantFormat = 12;  // u8: only 0 and 4 play
inline constexpr u32 kVariantVolume = 13;  // u8: 0 stands for 256

// Device slot flags.
inline constexpr u32 kSlotPlaying = 1;
inline constexpr u32 kSlotLooping = 4;

inline constexpr u32 kNone = 0xFFFFFFFF;  // a game cell without a channel

}  // namespace ov_audio::sound_memory
