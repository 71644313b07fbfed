// CMP banks decode into colour and mask planes; every malformed bank is
// refused with its text and leaves the list as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "render/sprite_bank.hpp"
#include "testkit/cmp_writer.hpp"

namespace sprite_bank_test {

namespace {

namespace sb = ov_core::sprite_bank;
using ov_core::Bytes;
using ov_core::u16;
using ov_core::u8;
using ov_test::CmpEntry;

// The entries are copied into a vector because an initializer_list is not itself the container
// handed to cmp_bank.
Bytes bank_of(std::initializer_list<CmpEntry> entries) {
  const std::vector<CmpEntry> list(entries);
  return ov_test::cmp_bank(list);
}

// The error text of decoding `bank`, or "" when it decodes.
std::string refusal(const Bytes& bank, const sb::Texts& texts = sb::kGameTexts, sb::Rules rules = {}) {
  // A fresh list for each call, so a size of 0 after a refusal proves that nothing from this bank
  // was kept, not even the sprites before the bad one.
  sb::Sprites sprites;
  const auto r = sprites.append_bank(bank, rules, texts);
  if (r) return "";
  // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
  // in a function returning std::string.
  EXPECT_EQ(sprites.size(), 0u) << "a refused bank appends nothing";
  return std::string(r.error().text());
}

TEST(SpriteBank, CommandsFillColourAndMaskPlanes) {
  // Row 0: skip 1, literal of 2; row 1: literal 1 (0xFF), skip 2.
  const Bytes bank = bank_of({{3, 2, {0x01, 0xFE, 7, 8, 0xFF, 9, 0x02}}});
  sb::Sprites sprites;
  ASSERT_TRUE(sprites.append_bank(bank, {}, sb::kGameTexts));
  ASSERT_EQ(sprites.size(), 1u);
  const sb::Sprite& s = *sprites.at(0);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.height, 2);
  // Planes are stored row by row, so with width 3 index 3 is the first pixel of row 1. Skipped
  // pixels hold 0 in both planes; only the mask tells them from a literal pixel of colour 0.
  EXPECT_EQ(Bytes(s.colour, s.colour + 6), (Bytes{0, 7, 8, 9, 0, 0}));
  EXPECT_EQ(Bytes(s.mask, s.mask + 6), (Bytes{0, 0xFF, 0xFF, 0xFF, 0, 0}));
  // The raw view holds the seven payload bytes still encoded, without the bank's headers.
  EXPECT_EQ(Bytes(s.raw.begin(), s.raw.end()), (Bytes{0x01, 0xFE, 7, 8, 0xFF, 9, 0x02}));
  EXPECT_TRUE(s.opaque(0, 1));
  EXPECT_FALSE(s.opaque(0, 0));
  EXPECT_FALSE(s.opaque(3, 0)) << "outside the sprite";
  EXPECT_EQ(sprites.at(1), nullptr);
}

TEST(SpriteBank, LiteralLengthsAndSkipsToTheRowEnd) {
  // A command above 0x80 copies 256 minus its value: 0x81 is 129, giving 127 pixels, the longest
  // literal, as 0x80 itself is refused.
  Bytes long_run = {0x81};
  // Each pixel's value equals its index, so reading 126 at index 126 shows the run reached its end
  // without shifting.
  for (int i = 0; i < 127; ++i) long_run.push_back(static_cast<u8>(i));
  const Bytes bank = bank_of({{127, 1, long_run}, {32, 2, {0x20, 0x20}}, {1, 1, {0xFF, 5, 0, 0}}});
  sb::Sprites sprites;
  ASSERT_TRUE(sprites.append_bank(bank, {}, sb::kGameTexts));
  EXPECT_EQ(sprites.at(0)->colour[126], 126) << "0x81 copies 127 pixels";
  const sb::Sprite& skipped = *sprites.at(1);
  EXPECT_TRUE(std::all_of(skipped.mask, skipped.mask + 64, [](u8 m) { return m == 0; }))
      << "a skip of the whole width completes a transparent row";
  EXPECT_EQ(sprites.at(2)->colour[0], 5) << "0xFF copies one pixel; zero padding after the last row is accepted";
}

TEST(SpriteBank, EachFormatErrorHasItsText) {
  struct Case {
    const char* what;
    Bytes bank;
    const char* game;
    const char* shell;
  };
  Bytes header_cut = bank_of({{1, 1, {0xFF, 1}}});
  // Keeps the two count bytes and seven bytes of the sprite header, one cut short of a whole
  // header.
  header_cut.resize(2 + 7);
  Bytes payload_cut = bank_of({{1, 1, {0xFF, 1}}});
  // The header still claims two payload bytes while the bank has only one left.
  payload_cut.pop_back();
  Bytes extra = bank_of({{1, 1, {0xFF, 1}}});
  // Even a zero is refused here: padding is accepted inside a sprite's payload, not after the last
  // sprite.
  extra.push_back(0);
  // Each bank breaks one rule. 0xFD asks for 3 pixels in a row of 2 with all 3 bytes present, so
  // the width is what fails; 0xFE asks for 2 pixels, which fit, but one byte follows, so the
  // payload is what fails.
  const Case cases[] = {
      {"no count", {1}, "truncated CMP", "shell CMP header"},
      {"sprite header cut", header_cut, "truncated CMP", "shell CMP header"},
      {"payload past the bank", payload_cut, "CMP payload", "shell CMP payload"},
      {"payload ends mid-row", bank_of({{2, 1, {0x01}}}), "CMP command", "shell CMP command"},
      {"command 0x80", bank_of({{2, 1, {0x80}}}), "CMP 0x80", "shell CMP0x80"},
      {"skip past the width", bank_of({{2, 1, {0x03}}}), "CMP row overflow", "shell CMP row overflow"},
      {"literal past the width", bank_of({{2, 1, {0xFD, 1, 2, 3}}}), "CMP row overflow", "shell CMP row overflow"},
      {"literal past the payload", bank_of({{2, 1, {0xFE, 1}}}), "CMP literal", "shell CMP literal"},
      {"non-zero after the last row", bank_of({{1, 1, {0xFF, 1, 0, 4}}}), "CMP trailing data",
       "shell CMP trailing bytes"},
      {"byte after the last sprite", extra, "CMP trailing bank data", "shell CMP trailing bank bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.bank), c.game) << c.what;
    // The same faults must be caught with no expected count and empty sprites allowed; only the
    // wording differs.
    EXPECT_EQ(refusal(c.bank, sb::kShellTexts, sb::Rules{std::nullopt, false}), c.shell) << c.what;
  }
}

TEST(SpriteBank, GameBanksRefuseEmptyOrHugeSpritesAndWrongCounts) {
  EXPECT_EQ(refusal(bank_of({{0, 4, {}}})), "CMP dimensions");
  EXPECT_EQ(refusal(bank_of({{4, 0, {}}})), "CMP dimensions");
  // 4097 x 4097 is 16,785,409, just over the limit of 4096 x 4096.
  EXPECT_EQ(refusal(bank_of({{4097, 4097, {}}})), "CMP dimensions") << "more than 16,777,216 pixels";
  EXPECT_EQ(refusal(bank_of({{1, 1, {0xFF, 1}}}), sb::kGameTexts, sb::Rules{u16{2}, true}), "CMP count");
  // The front end's banks accept empty sprites.
  sb::Sprites sprites;
  // With height 0 there are no rows to fill, so the two zero bytes of the second sprite count as
  // padding.
  ASSERT_TRUE(
      sprites.append_bank(bank_of({{0, 3, {}}, {3, 0, {0, 0}}}), sb::Rules{std::nullopt, false}, sb::kShellTexts));
  EXPECT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites.at(0)->width, 0);
}

TEST(SpriteBank, AHugeHeaderWithAShortPayloadFailsWithoutItsPlanes) {
  // 65,535 x 65,535 would be 4 GiB of planes; two rows of commands end the
  // payload. The header alone is refused: far more pixels than the bank's bytes allow.
  Bytes two_rows;
  // 516 skips of 127 make 65,532 and a skip of 3 completes the 65,535 pixels, so each row takes
  // 517 bytes. At height 3 both rows decode and the third finds no command left.
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 516; ++k) two_rows.push_back(0x7F);
    two_rows.push_back(0x03);
  }
  EXPECT_EQ(refusal(bank_of({{0xFFFF, 0xFFFF, two_rows}}), sb::kShellTexts, sb::Rules{std::nullopt, false}),
            "shell CMP header");
  // Within what the bank allows, the short payload is what is refused.
  EXPECT_EQ(refusal(bank_of({{0xFFFF, 3, two_rows}}), sb::kShellTexts, sb::Rules{std::nullopt, false}),
            "shell CMP command");
}

