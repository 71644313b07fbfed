/*
 * Checks how start-up settings, parsed from INI text, end up as bytes in an image of the game's
 * memory. The first tests drive the small readers (strings, damage items, damage lists, names) on
 * little hand-made regions. The later ones run whole table loaders on an image prepared by the
 * fixture and read the result back through raw record offsets. Section names are taken from
 * strings held in the image, so INI and image must be built from the same texts. Failures are
 * compared as error values, which mostly carry the address of the byte or field that could not be
 * filled.
 */
#include "mission/type_tables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "testkit/legacy_files.hpp"

namespace type_tables_test {

namespace {

namespace tt = ov_core::type_tables;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::mission_ini::MissionIni;
using ov_test::IniFile;
using ov_test::TypeTableTexts;

// Built on the first call and then shared as a const reference. A test that needs other texts has
// to take its own copy, as the invention test does.
const TypeTableTexts& texts() {
  static const TypeTableTexts t = TypeTableTexts::standard();
  return t;
}

MissionIni ini_of(const IniFile& f) { return MissionIni::parse(f.bytes()); }

// Dereferences the result without a check, so it suits addresses whose string is known to be
// readable; a test of a failing read calls tt::string itself.
std::string c_string(const MemoriaJogo& image, u32 address) { return *tt::string(image, address); }

// Two reads: the global holds the address of a pointer table, and entry `list` of that table, 4
// bytes wide, holds the address of the list. List 26 is therefore found through the entry at
// offset 104.
u32 damage_list(const MemoriaJogo& image, u32 list) {
  return *image.u32(*image.u32(ov_core::memory_map::kDamageListPointers) + 4 * list);
}

// Copies the bytes out, so the result does not change with later writes to the image.
Bytes bytes_at(const MemoriaJogo& image, u32 address, std::size_t n) { return *image.read_copy(address, n); }

// --- Legacy strings ---------------------------------------------------------------

TEST(TypeTableStrings, ReadUpToTheirNul) {
  // The region covers 0x1000 to 0x112B; the last case below depends on this exact end.
  auto image = ov_test::image_with({{0x1000, 300}});
  // The explicit length 4 keeps the NUL in the std::string; built from the bare literal it would
  // hold three bytes.
  ASSERT_TRUE(image.write(0x1000, ov_test::bytes_of(std::string("abc\0", 4))));
  EXPECT_EQ(*tt::string(image, 0x1000), "abc");
  // 0x1003 is the NUL itself: an empty string is a valid result, not an error.
  EXPECT_EQ(*tt::string(image, 0x1003), "");
  // 255 bytes and a NUL: fine; 256 bytes without NUL: refused.
  ASSERT_TRUE(image.write(0x1004, Bytes(255, 'x')));
  // The x bytes end at 0x1102, so the terminator is the untouched byte at 0x1103. The next write
  // covers that byte too, which leaves no NUL among the 256 bytes examined.
  EXPECT_EQ(tt::string(image, 0x1004)->size(), 255u);
  ASSERT_TRUE(image.write(0x1004, Bytes(256, 'x')));
  // An overlong string is reported at its start address, whereas a string that leaves the region
  // is reported at the first byte outside it.
  EXPECT_EQ(tt::string(image, 0x1004).error(), EngineError::incomplete_field(0x1004));
  // Running off the end of the region.
  ASSERT_TRUE(image.write(0x1000 + 290, Bytes(10, 'y')));
  // The ten bytes fill offsets 290 to 299, the end of the region, so the search for the NUL fails
  // on the one-byte read at offset 300.
  EXPECT_EQ(tt::string(image, 0x1000 + 290).error(), EngineError::undeclared_access(0x1000 + 300, 1));
}

// --- Damage lists -------------------------------------------------------------------

TEST(DamageItems, ParseAsSignedDecimalsWithUnicodeBlanks) {
  // Some literals are split after a hex escape because the escape would otherwise swallow the
  // digits that follow it: "\xA0" and "12" must stay separate tokens. The smallest value is
  // written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
  const struct {
    const char* item;
    std::optional<i32> value;
  } cases[] = {
      {"5", 5},
      {" 5 ", 5},
      {"\t-1\r", -1},
      {"+7", 7},
      {"\xC2\xA0"
       "12\xE3\x80\x80",
       12},  // no-break space, ideographic space
      {"\x0B"
       "3",
       3},  // VT is white space here
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"5a", std::nullopt},
      {"+-1", std::nullopt},
      {"\xFF"
       "1",
       std::nullopt},               // invalid UTF-8
      {"1\xC0\x80", std::nullopt},  // overlong NUL
      {"\xED\xA0\x80"
       "1",
       std::nullopt},                  // surrogate
      {"\xEF\xBC\x91", std::nullopt},  // full-width digit one
  };
  // The item is printed between quotes so that blanks show in a failure message.
  for (const auto& c : cases) EXPECT_EQ(tt::parse_damage_item(c.item), c.value) << '"' << c.item << '"';
}

// The items are -1, 300, 2, 3 and so on up to 26. The first two lie outside a byte's range and
// show the cut: -1 becomes 0xFF and 300 (0x12C) becomes 0x2C.
TEST(DamageList, StoresTheLow8BitsOfTwentySevenItems) {
  // Kept const and copied by each block, so bytes left by one list cannot make the next check
  // pass. It is longer than a list so that the byte after item 27 can be inspected.
  const auto image0 = ov_test::image_with({{0x2000, 64}});
  const auto list = [](const std::string& degat) { return MissionIni::parse("[s]\ndegat=" + degat + "\n"); };
  std::string items27;
  for (int k = 0; k < 27; ++k) items27 += (k ? "," : "") + std::to_string(k == 0 ? -1 : k == 1 ? 300 : k);

  {
    auto image = image0;
    // The section is written [s] but asked for as S, so the lookup must ignore case.
    ASSERT_TRUE(tt::damage(image, list(items27 + ",28"), "S", 0x2000));  // the 28th item is ignored
    const Bytes got = bytes_at(image, 0x2000, 28);
    EXPECT_EQ(got[0], 0xFF);
    EXPECT_EQ(got[1], 300 & 0xFF);
    EXPECT_EQ(got[26], 26);
    EXPECT_EQ(got[27], 0);  // nothing past the list
  }
  {
    auto image = image0;
    ASSERT_TRUE(tt::damage(image, list("'" + items27 + "'"), "s", 0x2000));  // quotes removed
    // Had the opening quote stayed, the first item would read '-1 and fail to parse.
    EXPECT_EQ(*image.u8(0x2000), 0xFF);
  }
  {
    auto image = image0;
    ASSERT_TRUE(tt::damage(image, list(items27 + ",junk,,"), "s", 0x2000));  // junk after the 27th is not read
  }
}

// Two kinds of failure are told apart. An item that is present but empty or unreadable gives
// incomplete_field at the address where its byte would go, that is 0x2000 plus its index. A list
// that simply ends too early gives the truncated error. A trailing comma moves a 26-item list from
// the second kind to the first, because it opens an empty 27th item at index 26.
TEST(DamageList, MalformedListsGiveTheirErrors) {
  std::string items26;
  for (int k = 0; k < 26; ++k) items26 += (k ? "," : "") + std::to_string(k);
  // A first item of 231 bytes leaves room for only ten items in 249 bytes.
  const std::string long_list =
      std::string(230, '0') + "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27";
  // In the long case, 230 zeros and a 1 take 231 bytes, items 2 to 9 take 16 more, and the last
  // two bytes of the 249 are a comma and the 1 of 10. The tenth item thus reads as 1 and there is
  // no eleventh.
  const auto truncated = EngineError::unported_callee("startup truncated DEGAT list", 0x48C41C);
  const struct {
    const char* name;
    std::string file;
    EngineError error;
  } cases[] = {
      {"missing key", "[s]\nother=1\n", EngineError::incomplete_field(0x2000)},
      {"empty value", "[s]\ndegat=\n", EngineError::incomplete_field(0x2000)},
      {"26 items", "[s]\ndegat=" + items26 + "\n", truncated},
      {"26 items and a comma", "[s]\ndegat=" + items26 + ",\n", EngineError::incomplete_field(0x2000 + 26)},
      {"empty second item", "[s]\ndegat=1,,3\n", EngineError::incomplete_field(0x2001)},
      {"bad fifth item", "[s]\ndegat=1,2,3,4,x5\n", EngineError::incomplete_field(0x2004)},
      {"one item", "[s]\ndegat=1\n", truncated},
      {"cut to 249 bytes", "[s]\ndegat=" + long_list + "\n", truncated},
  };
  for (const auto& c : cases) {
    // Exactly 27 bytes, one for each item, so the region has no spare room behind the list.
    auto image = ov_test::image_with({{0x2000, 27}});
    const auto result = tt::damage(image, MissionIni::parse(c.file), "S", 0x2000);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << result.error().display();
  }
}

// --- Names ---------------------------------------------------------------------------

TEST(TypeNames, RewrittenFromTheirOwnSection) {
  // The name in memory is both the section to look up and the field to overwrite. The lookup
  // ignores case, and a pair of enclosing quotes is dropped, while a single quote character counts
  // as the name itself.
  const struct {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"NAME in single quotes", "[Old]\nname='ABC'\n", "ABC"},
      {"NAME in double quotes", "[old]\nNAME=\"Q\"\n", "Q"},
      {"no NAME keeps the built-in name", "[other]\nname=X\n", "Old"},
      {"40 characters cut to 29", "[old]\nname=" + std::string(40, 'n') + "\n", std::string(29, 'n')},
      {"a lone quote stays", "[old]\nname='\n", "'"},
  };
  for (const auto& c : cases) {
    auto image = ov_test::image_with({{0x3000, 64}});
    // The z bytes after the NUL are there to be noticed: if the rewrite left out its own NUL, the
    // 29-character name would run on into them.
    ASSERT_TRUE(
        image.write(0x3000, ov_test::bytes_of(std::string("Old") + std::string(1, '\0') + std::string(36, 'z'))));
    ASSERT_TRUE(tt::name(image, MissionIni::parse(c.file), 0x3000)) << c.name;
    EXPECT_EQ(c_string(image, 0x3000), c.expected) << c.name;
  }
  // A long built-in name without a NAME key is cut to 29 bytes too.
  auto image = ov_test::image_with({{0x3000, 64}});
  ASSERT_TRUE(image.write(0x3000, Bytes(40, 'L')));
  // An empty INI has no section for this name, so the name itself is the default and goes through
  // the same cut.
  ASSERT_TRUE(tt::name(image, MissionIni(), 0x3000));
  EXPECT_EQ(c_string(image, 0x3000), std::string(29, 'L'));
}

