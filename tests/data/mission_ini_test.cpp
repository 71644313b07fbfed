/*
 * Feeds short INI texts to MissionIni::parse and checks what the lookups give back. Sections and
 * keys are matched without regard to ASCII case; value returns the stored text, or nothing when
 * the pair is absent. The integer and string lookups work on the same parsed object and add a
 * fallback, number parsing, quote removal and a size limit. parse_integer is also tested on its
 * own, since it needs no parsed file.
 */
#include "data/mission_ini.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testkit/legacy_files.hpp"

namespace mission_ini_test {

namespace {

using ov_core::i32;
using ov_core::mission_ini::MissionIni;

// An empty optional in value means the pair must not be found, which differs from a key that is
// present with empty text.
struct LookupCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  std::optional<std::string> value;
};

TEST(MissionIniParse, LinesAreReadAsTheGameReadsThem) {
  // A hex escape ends at the first character that is not a hex digit, so \x1Ak is the byte 1A
  // followed by the letter k.
  const LookupCase cases[] = {
      {"key before any section is in the empty section", "A=1\n[s]\n", "", "a", "1"},
      {"blanks around every word", "[Unit ]\n Speed = 7 \n", "UNIT", "SPEED", "7"},
      {"first equals sign splits", "[s]\nKey=a=b\n", "s", "key", "a=b"},
      {"unclosed section keeps the current one", "[a]\n[broken\nk=1\n", "a", "k", "1"},
      {"unclosed section does not open a section", "[a]\n[broken\nk=1\n", "[broken", "k", std::nullopt},
      {"line without equals is skipped", "[a]\njust words\nk=2\n", "a", "just words", std::nullopt},
      {"semicolon comment", "[a]\n;k=1\n", "a", ";k", std::nullopt},
      {"hash comment", "[a]\n#k=1\n", "a", "#k", std::nullopt},
      {"ctrl-z comment", "[a]\n\x1Ak=1\n", "a", "\x1Ak", std::nullopt},
      {"later duplicate wins", "[s]\nk=1\nk=2\n", "s", "k", "2"},
      {"duplicate across reopened section wins", "[s]\nk=1\n[t]\n[S]\nk=3\n", "s", "k", "3"},
      {"tab, section, carriage return", "\t[Sec]\r\nx=1\r\n", "sec", "x", "1"},
      {"CR before LF is trimmed from values", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"text after the closing bracket is ignored", "[s] trailing\nk=1\n", "s", "k", "1"},
      {"[] selects the empty section", "[s]\n[]\nk=1\n", "", "k", "1"},
      {"empty key", "[s]\n=v\n", "s", "", "v"},
      {"empty value", "[s]\nk=\n", "s", "k", ""},
      {"last line needs no LF", "[s]\nk=end", "s", "k", "end"},
      {"VT is not white space", "[s]\n\x0Bk=1\n", "s", "\x0Bk", "1"},
      {"value keeps inner blanks and case", "[s]\nk = Hello  World\n", "s", "k", "Hello  World"},
      {"only ASCII letters are lowered", "[\xC3\x89T\xC3\x89]\nK\xC3\x89=1\n", "\xC3\x89t\xC3\x89", "k\xC3\x89", "1"},
      {"lone CR is not a line end", "[s]\rk=1\n", "s", "k", std::nullopt},
  };
  for (const auto& c : cases) {
    const MissionIni ini = MissionIni::parse(std::string_view(c.file));
    const auto v = ini.value(c.section, c.key);
    // Presence is settled first: if just one side held a value, a dereference below would be
    // invalid, so the test stops here.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.name;
    if (v) {
      EXPECT_EQ(std::string(*v), *c.value) << c.name;
    }
  }
}

TEST(MissionIniParse, KeepsBytesAsGiven) {
  // The length is given because the text holds a NUL: 4 bytes of header line, 2 for the key and
  // equals sign, 4 of value and the LF make 11.
  const std::string file("[s]\nk=\x00\xFF\x80z\n", 11);
  const MissionIni ini = MissionIni::parse(std::string_view(file));
  ASSERT_TRUE(ini.value("s", "k"));
  EXPECT_EQ(*ini.value("s", "k"), std::string_view("\x00\xFF\x80z", 4));
}

TEST(MissionIniParse, EmptyAndBlankFilesHoldNothing) {
  for (const char* file : {"", "\n\n", "   \t\r\n", "[only]\n", "; c\n# c\n"}) {
    EXPECT_EQ(MissionIni::parse(std::string_view(file)).size(), 0u) << file;
  }
}

TEST(MissionIniInteger, ParsesLeniently) {
  // Digits are read up to the first character that does not fit, and the low 32 bits are kept:
  // 4294967297 is 2^32 + 1 and gives 1, 2147483648 gives the smallest i32.
  const struct {
    const char* text;
    i32 expected;
  } cases[] = {
      {" -0x1F ", -31},
      {"+", 0},
      {"0x", 0},
      {"4294967297", 1},
      {"-", 0},
      {"12abc", 12},
      {"0x1G", 1},
      {"", 0},
      {"   ", 0},
      {"+7", 7},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -2147483647 - 1},
      {"0XfF", 255},
      {"x12", 0},
      {"-0x", 0},
      {"0", 0},
      {"007", 7},
      {"1 2", 1},
      {"0xFFFFFFFF", -1},
      {"--1", 0},
      {"\t42\r", 42},
      {"0x-1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MissionIni::parse_integer(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MissionIniInteger, FallbackOnlyWhenTheKeyIsAbsent) {
  // A key that is there with empty or non-numeric text gives 0, not the fallback. A missing
  // section counts as an absent key.
  const MissionIni ini = MissionIni::parse(std::string_view("[s]\nempty=\nbad=abc\nn=5\n"));
  EXPECT_EQ(ini.integer("s", "missing", 99), 99);
  EXPECT_EQ(ini.integer("S", "N", 99), 5);
  EXPECT_EQ(ini.integer("s", "empty", 99), 0);
  EXPECT_EQ(ini.integer("s", "bad", 99), 0);
  EXPECT_EQ(ini.integer("other", "n", -4), -4);
}

TEST(MissionIniString, QuotesAndCapacity) {
  const MissionIni ini =
      MissionIni::parse(std::string_view("[s]\nq='Hello'\nd=\"Hi\"\none='\nmixed='x\"\ntwo=''\nplain=abcdef\n"));
  // The capacity includes room for a final NUL, so 4 leaves three characters. Quotes go before the
  // cut ('Hello' at 4 gives Hel), and only as a matching pair: a single quote mark stays. The
  // fallback gets the same treatment.
  const struct {
    const char* key;
    const char* fallback;
    std::size_t capacity;
    const char* expected;
  } cases[] = {
      {"q", "", 4, "Hel"},
      {"q", "", 100, "Hello"},
      {"d", "", 100, "Hi"},
      {"one", "", 100, "'"},
      {"mixed", "", 100, "'x\""},
      {"two", "", 100, ""},
      {"plain", "", 0, ""},
      {"plain", "", 1, ""},
      {"plain", "", 3, "ab"},
      {"missing", "'dflt'", 100, "dflt"},
      {"missing", "fallback", 4, "fal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.string("s", c.key, c.fallback, c.capacity), c.expected) << c.key << " cap " << c.capacity;
  }
}

TEST(MissionIniFuzzSeeds, MatchTheFixtureKit) {
  const std::string diff = ov_test::sync_fuzz_seeds("mission_ini_fuzz");
  if (diff == "no source tree") GTEST_SKIP() << diff;
  EXPECT_EQ(diff, "");
}

}  // namespace

}  // namespace mission_ini_test
