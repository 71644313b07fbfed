/*
 * Keeps a ring of messages in the memory image and fills its entries from the events text, which
 * install_events has to store first. set fills the entry at the write index and moves that index
 * on; countdown runs down the entry at the read index and calls next when its time is up. set
 * raises the full flag when the write index meets the read index, and next clears it. entry maps
 * routine names and register values onto these functions.
 */
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"

#include <algorithm>
#include <cstdio>

namespace ov_core::message_boxes {

namespace {
// "MessageBoxSet", the routine that reads the events text.
constexpr u32 kMessageBoxSet = 0x46994B;
}  // namespace

// The region is a u32 length and then the bytes, so a 100-byte file takes 104; events_text reads
// that length back to know how much to copy.
Status install_events(memory::MemoriaJogo& mem, ByteView file) {
  const bool has_nul = std::find(file.begin(), file.end(), u8{0}) != file.end();
  if (file.empty() || file.size() > kEventsMaxBytes || has_nul) {
    return unported("MessageBoxSet unsupported EVENTS.INI input", kMessageBoxSet);
  }
  Bytes region;
  region.reserve(file.size() + 4);
  le::append_u32(region, static_cast<u32>(file.size()));
  le::append_bytes(region, file);
  return mem.declare(memory_map::kEventsRegion, std::move(region));
}

namespace {

using memory::MemoriaJogo;

bool is_blank(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Returns a view into the same characters and copies nothing, so the result lives no longer than
// the text behind it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(static_cast<u8>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_blank(static_cast<u8>(s.back()))) s.remove_suffix(1);
  return s;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The EVENTS file name must be bound and name EVENTS.INI.
Status check_file_name(const MemoriaJogo& mem) {
  std::string name;
  bool ended = false;
  for (u32 i = 0; i < kEventsFileNameMax; ++i) {
    OV_ASSIGN(const u8 c, mem.u8(memory_map::kEventsFileName + i));
    if (c == 0) {
      ended = true;
      break;
    }
    name.push_back(static_cast<char>(c));
  }
  // An empty name means that no directory was bound, so it gets its own message before the general
  // path test.
  if (ended && name.empty()) {
    return unported("MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)",
                    memory_map::kProfileAddress);
  }
  // Either kind of slash separates: "C:\GAME\Events.ini" gives "Events.ini", which passes because
  // case is ignored. Without a slash the whole name is compared.
  const std::size_t slash = name.find_last_of("\\/");
  const std::string_view last =
      slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  if (!ended || !same_letters(last, "events.ini"))
    return unported("MessageBoxSet unsupported profile path", memory_map::kProfileAddress);
  return {};
}

// The bytes of EVENTS.INI held by the EVENTS host region.
Result<Bytes> events_text(const MemoriaJogo& mem) {
  OV_TRY(check_file_name(mem));
  if (!mem.region_length(memory_map::kEventsRegion))
    return unported("MessageBoxSet EVENTS.INI input not supplied", memory_map::kProfileAddress);
  OV_ASSIGN(const u32 length, mem.u32(memory_map::kEventsRegion));
  return mem.read_copy(memory_map::kEventsRegion + 4, length);
}

// Stores at most 249 bytes of the value and a NUL.
Status store(MemoriaJogo& mem, u32 address, std::string_view value) {
  Bytes field(value.begin(),
              value.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(value.size(), kFieldSize - 1)));
  field.push_back(0);
  return mem.write(address, field);
}

}  // namespace

// Gives the key under which a message stands in the events text: 7 becomes "007", 1234 stays
// "1234" and 12345 becomes "2345". The modulo holds the key to four digits, which fit the buffer
// with their NUL.
std::string message_key(u16 number) {
  char key[8];
  if (number <= 999) {
    std::snprintf(key, sizeof key, "%03u", static_cast<unsigned>(number));
  } else {
    std::snprintf(key, sizeof key, "%04u", static_cast<unsigned>(number % 10000));
  }
  return key;
}

// Scans line by line and returns the first match. A key without a value gives an empty string,
// while a missing key gives nullopt.
std::optional<std::string> profile_value(ByteView ini, std::string_view section, std::string_view key) {
  const std::string_view text(reinterpret_cast<const char*>(ini.data()), ini.size());
  bool inside = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // A carriage return stays part of the line (and is blank when trimmed).
    const std::string_view line = trim(text.substr(start, end - start));
    // For a last line without a newline this passes the text size and ends the loop.
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Another bracketed line closes the section. The size must fit exactly: "[TEXTE]" has 5 + 2
      // characters, so blanks inside the brackets prevent a match.
      inside = line.size() == section.size() + 2 && line.back() == ']' &&
               same_letters(line.substr(1, section.size()), section);
      continue;
    }
    if (!inside || line.front() == ';') continue;
    // The first equals sign splits the line, so the value may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!same_letters(trim(line.substr(0, equals)), key)) continue;
    std::string_view value = trim(line.substr(equals + 1));
    // The size test keeps a lone quote from counting as both ends. One matching pair is removed,
    // and blanks inside it survive because trimming came before.
    if (value.size() > 1 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

// Fills the entry completely before the write index moves, so a failure while reading the events
// text leaves the message out of the ring.
Status set(MemoriaJogo& mem, u8 kind, u16 number) {
  // A full ring drops the message.
  OV_ASSIGN(const u8 full, mem.u8(memory_map::kMessageFull));
  if (full != 0) return {};
  // The entry the write index points at.
  OV_ASSIGN(const u16 w, mem.u16(memory_map::kMessageBoxWrite));
  if (w >= kRingEntries) return unported("MessageBoxSet queue index", kQueueAddress);
  // Its kind and number.
  const u32 e = memory_map::kMessageBoxes + message_box::kSize * w;
  OV_TRY(mem.put(e, message_box::kKind, kind));
  OV_TRY(mem.put(e, message_box::kNumber, number));
  // The movie name first, then the text.
  const std::string key = message_key(number);
  OV_ASSIGN(const Bytes ini, events_text(mem));
  // A missing key stores an empty string, so a reused entry does not keep the movie name of an
  // earlier message.
  OV_TRY(store(mem, e + message_box::kMovie.offset, profile_value(ini, "EVENEMENT", key).value_or("")));
  OV_ASSIGN(const Bytes ini_again, events_text(mem));
  OV_TRY(store(mem, e + message_box::kText.offset, profile_value(ini_again, "TEXTE", key).value_or("")));
  // A '*' splits the text into two lines.
  OV_ASSIGN(Bytes text, mem.read_copy(e + message_box::kText.offset, kFieldSize));
  u16 second = 0xFFFF;
  // Stops at the NUL because bytes behind it may be left from a longer text. "AB*CD" splits at i =
  // 2: the '*' becomes a NUL and the second line starts at offset 3. Later asterisks stay in the
  // text; without one, second remains 0xFFFF.
  for (u32 i = 0; i < kFieldSize && text[i] != 0; ++i) {
    if (text[i] == '*') {
      second = static_cast<u16>(i + 1);
      OV_TRY(mem.put(e, message_box::kText, i, 0));
      break;
    }
  }
  OV_TRY(mem.put(e, message_box::kSecondLine, second));
  // The message shows for a fixed time.
  OV_TRY(mem.put(e, message_box::kTimer, kDisplayFrames));
  // The ring moves on; meeting the read index fills it.
  const u16 next = static_cast<u16>((w + 1) % kRingEntries);
  OV_TRY(mem.set_u16(memory_map::kMessageBoxWrite, next));
  OV_ASSIGN(const u16 r, mem.u16(memory_map::kMessageRead));
  // The entry just written took the last free place; further messages are dropped until next
  // clears the flag.
  if (next == r) OV_TRY(mem.set_u8(memory_map::kMessageFull, 1));
  return {};
}

// Changes the mask of a alone; the mask of b stays as it is.
Status reset_allie(MemoriaJogo& mem, u8 a, u8 b) {
  // Only two different players 0 to 4.
  if (a == b || a >= 5 || b >= 5) return {};
  // A leaves its alliance with b.
  OV_ASSIGN(const u32 records, mem.u32(memory_map::kPlayerRecordsCurrent));
  const u32 record = records + alliance::kSize * a;
  OV_ASSIGN(const u8 mask, mem.get(record, alliance::kAllies));
  // Clears bit b and keeps the others: mask 0110 with b = 1 becomes 0100 in binary.
  OV_TRY(mem.put(record, alliance::kAllies, static_cast<u8>(mask & ~(1u << b))));
  // The local player is told.
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
  // The message number carries the former ally, so each b selects its own text.
  if (a == local) return set(mem, kKindEvent, static_cast<u16>(kAllianceEnded + b));
  return {};
}

// Dropping the head frees one place, so the ring can no longer be full.
Status next(MemoriaJogo& mem) {
  OV_ASSIGN(const u16 read, mem.u16(memory_map::kMessageRead));
  OV_TRY(mem.set_u16(memory_map::kMessageRead, static_cast<u16>((read + 1u) % kRingEntries)));
  return mem.set_u8(memory_map::kMessageFull, 0);
}

Result<u32> countdown(MemoriaJogo& mem) {
  OV_ASSIGN(const u16 read, mem.u16(memory_map::kMessageRead));
  OV_ASSIGN(const u16 write, mem.u16(memory_map::kMessageBoxWrite));
  if (read == write) return 0u;
  // A read index past the ring would count down memory outside it.
  if (read >= kRingEntries)
    return unported("MessageBoxCalcul read index outside the ring", memory_map::kProviderAddress);
  const u32 e = memory_map::kMessageBoxes + message_box::kSize * read;
  OV_ASSIGN(const u16 left, mem.get(e, message_box::kTimer));
  // The test below uses the value from before the subtraction: a timer of 1 is stored as 0 and the
  // ring moves on in the same call.
  OV_TRY(mem.put(e, message_box::kTimer, static_cast<u16>(left - 1)));
  // Shown its time: the ring moves past it.
  if (left == 1) OV_TRY(next(mem));
  return 0u;
}

// Builds a whole register value: the high half of word is kept, the second byte comes from the
// write index and the low byte is the answer. Word 0x12345678 with write 3 and read 1 gives
// 0x12340001.
Result<u32> exists(const MemoriaJogo& mem, u32 word) {
  OV_ASSIGN(const u16 write, mem.u16(memory_map::kMessageBoxWrite));
  OV_ASSIGN(const u16 read, mem.u16(memory_map::kMessageRead));
  return (word & 0xFFFF0000u) | (static_cast<u32>(write) & 0xFF00u) | (write != read ? 1u : 0u);
}

// Works on a copy of the registers, so a failing routine returns an error and no half-changed set.
Result<state::Registers> entry(MemoriaJogo& mem, std::string_view name, const state::Registers& registers) {
  state::Registers r = registers;
  if (name == "MessageBoxSet") {
    // Read before the call, because set changes both and the returned registers depend on the old
    // values.
    OV_ASSIGN(const u8 full, mem.u8(memory_map::kMessageFull));
    OV_ASSIGN(const u16 w, mem.u16(memory_map::kMessageBoxWrite));
    OV_TRY(set(mem, static_cast<u8>(r.eax), static_cast<u16>(r.ecx)));
    if (full == 0) {
      const u32 moved = u32{w} + 1u;
      // Index 4 moves to 5, which leaves 0 in eax; ecx takes the wrapped new index.
      r.eax = moved >> 8;
      r.ecx = moved % kRingEntries;
    } else {
      r.eax = r.ecx;
    }
  } else if (name == "MessageBoxSet:effects") {
    // The names ending in ":effects" change memory and leave eax and ecx as they came.
    OV_TRY(set(mem, static_cast<u8>(r.eax), static_cast<u16>(r.ecx)));
  } else if (name == "MessageBoxExiste") {
    OV_ASSIGN(r.eax, exists(mem, r.eax));
  } else if (name == "PlayerResetAllie:effects") {
    OV_TRY(reset_allie(mem, static_cast<u8>(r.eax), static_cast<u8>(r.ecx)));
  } else if (name == "MessageBoxCalcul:effects") {
    OV_TRY(countdown(mem));
  } else {
    // A name this entry does not answer: reported at the entry, MessageBoxSet.
    return fail(EngineError::unknown_routine(kMessageBoxSet));
  }
  // Takes the 4-byte return address off the stack, as a near return does.
  r.esp += 4;
  return r;
}

}  // namespace ov_core::message_boxes