// --- Whole tables ------------------------------------------------------------------------

TEST(UnitTypes, FieldsDefaultsAndDamageLists) {
  auto image = ov_test::type_table_image(texts());
  IniFile f = ov_test::standard_ostvar_ini(texts());
  // 7 is stored as 7 * 7 = 49, and 0x1FF loses its high bit to become 0xFF. The lower-case key
  // shows that key lookup ignores case as well.
  f.set(texts().unit_names[3], "PORTEE", 7).set(texts().unit_names[3], "blindage", 0x1FF);
  f.set(texts().unit_names[3], "Name", "'Arqueiro'").set(texts().unit_profile_section, texts().unit_profile_key, -1);
  ASSERT_TRUE(tt::unit_types(image, ini_of(f)));

  const u32 r3 = tt::unit_type(3);
  EXPECT_EQ(*image.u16(r3 + 44), 49u);   // squared
  EXPECT_EQ(*image.u8(r3 + 11), 0xFFu);  // low 8 bits
  EXPECT_EQ(c_string(image, r3 + 12), "Arqueiro");
  // The setting of -1 is stored as its low 16 bits.
  EXPECT_EQ(*image.u16(ov_core::memory_map::kUnitProfile), 0xFFFFu);
  // Type 4 takes every default, and keeps its built-in name.
  const u32 r4 = tt::unit_type(4);
  // Pairs of record offset and expected default. The 1 at offset 44 is the squared field, where
  // the square cannot be seen.
  const std::vector<std::pair<u32, u32>> defaults = {{11, 5},  {42, 5}, {44, 1}, {46, 3000}, {48, 100},
                                                     {0, 120}, {2, 1},  {6, 1},  {4, 1}};
  for (const auto& [offset, value] : defaults) {
    // Offset 11 is a single byte with the name starting right after it at 12, so a 16-bit read
    // would mix in the first letter.
    const u32 got = offset == 11 ? *image.u8(r4 + offset) : *image.u16(r4 + offset);
    EXPECT_EQ(got, value) << "offset " << offset;
  }
  EXPECT_EQ(c_string(image, r4 + 12), texts().unit_names[4]);
  // Damage lists: list t for unit type t, list 26 for MINE.
  const auto items = ov_test::damage_items(4);
  EXPECT_EQ(*image.u8(damage_list(image, 4) + 2), items[2]);
  // Lists lie 0x1000 apart from 0x40363000, so list 26 is at 0x40363000 + 0x1A000 = 0x4037D000.
  EXPECT_EQ(damage_list(image, 26), 0x4037D000u);
  EXPECT_EQ(*image.u8(0x4037D000 + 5), ov_test::damage_items(26)[5]);
}

