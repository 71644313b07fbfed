// The legacy addresses that both the engine and the sound and music hosts of
// audio/ name: where the legacy sound library keeps its variables, the event
// movie's sound handle and the two places that ask for CD music. The engine's
// memory map takes them from here.
#pragma once

#include <cstdint>

namespace ov_common::sound_addresses {

// The sound library's control block (88 bytes): its volume table first.
inline constexpr std::uint32_t kControlBlock = 0x498F14;
inline constexpr std::uint32_t kDirty = 0x498F5C;       // u32 (block + 72): a volume changed, cleared by manage
inline constexpr std::uint32_t kWaitingMax = 0x498F68;  // u32 (block + 84): highest waiting channel, 19 to 70
// The sample table (3,804 bytes): the channels, the single buffer, the bank
// descriptors and the two buffer pools.
inline constexpr std::uint32_t kSamples = 0x521358;
inline constexpr std::uint32_t kDuplicateMode = 0x522228;  // u32, read by the movie player

inline constexpr std::uint32_t kEventSoundHandle = 0x496CD0;  // u32: sound handle of the event movie's sounds

// Where the CD music is asked for: the menu's and the game tick's request.
inline constexpr std::uint32_t kStageMusicSite = 0x4684BD;
inline constexpr std::uint32_t kIdleMusicSite = 0x42D32D;

}  // namespace ov_common::sound_addresses
