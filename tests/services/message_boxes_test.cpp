/*
 * Checks how EVENTS text becomes messages in a ring of 256 entries and how those messages leave it
 * again. install_events declares the length-prefixed text, set looks a message number up in it and
 * fills the entry at the write index, and next and countdown move the read index on. The two
 * indices and a full flag carry the ring's state, and the flag goes up when a write brings the
 * write index onto the read index. A lookup needs both the text region and a bound file name, so
 * events_image prepares both. The entry tests drive the same routines by name, with register
 * values in and out.
 */
#include "services/message_boxes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/session_addresses.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"

#include <optional>

namespace message_boxes_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::memory::MemoriaJogo;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(InstallEvents, DeclaresLengthThenBytesAt0x6200000) {
  MemoriaJogo mem;
  const Bytes file = text("[TEXTE]\r\n007=Ola\r\n");
  ASSERT_TRUE(ov_core::message_boxes::install_events(mem, file));
  // The text is 18 bytes long, so the region is 22: a 32-bit length and then the bytes, with no
  // terminator.
  ASSERT_EQ(mem.region_length(0x6200000), file.size() + 4);
  EXPECT_EQ(*mem.u32(0x6200000), file.size());
  EXPECT_EQ(*mem.read_copy(0x6200004, file.size()), file);
}

TEST(InstallEvents, AcceptsExactlyOneMebibyte) {
  MemoriaJogo mem;
  ASSERT_TRUE(ov_core::message_boxes::install_events(mem, Bytes(0x100000, 'x')));
  EXPECT_EQ(*mem.u32(0x6200000), 0x100000u);
}

TEST(InstallEvents, RefusesEmptyOversizedOrNulInputAndDeclaresNothing) {
  Bytes with_nul = text("[TEXTE]\n");
  with_nul.push_back(0);
  // A NUL is refused at the end of a text as well as alone, and 0x100001 is one byte over the
  // limit.
  const Bytes cases[] = {Bytes{}, Bytes(0x100001, 'x'), with_nul, Bytes{0}};
  for (const Bytes& file : cases) {
    // A new image for each case keeps the region count at zero unless the refused call itself
    // declared something.
    MemoriaJogo mem;
    const auto r = ov_core::message_boxes::install_events(mem, file);
    ASSERT_FALSE(r) << file.size();
    EXPECT_EQ(r.error(), EngineError::unported_callee("MessageBoxSet unsupported EVENTS.INI input", 0x46994B));
    EXPECT_EQ(mem.region_count(), 0u);
  }
}

TEST(InstallEvents, SecondInstallFailsAsOverlapAndKeepsTheFirst) {
  MemoriaJogo mem;
  ASSERT_TRUE(ov_core::message_boxes::install_events(mem, text("a=1")));
  const auto r = ov_core::message_boxes::install_events(mem, text("b=22"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::overlapping_regions());
  // The first text has 3 bytes and the second 4, so the stored length shows which one survived.
  EXPECT_EQ(*mem.u32(0x6200000), 3u);
}

}  // namespace

// --- MessageBoxSet and the end of an alliance ----------------------------------------