// The address in the error identifies both the list and the item: an empty MINE list fails at item
// 0 of list 26, and the x in 1,2,x fails at item 2 of list 5.
TEST(UnitTypes, MissingDamageListsNameTheirBlock) {
  {
    auto image = ov_test::type_table_image(texts());
    IniFile f = ov_test::standard_ostvar_ini(texts());
    f.set("MINE", "DEGAT", "");
    EXPECT_EQ(tt::unit_types(image, ini_of(f)).error(), EngineError::incomplete_field(0x4037D000));
  }
  {
    auto image = ov_test::type_table_image(texts());
    IniFile f = ov_test::standard_ostvar_ini(texts());
    f.set(texts().unit_names[5], "DEGAT", "1,2,x");
    EXPECT_EQ(tt::unit_types(image, ini_of(f)).error(), EngineError::incomplete_field(0x40363000 + 0x5000 + 2));
  }
  {
    // A unit type name without NUL within 256 bytes.
    auto image = ov_test::type_table_image(texts());
    // Written from the start of the record, 300 bytes leave 288 of them from the name at offset 12
    // onwards, more than the 256 that are searched for a NUL.
    ASSERT_TRUE(image.write(tt::unit_type(0), Bytes(300, 'u')));
    EXPECT_EQ(tt::unit_types(image, ini_of(ov_test::standard_ostvar_ini(texts()))).error(),
              EngineError::incomplete_field(tt::unit_type(0) + 12));
  }
}

