// The host's input of one input step, as the host hands it over: a 48-byte
// record with a cursor, flags and two lists (window messages and key states).
// It is checked here and turned into the declared input that the player
// runtime carries; anything the legacy input code could not take is refused
// before the step runs, so a refused input never changes a world.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/input_codes.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::host_input {

// Size of the record, and the bits of its flags word.
inline constexpr u32 kRecordSize = 48;
inline constexpr u32 kFlagCursor = 1;  // cursor x and y are valid
inline constexpr u32 kFlagTexts = 2;   // capture text requests
inline constexpr u32 kFlagSounds = 4;  // capture sound requests
inline constexpr u32 kFlagsLimit = 8;  // flags must stay below this

// Limits of the lists and of the cursor (the 800 x 600 picture).
inline constexpr u32 kMaxMessages = 65536;
inline constexpr u32 kMaxKeys = 256;
inline constexpr u32 kMaxKey = 255;
inline constexpr u32 kMaxX = 799;
inline constexpr u32 kMaxY = 599;

// The window messages the legacy window procedure takes from the host, and
// the test of one.
using ov_common::known_message;
using ov_common::WindowMessage;

// One entry of the key-state list: a virtual key and what the legacy key-state
// query answers for it (bit 15 set: held down).
struct KeyState {
  u32 key = 0;
  u32 state = 0;
};

// The record as the host lays it out (little-endian): size, flags, cursor x
// and y, then the message list (pointer, count) and the key list (pointer,
// count). A list pointer may be null only when its count is 0.
struct Record {
  u32 size = kRecordSize;
  u32 flags = 0;
  u32 x = 0;
  u32 y = 0;
  const player::InputMessage* messages = nullptr;
  u32 message_count = 0;
  const KeyState* keys = nullptr;
  u32 key_count = 0;
};

// The 48 bytes of a record: its size, flags, cursor and the two counts. The
// list pointers are the host's and are not read from the bytes; `messages`
// and `keys` stand for them (null for a null pointer).
Record read(ByteView bytes, const player::InputMessage* messages, const KeyState* keys);

// Checks a record for an input step of this phase and builds its declared
// input. Refusals, in the order they are checked: InvalidInput for the size,
// the flags, the message and key counts and missing lists; InvalidFramePhase
// for a phase other than 2 or 3; InvalidInput for messages in phase 3, a
// cursor outside the picture, a message the window procedure does not take, a
// key above 255 or a key given twice.
Result<player::DeclaredInput> declare(u32 phase, const Record& record);

// The same rules for an input already declared (a key table cannot hold a key
// twice): what every input step checks before it runs.
Status check(u32 phase, const player::DeclaredInput& input);

}  // namespace ov_core::host_input
