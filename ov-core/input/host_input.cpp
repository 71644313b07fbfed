/*
 * Turns a host's input record into a DeclaredInput, or refuses it with an error carrying the
 * offending value. read only unpacks words and reports no error; declare then judges the size, the
 * words, the lists and their entries in that order, so nothing is taken from a list before its
 * count has passed. check applies the same word and entry rules to an existing DeclaredInput.
 */
#include "input/host_input.hpp"

#include <type_traits>

namespace ov_core::host_input {

static_assert(sizeof(player::InputMessage) == 12 && std::is_standard_layout_v<player::InputMessage>,
              "a message list is read as the host lays it out");
static_assert(sizeof(KeyState) == 8 && std::is_standard_layout_v<KeyState>,
              "a key list is read as the host lays it out");

namespace {

Unexpected<EngineError> refuse(std::string_view what, u32 value) {
  return fail(EngineError::invalid_input(what, value));
}

// The rules on the record's words, before any list is read.
Status check_words(u32 phase, u32 flags, bool cursor, u32 x, u32 y, std::size_t messages, std::size_t keys) {
  if (flags >= kFlagsLimit) return refuse("input flags above 7", flags);
  if (phase != 2 && phase != 3) return fail(EngineError::invalid_frame_phase(phase));
  if (messages > kMaxMessages) return refuse("more than 65536 input messages", static_cast<u32>(messages));
  if (keys > kMaxKeys) return refuse("more than 256 input keys", static_cast<u32>(keys));
  // Phase 2 is the only phase that takes messages; keys and the cursor are accepted in both.
  if (phase == 3 && messages != 0)
    return refuse("input messages outside the between-frames phase", static_cast<u32>(messages));
  // Coordinates count only with a cursor; without one any x and y pass, and declare does not copy
  // them.
  if (cursor && x > kMaxX) return refuse("cursor x beyond 799", x);
  if (cursor && y > kMaxY) return refuse("cursor y beyond 599", y);
  return {};
}

Status check_message(u32 message) {
  if (!known_message(message)) return refuse("input message not a key or mouse message", message);
  return {};
}

Status check_key(u32 key) {
  if (key > kMaxKey) return refuse("input key above 255", key);
  return {};
}

}  // namespace

Record read(ByteView bytes, const player::InputMessage* messages, const KeyState* keys) {
  Record r;
  // Fewer than four bytes cannot hold a size word, so the length stands in for it.
  r.size = bytes.size() >= 4 ? le::u32_at(bytes.data()) : static_cast<u32>(bytes.size());
  if (bytes.size() < kRecordSize) {
    // A short record keeps its size word only, so that it is refused for it.
    if (r.size == kRecordSize) r.size = static_cast<u32>(bytes.size());
    return r;
  }
  r.flags = le::u32_at(bytes.data() + 4);
  r.x = le::u32_at(bytes.data() + 8);
  r.y = le::u32_at(bytes.data() + 12);
  // Both lists come from the arguments; the record's bytes supply only their counts, at offsets 24
  // and 40.
  r.messages = messages;
  r.message_count = le::u32_at(bytes.data() + 24);
  r.keys = keys;
  r.key_count = le::u32_at(bytes.data() + 40);
  return r;
}

Result<player::DeclaredInput> declare(u32 phase, const Record& record) {
  if (record.size != kRecordSize) return refuse("input record size not 48", record.size);
  const bool cursor = (record.flags & kFlagCursor) != 0;
  OV_TRY(check_words(phase, record.flags, cursor, record.x, record.y, record.message_count, record.key_count));
  if (record.message_count != 0 && record.messages == nullptr)
    return refuse("input message list missing", record.message_count);
  if (record.key_count != 0 && record.keys == nullptr) return refuse("input key list missing", record.key_count);

  player::DeclaredInput d;
  d.mouse_valid = cursor;
  if (cursor) {
    d.x = record.x;
    d.y = record.y;
  }
  d.capture_texts = (record.flags & kFlagTexts) != 0;
  d.capture_sounds = (record.flags & kFlagSounds) != 0;
  // The messages, in order.
  d.messages.reserve(record.message_count);
  for (u32 i = 0; i < record.message_count; ++i) {
    OV_TRY(check_message(record.messages[i].message));
    d.messages.push_back(record.messages[i]);
  }
  // The key table, each key once.
  for (u32 i = 0; i < record.key_count; ++i) {
    const KeyState& k = record.keys[i];
    OV_TRY(check_key(k.key));
    // emplace leaves an existing entry alone and reports false, so a repeated key is an error even
    // when its state is the same.
    if (!d.keys.emplace(k.key, k.state).second) return refuse("input key given twice", k.key);
  }
  return d;
}

Status check(u32 phase, const player::DeclaredInput& input) {
  // A DeclaredInput has no flags word, so 0 is passed and the flags rule is met; the other word
  // rules still apply.
  OV_TRY(check_words(phase, 0, input.mouse_valid, input.x, input.y, input.messages.size(), input.keys.size()));
  for (const player::InputMessage& m : input.messages) OV_TRY(check_message(m.message));
  for (const auto& [key, state] : input.keys) OV_TRY(check_key(key));
  return {};
}

}  // namespace ov_core::host_input