// Unlike unit types, a spell field without a key falls back to what the image already holds, so
// the test plants values first and checks that they survive.
TEST(SpellTypes, DefaultsAreTheCurrentValues) {
  auto image = ov_test::type_table_image(texts());
  const u32 s0 = tt::spell_type(0);
  const u32 s1 = tt::spell_type(1);
  // Offset 12 is read as 8 bits but written as 16: 0xAB07 gives the default 7, and storing 0x0007
  // clears byte 13. A value from the INI keeps both bytes, so 300 is stored as 0x2C, 0x01.
  ASSERT_TRUE(image.set_u16(s0 + 12, 0xAB07));  // the default reads only the low byte
  ASSERT_TRUE(image.set_u16(s0 + 4, 1234));
  ASSERT_TRUE(image.set_u16(s0 + 14, 3));
  ASSERT_TRUE(image.set_u16(s1 + 14, 3));
  IniFile f;
  f.set(texts().spell_names[1], texts().spell_keys[4], 300);  // offset 12
  f.set(texts().spell_names[1], texts().spell_keys[2], 4);    // offset 14, squared
  f.set(texts().spell_profile_sections[0], texts().spell_profile_keys[1], 77);
  ASSERT_TRUE(tt::spell_types(image, ini_of(f)));

  EXPECT_EQ(*image.u8(s0 + 12), 0x07u);
  EXPECT_EQ(*image.u8(s0 + 13), 0x00u);
  EXPECT_EQ(*image.u16(s0 + 4), 1234u);
  EXPECT_EQ(*image.u8(s1 + 12), 0x2Cu);
  EXPECT_EQ(*image.u8(s1 + 13), 0x01u);
  // The square of the INI's 4, not of the 3 planted above.
  EXPECT_EQ(*image.u16(s1 + 14), 16u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kSpellProfile1), 50u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kSpellProfile2), 77u);
}