namespace {

namespace mb = ov_core::message_boxes;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using namespace ov_test::map;

constexpr u32 kRecords = 0x3000000;  // player records, 20 bytes each

// Entries are 518 bytes apart. Byte 0 holds the kind, the text starts at offset 4 and the movie
// name at 262; entry(3), for example, lies 1554 bytes past the start of the ring.
u32 entry(u32 k) { return 0x4E7754 + 518 * k; }

// Reads up to the NUL, or 250 bytes if there is none. That is enough for the longest stored text,
// 249 bytes and its terminator.
std::string field(const MemoriaJogo& m, u32 address) {
  std::string s;
  for (u32 i = 0; i < 250; ++i) {
    const u8 c = get8(m, address + i);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// Writes the file name straight into the image without the directory binding, so tests can also
// store an empty or foreign name. The ASSERT leaves this helper only; the calling test goes on.
void bind_name(MemoriaJogo& m, const std::string& name) {
  Bytes bytes(name.begin(), name.end());
  bytes.push_back(0);
  ASSERT_TRUE(m.write(0x509094, bytes));
}

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. The 100 bytes
// make room for five player records, and the game reaches them through the pointer stored here, so
// reset_allie depends on both steps.
MemoriaJogo events_image(const std::string& ini) {
  MemoriaJogo m = game_image();
  EXPECT_TRUE(mb::install_events(m, text(ini)));
  bind_name(m, "C:\\OSTVAR\\EVENTS.INI");
  EXPECT_TRUE(m.declare(kRecords, Bytes(100, 0)));
  put32(m, ov_common::session_addresses::kPlayerRecords, kRecords);
  return m;
}

// The key is padded to three digits below 1000 and to four from there on, after taking the
// remainder by 10000: 20007 leaves 7 and becomes "0007", not "007".
TEST(MessageKey, ThreeDigitsUpTo999ThenFourDigitsModulo10000) {
  EXPECT_EQ(mb::message_key(7), "007");
  EXPECT_EQ(mb::message_key(999), "999");
  EXPECT_EQ(mb::message_key(1000), "1000");
  EXPECT_EQ(mb::message_key(12345), "2345");
  EXPECT_EQ(mb::message_key(20007), "0007");
}

TEST(ProfileValue, ReadsLikeTheGamesProfileFunctions) {
  // Each line sets up one lookup rule. Section names match in any case but not with blanks inside
  // the brackets, a section may appear twice, and the first matching key wins, so the second 007
  // is never returned.
  const std::string ini =
      "[TEXTE]\r\n"
      "7=not the key\r\n"
      "  007 =  'Ola mundo'  \r\n"
      "008=\"\r\n"
      "; 009=comment\r\n"
      "009 no equals\r\n"
      "[ texte ]\r\n"
      "010=wrong section: blanks inside the brackets\r\n"
      "[Outra]\r\n"
      "011=other section\r\n"
      "[texte]\r\n"
      "011=second TEXTE section\r\n"
      "007=second value\r\n";
  const Bytes bytes = text(ini);
  struct Case {
    const char* key;
    std::optional<std::string> value;
  };
  // Keys are compared as text, so "7" and "007" are different. Blanks and a matching pair of
  // quotes are stripped from a value, but a lone quote stays. 011 skips the line under [Outra] and
  // is found in the second TEXTE section.
  const Case cases[] = {{"007", "Ola mundo"},
                        {"008", "\""},
                        {"009", std::nullopt},
                        {"010", std::nullopt},
                        {"011", "second TEXTE section"},
                        {"7", "not the key"}};
  for (const Case& c : cases) EXPECT_EQ(mb::profile_value(bytes, "TEXTE", c.key), c.value) << c.key;
}

TEST(MessageBoxSet, AppendsTextMovieSecondLineAndTimer) {
  MemoriaJogo m = events_image(
      "[EVENEMENT]\r\n007=FILME7\r\n[TEXTE]\r\n007=Primeira*Segunda linha\r\n008=" + std::string(300, 'x') + "\r\n");
  // Equal indices with the flag down make an empty ring; starting at 3 shows that the entry
  // follows the write index.
  put16(m, ov_core::memory_map::kMessageBoxWrite, 3);
  put16(m, ov_core::memory_map::kMessageRead, 3);
  ASSERT_TRUE(mb::set(m, 10, 7));
  EXPECT_EQ(get8(m, entry(3)), 10);
  EXPECT_EQ(get16(m, entry(3) + ov_core::message_box::kNumber.offset), 7);
  EXPECT_EQ(field(m, entry(3) + 4), "Primeira");
  // The star at position 8 is stored as a NUL that ends the first line. The second line therefore
  // starts at 8 + 1 = 9, and that offset is kept in the entry.
  EXPECT_EQ(field(m, entry(3) + 4 + 9), "Segunda linha");
  EXPECT_EQ(get16(m, entry(3) + ov_core::message_box::kSecondLine.offset), 9);
  EXPECT_EQ(get16(m, entry(3) + ov_core::message_box::kTimer.offset), 400);
  EXPECT_EQ(field(m, entry(3) + 262), "FILME7");
  EXPECT_EQ(get16(m, ov_core::memory_map::kMessageBoxWrite), 4);
  EXPECT_EQ(get8(m, ov_core::memory_map::kMessageFull), 0);

  // A long text is cut to 249 bytes and a NUL; no movie, no second line.
  ASSERT_TRUE(mb::set(m, 33, 8));
  EXPECT_EQ(field(m, entry(4) + 4), std::string(249, 'x'));
  // 0xFFFF marks a text without a second line; 0 would be a valid offset.
  EXPECT_EQ(get16(m, entry(4) + ov_core::message_box::kSecondLine.offset), 0xFFFF);
  EXPECT_EQ(field(m, entry(4) + 262), "");
}

TEST(MessageBoxSet, WrapsAndDropsMessagesWhileTheRingIsFull) {
  MemoriaJogo m = events_image("[TEXTE]\r\n001=a\r\n");
  // Writing entry 255 moves the index to 256, which wraps to 0. That equals the read index, so the
  // ring is now full.
  put16(m, ov_core::memory_map::kMessageBoxWrite, 255);
  put16(m, ov_core::memory_map::kMessageRead, 0);
  ASSERT_TRUE(mb::set(m, 1, 1));
  EXPECT_EQ(get16(m, ov_core::memory_map::kMessageBoxWrite), 0);
  EXPECT_EQ(get8(m, ov_core::memory_map::kMessageFull), 1);
  EXPECT_EQ(field(m, entry(255) + 4), "a");
  // A dropped message is not an error: set reports success and the whole image stays as it was.
  const MemoriaJogo full = m;
  ASSERT_TRUE(mb::set(m, 1, 1));
  EXPECT_EQ(m, full);
}

TEST(MessageBoxSet, RefusesAnUnboundOrForeignProfileAndAMissingEventsText) {
  struct Case {
    const char* what;
    std::string name;
    bool events;
    const char* error;
    u32 address;
  };
  // The third name has forward slashes, lower case and another directory, yet it fails only for
  // lack of a text. The name check therefore accepts it and looks at the file part regardless of
  // case.
  const Case cases[] = {
      {"unbound name", "", true,
       "MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)", 0x469A68},
      {"other file", "C:\\OSTVAR\\OSTVAR.INI", true, "MessageBoxSet unsupported profile path", 0x469A68},
      {"no events text", "d:/jogo/events.ini", false, "MessageBoxSet EVENTS.INI input not supplied", 0x469A68},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = game_image();
    if (c.events) {
      ASSERT_TRUE(mb::install_events(m, text("[TEXTE]\r\n001=a\r\n")));
    }
    bind_name(m, c.name);
    EXPECT_EQ(mb::set(m, 10, 1).error(), EngineError::unported_callee(c.error, c.address)) << c.what;
    // The kind and number are written before the lookup fails.
    EXPECT_EQ(get8(m, entry(0)), 10) << c.what;
  }
  // A name without a NUL in 512 bytes.
  MemoriaJogo m = game_image();
  ASSERT_TRUE(mb::install_events(m, text("[TEXTE]\r\n")));
  // Fills the name with 512 bytes and no NUL, so the search for its end has to stop by itself.
  ASSERT_TRUE(m.write(0x509094, Bytes(512, 'E')));
  EXPECT_EQ(mb::set(m, 10, 1).error(),
            EngineError::unported_callee("MessageBoxSet unsupported profile path", 0x469A68));
  // A write index past the ring.
  MemoriaJogo bad = events_image("[TEXTE]\r\n");
  // The last valid index is 255. An entry at 256 would lie past the ring, so set refuses the
  // index.
  put16(bad, ov_core::memory_map::kMessageBoxWrite, 256);
  EXPECT_EQ(mb::set(bad, 10, 1).error(), EngineError::unported_callee("MessageBoxSet queue index", 0x469965));
}

TEST(ResetAllie, ClearsTheAllianceBitAndTellsTheLocalPlayer) {
  MemoriaJogo m = events_image("[TEXTE]\r\n404=Fim da alianca com o jogador 2\r\n");
  put8(m, ov_core::memory_map::kLocalPlayer, 1);
  put8(m, kRecords + 20 * 1 + 6, 0x0F);
  put8(m, kRecords + 20 * 3 + 6, 0x0F);
  ASSERT_TRUE(mb::reset_allie(m, 1, 2));
  // The bit of the other player is cleared: 0x0F without bit 2 is 0x0B. The message number is 402
  // plus that player, here 404.
  EXPECT_EQ(get8(m, kRecords + 20 * 1 + 6), 0x0B);
  EXPECT_EQ(get16(m, entry(0) + ov_core::message_box::kNumber.offset), 404);
  EXPECT_EQ(get8(m, entry(0)), 10);
  EXPECT_EQ(field(m, entry(0) + 4), "Fim da alianca com o jogador 2");
  // Another player's alliance ends silently.
  ASSERT_TRUE(mb::reset_allie(m, 3, 0));
  // Bit 0 goes, but player 3 is not the local player, so the write index stays at 1.
  EXPECT_EQ(get8(m, kRecords + 20 * 3 + 6), 0x0E);
  EXPECT_EQ(get16(m, ov_core::memory_map::kMessageBoxWrite), 1);
  // Equal players, or a player of 5 or more, change nothing.
  const MemoriaJogo before = m;
  // Only five records exist, so player 200 would be looked up far outside them. These calls
  // succeed without doing anything.
  for (const auto& [a, b] : {std::pair<u8, u8>{2, 2}, {5, 1}, {1, 5}, {200, 0}}) {
    ASSERT_TRUE(mb::reset_allie(m, a, b));
    EXPECT_EQ(m, before) << int{a} << "," << int{b};
  }
}

}  // namespace

}  // namespace message_boxes_test

namespace message_boxes_test {

namespace {

namespace mb = ov_core::message_boxes;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::state::Registers;
using namespace ov_test::map;

TEST(MessageRing, MovesPastItsHeadAndIsNoLongerFull) {
  struct Case {
    u16 read;
    u16 after;
  };
  // The read index advances by one modulo 256, so 255 goes to 0, and the full flag is cleared
  // since an entry has been freed.
  for (const Case& c : {Case{0, 1}, Case{254, 255}, Case{255, 0}}) {
    MemoriaJogo m = game_image();
    put16(m, ov_core::memory_map::kMessageRead, c.read);
    put8(m, ov_core::memory_map::kMessageFull, 1);
    ASSERT_TRUE(mb::next(m));
    EXPECT_EQ(get16(m, ov_core::memory_map::kMessageRead), c.after) << c.read;
    EXPECT_EQ(get8(m, ov_core::memory_map::kMessageFull), 0) << c.read;
  }
}

TEST(MessageBoxEntry, AnswersItsNamesOnTheRegisters) {
  struct Case {
    const char* name;
    u16 write;        // the ring's write index before
    u8 full;          // and its full flag
    Registers after;  // eax, edx, ebx, ecx, esi, edi, ebp, esp
  };
  const Registers given{10, 0x22, 0x33, 1, 4, 5, 6, 100};
  // After a write, eax and ecx equal the quotient and remainder of the new index by 256: 8 gives 0
  // and 8, 256 gives 1 and 0. With a full ring eax is 1 and ecx is untouched. The ":effects" form
  // keeps the registers except esp, which rises by 4 in each case.
  const Case cases[] = {
      {"MessageBoxSet", 7, 0, {0, 0x22, 0x33, 8, 4, 5, 6, 104}},
      {"MessageBoxSet", 255, 0, {1, 0x22, 0x33, 0, 4, 5, 6, 104}},
      {"MessageBoxSet", 7, 1, {1, 0x22, 0x33, 1, 4, 5, 6, 104}},
      {"MessageBoxSet:effects", 7, 0, {10, 0x22, 0x33, 1, 4, 5, 6, 104}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.write) + " " + std::to_string(c.full));
    MemoriaJogo m = events_image("[TEXTE]\r\n001=a\r\n");
    put16(m, ov_core::memory_map::kMessageBoxWrite, c.write);
    // A read index of 100 is out of reach of both writes, to 8 and to 0, so the full flag changes
    // nothing unless the case sets it.
    put16(m, ov_core::memory_map::kMessageRead, 100);
    put8(m, ov_core::memory_map::kMessageFull, c.full);
    const auto r = mb::entry(m, c.name, given);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.after);
    // The message is in the ring unless it was full.
    EXPECT_EQ(get8(m, entry(c.write)), c.full ? 0u : 10u);
  }
}

TEST(MessageBoxEntry, EndsAnAllianceAndRefusesOtherNames) {
  MemoriaJogo m = events_image("[TEXTE]\r\n403=fim\r\n");
  put8(m, kRecords + 20 * 2 + 6, 0x0B);
  put8(m, ov_core::memory_map::kLocalPlayer, 2);
  // eax is the player whose record changes and ecx the other one: bit 1 is cleared, 0x0B becomes
  // 0x09, and message 402 + 1 = 403 is shown.
  const auto r = mb::entry(m, "PlayerResetAllie:effects", Registers{2, 0, 0, 1, 0, 0, 0, 8});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->esp, 12u);
  EXPECT_EQ(get8(m, kRecords + 20 * 2 + 6), 0x09);
  EXPECT_EQ(field(m, entry(0) + 4), "fim");
  // One extra letter is enough for a refusal, so names are matched whole and not by prefix.
  EXPECT_EQ(mb::entry(m, "MessageBoxSetX", Registers{}).error(), EngineError::unknown_routine(0x46994B));
}

