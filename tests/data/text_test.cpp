/*
 * Loads message texts from a text file into a memory image and reads them back through text::get.
 * init_langue searches for the FRANCAIS section, numbers its lines as messages and stores them in
 * one region: a table of pointers followed by a 256-byte slot for each message of the capacity.
 * The message count word holds the capacity before the load and the number of messages after it,
 * so the image has to be prepared with text_image first. The remaining tests pin the errors and
 * show that a refused load changes nothing.
 */
#include "data/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "testkit/legacy_files.hpp"

namespace text_test {

namespace {

namespace text = ov_core::text;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_test::TextFile;

// The message texts as loaded: the NUL-terminated slots of the region.
std::vector<std::string> loaded(const ov_core::memory::MemoriaJogo& image) {
  // Works on a loaded image only: before the load the count word still holds the capacity, and
  // text::get has no table to read.
  std::vector<std::string> out;
  const u16 count = *image.u16(ov_core::memory_map::kMessageCount);
  for (u32 m = 0; m < count; ++m) {
    u32 a = *text::get(image, m);
    std::string s;
    // Walks the bytes up to the NUL, so an empty slot gives an empty string and not the end of the
    // list.
    for (ov_core::u8 c = *image.u8(a); c != 0; c = *image.u8(++a)) s.push_back(static_cast<char>(c));
    out.push_back(s);
  }
  return out;
}

Bytes file_of(const std::string& s) { return ov_test::bytes_of(s); }

// messages is the complete expected list in order; an empty list means that the load succeeds
// without storing a message.
struct LoadCase {
  const char* name;
  Bytes file;
  std::vector<std::string> messages;
};

TEST(TextLoad, SectionsAndLines) {
  // With its LF this line fills one 255-byte piece exactly, the longest that still loads as a
  // message.
  const std::string line254(254, 'x');
  const LoadCase cases[] = {
      {"LF line ends", TextFile().section().message("um").message("dois").bytes(), {"um", "dois"}},
      {"CR LF line ends load the same",
       TextFile().crlf().section().message("um").message("dois").bytes(),
       {"um", "dois"}},
      {"lines before the section are ignored", file_of("a\n[ENGLISH]\nno\n[FRANCAIS]\nsim\n"), {"sim"}},
      {"anything may follow the section name", file_of("[FRANCAISXYZ junk\nok\n"), {"ok"}},
      {"section name is case sensitive", file_of("[francais]\nno\n[FRANCAIS]\nyes\n"), {"yes"}},
      {"a next section ends reading", file_of("[FRANCAIS]\na\n[OTHER]\nb\n"), {"a"}},
      {"section followed at once by another loads nothing", file_of("[FRANCAIS]\n[X]\n"), {}},
      {"section at the end of the file loads nothing", file_of("[FRANCAIS]"), {}},
      {"comments take no number", file_of("[FRANCAIS]\n/c\na\n//\nb\n"), {"a", "b"}},
      {"empty lines are empty messages", file_of("[FRANCAIS]\n\na\n\n"), {"", "a", ""}},
      {"254 bytes and LF load", file_of("[FRANCAIS]\n" + line254 + "\n"), {line254}},
      {"ctrl-z ends the file", file_of("[FRANCAIS]\na\n\x1A[FRANCAIS]\nb\n"), {"a"}},
      {"lone CR stays in the message", file_of("[FRANCAIS]\na\rb\n"), {"a\rb"}},
      {"only the CR right before LF goes", file_of("[FRANCAIS]\r\na\r\r\n"), {"a\r"}},
      {"a last comment without LF is skipped", file_of("[FRANCAIS]\na\n/end"), {"a"}},
  };
  for (const auto& c : cases) {
    // Eight slots are more than a case needs, so capacity plays no part here.
    auto image = ov_test::text_image(8);
    const auto result = text::init_langue(image, c.file, 0);
    ASSERT_TRUE(result) << c.name << ": " << result.error().display();
    EXPECT_EQ(loaded(image), c.messages) << c.name;
  }
}

TEST(TextLoad, LegacyLongLinesAreCutInto255BytePieces) {
  // Legacy behaviour: a line longer than 255 bytes is read as several lines,
  // so a long comment line goes on as a message after its first 255 bytes.
  const std::string comment = "/" + std::string(254, 'c') + "tail";
  // The slash and the 254 letters make up the first 255 bytes, a comment. The next piece starts at
  // tail, has no slash and becomes message 0.
  auto image = ov_test::text_image(8);
  ASSERT_TRUE(text::init_langue(image, file_of("[FRANCAIS]\n" + comment + "\n"), 0));
  EXPECT_EQ(loaded(image), std::vector<std::string>{"tail"});

  // And a piece in the middle of a long line can open the section.
  auto image2 = ov_test::text_image(8);
  // The 255 filler bytes are one piece, so the section name stands at the start of the next one,
  // where the search can see it.
  ASSERT_TRUE(text::init_langue(image2, file_of(std::string(255, 'p') + "[FRANCAIS]\nm\n"), 0));
  EXPECT_EQ(loaded(image2), std::vector<std::string>{"m"});
}

TEST(TextLoad, RegionPointersAndGlobals) {
  auto image = ov_test::text_image(3);
  // The total and the two words below get starting values, so that adding to the first and
  // clearing the others can be told apart from leaving them alone.
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kAllocationTotal, 100));
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kLoadWord1, 7));
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kLoadWord2, 8));
  ASSERT_TRUE(text::init_langue(image, ov_test::standard_textes_txt(2), 0));
  // A message costs 260 bytes, 4 for its pointer and 256 for its slot. The region is sized by the
  // capacity of 3, not by the two messages loaded.
  EXPECT_EQ(image.region_length(0x6000000), 3u * 260u);
  EXPECT_EQ(*image.u32(ov_core::memory_map::kTextTablePointer), 0x6000000u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kMessageCount), 2u);  // the count, no longer the capacity
  EXPECT_EQ(*image.u32(ov_core::memory_map::kAllocationTotal), 100u + 780u);
  EXPECT_EQ(*image.u32(ov_core::memory_map::kLoadWord1), 0u);
  EXPECT_EQ(*image.u32(ov_core::memory_map::kLoadWord2), 0u);
  // The slots begin after the three pointers, at +12. The pointer of the unused third slot is
  // filled in as well.
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(*image.u32(0x6000000 + 4 * k), 0x6000000u + 12u + 256u * k);
  EXPECT_EQ(*image.u8(0x6000000 + 12 + 512), 0u);  // the unused slot is empty
  EXPECT_EQ(loaded(image), (std::vector<std::string>{"Mensagem 0", "Mensagem 1"}));
}