TEST(SpellTypes, LegacySquaresTheBuiltInRangeToo) {
  // Legacy behaviour: the squared field's default is its current value, so a
  // range the INI leaves alone is squared again by every start-up.
  auto image = ov_test::type_table_image(texts());
  ASSERT_TRUE(image.set_u16(tt::spell_type(0) + 14, 3));
  ASSERT_TRUE(image.set_u16(tt::spell_type(2) + 14, 300));
  ASSERT_TRUE(tt::spell_types(image, MissionIni()));
  EXPECT_EQ(*image.u16(tt::spell_type(0) + 14), 9u);
  // 300 * 300 is 90000, which wraps to 24464 in 16 bits.
  EXPECT_EQ(*image.u16(tt::spell_type(2) + 14), (300u * 300u) & 0xFFFFu);
}

// Damage lists must be found under the built-in names even if the same INI renames the structure.
// The Renamed section holds a one-item list, so looking there would end in the truncated error
// rather than in wrong bytes.
TEST(StructureTypes, DamageListsUseTheNamesBeforeTheirRewrite) {
  auto image = ov_test::type_table_image(texts());
  IniFile f = ov_test::standard_ostvar_ini(texts());
  f.set(texts().structure_names[11], "NAME", "Renamed");
  f.set("Renamed", "DEGAT", "9");  // would fail if it were read
  f.set(texts().structure_names[0], "TMPSCONSTRUCTION", 70000);
  f.set(texts().structure_profile_sections[0], texts().structure_profile_keys[4], 0x30);
  ASSERT_TRUE(tt::structure_types(image, ini_of(f)));
  // The fixture numbers structure lists from 100, so structure 11 is given damage_items(111).
  EXPECT_EQ(*image.u8(ov_core::memory_map::kStructureDamageList11 + 3), ov_test::damage_items(111)[3]);
  EXPECT_EQ(*image.u8(ov_core::memory_map::kStructureDamageList10 + 3), ov_test::damage_items(110)[3]);
  EXPECT_EQ(c_string(image, tt::structure_type(11) + 19), "Renamed");
  const u32 t0 = tt::structure_type(0);
  // 70000 keeps its low 16 bits, 4464.
  EXPECT_EQ(*image.u16(t0 + 4), 70000u & 0xFFFFu);
  EXPECT_EQ(*image.u16(t0 + 12), 5u);
  EXPECT_EQ(*image.u16(t0 + 14), 5u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kNovaStepPeriod), 0x30u);
  // Addresses of 16-bit globals that take their defaults here, since the INI sets a different
  // profile key, the one read back just above.
  const std::vector<std::pair<u32, u32>> profile_defaults = {{0x4973EA, 512}, {0x495BF4, 512}, {0x496F92, 100},
                                                             {0x495BFC, 30},  {0x495C00, 7},   {0x495BFE, 7}};
  for (const auto& [address, value] : profile_defaults) EXPECT_EQ(*image.u16(address), value) << address;

  auto image2 = ov_test::type_table_image(texts());
  IniFile g = ov_test::standard_ostvar_ini(texts());
  g.set(texts().structure_names[10], "DEGAT", "1,2");
  EXPECT_EQ(tt::structure_types(image2, ini_of(g)).error(),
            EngineError::unported_callee("startup truncated DEGAT list", 0x48C41C));
}