// --- MessageBoxCalcul and MessageBoxExiste -------------------------------------------

u32 timer(u32 k) { return entry(k) + ov_core::message_box::kTimer.offset; }

TEST(MessageBoxCountdown, CountsDownTheEntryOnScreen) {
  struct Case {
    u16 read, write, countdown;
    u16 countdown_after, read_after;
    u8 full_after;
  };
  const Case cases[] = {
      {4, 4, 1, 1, 4, 1},       // empty ring: nothing changes
      {4, 9, 5, 4, 4, 1},       // still on screen
      {4, 9, 1, 0, 5, 0},       // done: the next entry, the ring no longer full
      {255, 3, 1, 0, 0, 0},     // the read index wraps at 256
      {7, 3, 0, 0xFFFF, 7, 1},  // legacy behaviour: a spent countdown wraps to 65535
  };
  for (const Case& c : cases) {
    MemoriaJogo m = game_image();
    put16(m, ov_core::memory_map::kMessageRead, c.read);
    put16(m, ov_core::memory_map::kMessageBoxWrite, c.write);
    put8(m, ov_core::memory_map::kMessageFull, 1);
    put16(m, timer(c.read), c.countdown);
    // The transaction starts after the setup writes, so changes() lists only what countdown does.
    m.begin();
    EXPECT_EQ(mb::countdown(m).value(), 0u);
    EXPECT_EQ(get16(m, timer(c.read)), c.countdown_after) << c.read;
    EXPECT_EQ(get16(m, ov_core::memory_map::kMessageRead), c.read_after) << c.read;
    EXPECT_EQ(get8(m, ov_core::memory_map::kMessageFull), c.full_after) << c.read;
    // With equal indices countdown must not write at all, not even the same value again, and it
    // does not consult the full flag.
    if (c.read == c.write) {
      EXPECT_TRUE(m.changes().empty());
    }
    m.rollback();
  }
}