TEST(TextLoad, ErrorsLeaveTheImageUnchanged) {
  // One byte more than the longest message that loads: the 255-byte piece is full before its LF is
  // reached.
  const std::string line255(255, 'y');
  const auto unported = [](const char* t, u32 a) { return EngineError::unported_callee(t, a); };
  const EngineError missing =
      unported("InitTextLangue: missing FRANCAIS section (native search cannot finish)", 0x478ED9);
  const EngineError oversize = unported("InitTextLangue: unterminated/oversize native message line", 0x47929E);
  // The capacity is part of the case because two of the errors depend on it: four messages for
  // three slots, and no slots at all. A last message without LF gets the same error as one that is
  // too long.
  const struct {
    const char* name;
    Bytes file;
    u16 capacity;
    EngineError error;
  } cases[] = {
      {"empty file", {}, 4, missing},
      {"no section", file_of("[ENGLISH]\na\n"), 4, missing},
      {"section behind ctrl-z", file_of("\x1A[FRANCAIS]\na\n"), 4, missing},
      {"short section line", file_of("[FRANCAI\n"), 4, missing},
      {"255-byte message", file_of("[FRANCAIS]\n" + line255 + "\n"), 4, oversize},
      {"last message without LF", file_of("[FRANCAIS]\na\nb"), 4, oversize},
      {"too many messages", ov_test::standard_textes_txt(4), 3,
       unported("InitTextLangue: native text allocation exhausted", 0x4792B8)},
      {"zero capacity", ov_test::standard_textes_txt(1), 0,
       unported("InitTextLangue: empty allocation capacity", 0x479394)},
  };
  for (const auto& c : cases) {
    auto image = ov_test::text_image(c.capacity);
    // The image is compared with a copy as well, but a value written and then put back would pass
    // that comparison; the log would still show the write.
    image.begin();  // the undo log shows that nothing was written
    const auto before = image;
    const auto result = text::init_langue(image, c.file, 0);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << result.error().display();
    EXPECT_EQ(image, before) << c.name;
    EXPECT_TRUE(image.undo_log().empty()) << c.name;
    // No region may have been declared either, so the refusal has to come before the text region
    // is created.
    EXPECT_FALSE(image.layout_changed()) << c.name;
    image.commit();
  }
}