// A section name is the branch prefix, cut to 11 bytes, followed by the item number without
// padding, such as 12 or 0.
TEST(InventionTypes, SectionsArePrefixPlusItemNumber) {
  // A copy, because the shared texts must not change for the other tests.
  TypeTableTexts t = texts();
  t.branch_prefixes[0] = "INVENTIONSXYZ";  // cut to 11 bytes: "INVENTIONSX"
  auto image = ov_test::type_table_image(t);
  IniFile f;
  f.set("INVENTIONSX12", "COUT", -1).set("inventionsx12", "EFFET", 256 + 7).set("INVENTIONSX12", "APPARITION", 3);
  f.set("INVENTIONSXYZ13", "COUT", 5);  // the uncut prefix is not a section of any item
  f.set(t.branch_prefixes[2] + "0", "PARAM3", 9);
  ASSERT_TRUE(tt::invention_types(image, ini_of(f)));

  const u32 item12 = tt::invention(0, 12);
  EXPECT_EQ(*image.u32(item12), 0xFFFFFFFFu);
  EXPECT_EQ(*image.u8(item12 + 6), 7u);
  EXPECT_EQ(*image.u8(item12 + 4), 3u);
  // Item 13 keeps the default cost, which shows that the section under the uncut prefix was not
  // used.
  EXPECT_EQ(*image.u32(tt::invention(0, 13)), 65000u);
  EXPECT_EQ(*image.u8(tt::invention(2, 0) + 9), 9u);
  // Defaults, with PARAM1 2 in branch 3 only.
  for (u32 c = 0; c < 4; ++c) {
    const u32 v = tt::invention(c, 29);
    EXPECT_EQ(*image.u32(v), 65000u);
    EXPECT_EQ(*image.u8(v + 4), 100u);
    EXPECT_EQ(*image.u8(v + 5), 100u);
    EXPECT_EQ(*image.u8(v + 6), 255u);
    EXPECT_EQ(*image.u8(v + 7), c == 3 ? 2u : 1u);
    EXPECT_EQ(*image.u8(v + 8), 0u);
  }
  // Bytes 10 and 11 are not written.
  ASSERT_TRUE(image.set_u16(tt::invention(1, 1) + 10, 0xBEEF));
  // Runs again over the filled table, with a marker planted in the two bytes behind the last
  // written field.
  ASSERT_TRUE(tt::invention_types(image, ini_of(f)));
  EXPECT_EQ(*image.u16(tt::invention(1, 1) + 10), 0xBEEFu);
}

// The stored seeds match the unsigned remainder by 0x7FFFFFFF: 0xFFFFFFFF is twice that number
// plus 1 and gives 1, and 0x7FFFFFFF itself gives 0. The other values do not depend on the seed.
TEST(AiTables, SeedAndConstants) {
  const struct {
    u32 seed;
    u32 stored;
  } seeds[] = {{0x7FFFFFFF, 0}, {0xFFFFFFFF, 1}, {12345, 12345}, {0x80000000, 1}};
  for (const auto& s : seeds) {
    auto image = ov_test::type_table_image(texts());
    ASSERT_TRUE(tt::ai_tables(image, s.seed));
    EXPECT_EQ(*image.u32(ov_core::memory_map::kAiSeed), s.stored) << s.seed;
    EXPECT_EQ(*image.u32(0x498C10), 2000u);
    EXPECT_EQ(*image.u32(ov_core::memory_map::kSurvivalWarPeriod), 10500u);
    EXPECT_EQ(*image.u32(ov_core::memory_map::kPotatoThreshold), 80u);
    EXPECT_EQ(*image.u32(ov_core::memory_map::kSideDecisionPeriod), 6000u);
  }
}

// Runs the five loaders one after another on one image, so a loader that spoilt the names or lists
// a later one needs would show up here.
TEST(TypeTables, StandardFixtureRunsInStartUpOrder) {
  auto image = ov_test::type_table_image(texts());
  const MissionIni ini = ini_of(ov_test::standard_ostvar_ini(texts()));
  ASSERT_TRUE(tt::spell_types(image, ini));
  ASSERT_TRUE(tt::unit_types(image, ini));
  ASSERT_TRUE(tt::structure_types(image, ini));
  ASSERT_TRUE(tt::invention_types(image, ini));
  ASSERT_TRUE(tt::ai_tables(image, 1));
  EXPECT_EQ(*image.u16(tt::spell_type(2) + 2), 25u);  // the timed-damage period planted by the fixture
  EXPECT_EQ(
      *tt::profile(image, ini, ov_core::memory_map::kSpellProfile1Section, ov_core::memory_map::kSpellProfile1Key, 50),
      50);
}

}  // namespace

}  // namespace type_tables_test