TEST(SpriteBank, ABankDecodesToAtMostASmallMultipleOfItsSize) {
  // Rows of one skip command each: 127 transparent pixels per byte of the bank.
  const auto skip_rows = [](u16 width, u16 height) { return CmpEntry{width, height, Bytes(height, u8(width))}; };
  // An empty refusal means the bank must decode. 127 x 65,535 is 8,322,945 pixels from about 64
  // KiB and is refused, while 127 x 8,000 has the same ratio but only 1,016,000 pixels and passes.
  const struct {
    const char* what;
    std::vector<CmpEntry> sprites;
    const char* refusal;
  } cases[] = {
      {"one sprite, 127 pixels a byte", {skip_rows(127, 0xFFFF)}, "shell CMP header"},
      {"sixteen pixels a byte", {skip_rows(16, 0xFFFF), skip_rows(16, 0xFFFF)}, ""},
      {"a few screens whatever the size", {skip_rows(127, 8000)}, ""},
      {"many sprites together", std::vector<CmpEntry>(40, skip_rows(100, 0xFFFF)), "shell CMP header"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(ov_test::cmp_bank(c.sprites), sb::kShellTexts, sb::Rules{std::nullopt, false}), c.refusal)
        << c.what;
  }
}

TEST(SpriteBank, ARefusedBankLeavesEarlierBanksWhole) {
  sb::Sprites sprites;
  ASSERT_TRUE(sprites.append_bank(bank_of({{1, 1, {0xFF, 42}}}), {}, sb::kGameTexts));
  // The first sprite of this bank is valid and the second fails on 0x80, so the valid one must be
  // dropped too. Its pixel is 1, which keeps it distinct from the 42 already in the list.
  EXPECT_FALSE(sprites.append_bank(bank_of({{1, 1, {0xFF, 1}}, {2, 1, {0x80}}}), {}, sb::kGameTexts));
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites.at(0)->colour[0], 42);
}