TEST(TextLoad, OnlyOnceAndOnlyTheBundledLanguage) {
  // The language number 1 is refused while no table is loaded, and the same image then accepts 0,
  // so the refusal left nothing behind that blocks a load.
  auto image = ov_test::text_image(4);
  EXPECT_EQ(
      text::init_langue(image, ov_test::standard_textes_txt(1), 1).error(),
      EngineError::unported_callee("InitTextLangue: only the bundled PT-BR FRANCAIS section is ported", 0x478EA8));
  ASSERT_TRUE(text::init_langue(image, ov_test::standard_textes_txt(1), 0));
  // Taken after the first load: the second attempt must fail and keep the loaded texts as they
  // are.
  const auto loaded_once = image;
  EXPECT_EQ(text::init_langue(image, ov_test::standard_textes_txt(1), 0).error(),
            EngineError::unported_callee("InitTextLangue: text table already loaded", 0x479383));
  EXPECT_EQ(image, loaded_once);
}

TEST(TextLoad, RegionClashIsAMemoryError) {
  auto image = ov_test::text_image(4);
  // Four slots need 1040 bytes, up to 0x600040F. This single byte sits on the last of them, so the
  // smallest possible overlap is enough for the error.
  ASSERT_TRUE(image.declare(0x6000000 + 4 * 260 - 1, Bytes(1, 0)));
  const auto before = image;
  EXPECT_EQ(text::init_langue(image, ov_test::standard_textes_txt(1), 0).error(), EngineError::overlapping_regions());
  EXPECT_EQ(image, before);
}

TEST(TextGetMessage, UsesTheLow16BitsAndThePointerTable) {
  // The capacity of 8 puts 32 bytes of pointers before the slots and makes the region 2080 bytes
  // long. Message 520 would have its pointer at 4 * 520 = 2080, the first byte past the end.
  auto image = ov_test::text_image(8);
  EXPECT_EQ(text::get(image, 0).error(),
            EngineError::unported_callee("TextGetMessage with the text table pointer 0x5099a4 = 0 (texts not loaded)",
                                         0x478A47));
  ASSERT_TRUE(text::init_langue(image, ov_test::standard_textes_txt(6), 0));
  // 0x10005 has 5 in its low half; the upper half is dropped.
  EXPECT_EQ(*text::get(image, 0x10005), *text::get(image, 5));
  EXPECT_EQ(*text::get(image, 5), 0x6000000u + 32u + 5u * 256u);
  // Past the count but inside the region: whatever the table holds.
  EXPECT_EQ(*text::get(image, 7), 0x6000000u + 32u + 7u * 256u);
  // Past the table: the first bytes of slot 0 ("Mens") read as an address.
  EXPECT_EQ(*text::get(image, 8), 0x736E654Du);
  // Past the region: the image's own error.
  EXPECT_EQ(text::get(image, 520).error(), EngineError::undeclared_access(0x6000000 + 8 * 260, 4));
}

TEST(TextGetMessage, OnARegisterRecord) {
  // A type local to this test is accepted by get_registers, so the function depends on the field
  // names and not on one particular record type.
  struct Regs {
    u32 eax = 0, edx = 0, ebx = 0, ecx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
  };
  auto image = ov_test::text_image(8);
  ASSERT_TRUE(text::init_langue(image, ov_test::standard_textes_txt(3), 0));
  // The initialisers follow the declaration order, in which edx and ebx come before ecx. The upper
  // half of eax is filled to show that message 2 is chosen from the low half.
  Regs in{0xABCD0002, 1, 2, 3, 4, 5, 6, 0x1000};
  const auto out = text::get_registers(image, in);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->eax, *text::get(image, 2));
  // The stack pointer moves up by 4, as when a near return takes its address off the stack. The
  // input value was 0x1000.
  EXPECT_EQ(out->esp, 0x1004u);
  // edx and ebp held different numbers on entry, so a register that was overwritten or swapped
  // would show here.
  EXPECT_EQ(out->edx, 1u);
  EXPECT_EQ(out->ebp, 6u);
}

TEST(TextTableFuzzSeeds, MatchTheFixtureKit) {
  // The seeds are compared with what the fixture kit produces; a non-empty result describes the
  // difference and is printed by the check below.
  const std::string diff = ov_test::sync_fuzz_seeds("text_table_fuzz");
  if (diff == "no source tree") GTEST_SKIP() << diff;
  EXPECT_EQ(diff, "");
}

}  // namespace

}  // namespace text_test