TEST(MessageBoxCountdown, AReadIndexPastTheRingIsRefused) {
  MemoriaJogo m = game_image();
  // 256 is the first index past the ring. The refusal comes before any write, as the empty change
  // list shows.
  put16(m, ov_core::memory_map::kMessageRead, 256);
  put16(m, ov_core::memory_map::kMessageBoxWrite, 3);
  m.begin();
  const auto r = mb::countdown(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("MessageBoxCalcul read index outside the ring", 0x42C868));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

TEST(MessageBoxEntry, CountsDownAndAnswersWhetherAMessageWaits) {
  MemoriaJogo m = game_image();
  put16(m, ov_core::memory_map::kMessageRead, 4);
  // The high byte of this index is there for the eax check below. countdown accepts it because it
  // checks the range of the read index only.
  put16(m, ov_core::memory_map::kMessageBoxWrite, 0x0109);
  put16(m, timer(4), 5);
  const auto counted = mb::entry(m, "MessageBoxCalcul:effects", Registers{7, 0, 0, 0, 0, 0, 0, 20});
  ASSERT_TRUE(counted) << counted.error().display();
  EXPECT_EQ(*counted, (Registers{7, 0, 0, 0, 0, 0, 0, 24}));
  EXPECT_EQ(get16(m, timer(4)), 4);
  const auto asked = mb::entry(m, "MessageBoxExiste", Registers{0xABCD0042, 0, 0, 0, 0, 0, 0, 20});
  ASSERT_TRUE(asked) << asked.error().display();
  // The upper half of eax is kept, the write index 0x0109 goes into the lower half, and its low
  // byte is then replaced by the answer 1. With the write index at 4, equal to the read index, the
  // lower half becomes 0x0000.
  EXPECT_EQ(asked->eax, 0xABCD0101u);
  put16(m, ov_core::memory_map::kMessageBoxWrite, 4);
  EXPECT_EQ(mb::exists(m, 0xABCD0042).value(), 0xABCD0000u);
}

}  // namespace

}  // namespace message_boxes_test