// Room reserved for banks ahead of their appends changes nothing they decode
// to or refuse, whatever their headers claim: the same banks appended with
// and without it give the same sprites and the same refusals.
TEST(SpriteBank, RoomReservedAheadChangesNoSpriteOrRefusal) {
  Bytes cut = bank_of({{2, 2, {0xFE, 1, 2, 0xFE, 3, 4}}, {1, 1, {0xFF, 5}}});
  cut.pop_back();  // the last payload one byte short
  // Good banks stand first and last, so the run also shows that appending still works after
  // refusals.
  const Bytes banks[] = {
      bank_of({{3, 2, {0x01, 0xFE, 7, 8, 0xFF, 9, 0x02}}, {1, 1, {0xFF, 6}}}),
      bank_of({{0xFFFF, 0xFFFF, {0x7F}}}),  // claims 4 GiB of pixels
      cut,
      {},
      bank_of({{2, 1, {0xFE, 10, 11}}}),
  };
  const std::vector<ov_core::ByteView> views(std::begin(banks), std::end(banks));
  const auto decode = [&](bool reserve) {
    sb::Sprites sprites;
    // Room is asked for all five banks at once, including those that will be refused later.
    if (reserve) sprites.reserve(views);
    std::vector<std::string> out;
    for (const ov_core::ByteView bank : views) {
      const auto r = sprites.append_bank(bank, sb::Rules{std::nullopt, false}, sb::kShellTexts);
      out.push_back(r ? "appended" : std::string(r.error().text()));
    }
    // Sprites are written after all the outcomes, so the first five strings line up with the banks
    // by index.
    for (const sb::Sprite& s : sprites.all()) {
      // Widening the first factor makes the whole product a size_t.
      const std::size_t n = std::size_t{s.width} * s.height;
      out.push_back(std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                    std::string(s.colour, s.colour + n) + "|" + std::string(s.mask, s.mask + n) + "|" +
                    std::string(s.raw.begin(), s.raw.end()));
    }
    return out;
  };
  const std::vector<std::string> plain = decode(false);
  // Equality alone would also hold if both runs were wrong in the same way, so the lines below pin
  // the expected results.
  EXPECT_EQ(decode(true), plain);
  EXPECT_EQ(plain[1], "shell CMP header");
  EXPECT_EQ(plain[2], "shell CMP payload");
  // Five outcomes, then two sprites from the first bank and one from the last.
  EXPECT_EQ(plain.size(), 5u + 3u) << "three sprites from the two whole banks";
}

}  // namespace

}  // namespace sprite_bank_test
