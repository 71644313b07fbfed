/*
 * Checks how the labels of save positions are turned into a property list, read back, and kept on
 * disk. The first tests work on text in memory, through slot_names_document and parse_slot_names;
 * the later ones go through write_slot_names and read_slot_names in a folder of their own. Results
 * carry either a value or an error text, so each is tested for success before its value or error
 * is used. Two promises recur: an error names the file concerned, and a refused write leaves the
 * earlier list as it was.
 */
#include "Ostvar/saves/slot_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/app/saves/library_fixtures.hpp"

namespace slot_names_test {

namespace {

using namespace ostvar::saves;
using library_test::Folder;
using library_test::put;
using library_test::text_of;

TEST(SlotNamesFile, RoundTripsOddLabels) {
  // Each label strains a different part of the format: markup characters, quotes, the end mark of
  // a CDATA section, outer blanks, an empty text. XML readers turn a raw CR LF or lone CR into LF,
  // so the fourth label comes back equal only if its carriage returns are written in a protected
  // form. The last entry shows that keys are escaped too, and that "&amp;" typed by a player stays
  // those five characters.
  const SlotNames names = {
      {"1", "Base & <norte>"},
      {"2", "\"aspas\" e 'apóstrofos'"},
      {"3", "]]> fim de CDATA"},
      {"4", "linha\r\nCR LF e\rCR só"},
      {"5", "tab\tno meio"},
      {"6", "\xF0\x9F\x8F\xB0 emoji e \xE6\x97\xA5\xE6\x9C\xAC"},
      {"7", ""},
      {"10", "  espaços nas pontas  "},
      {"chave & estranha", "&amp; literal"},
  };
  const auto document = slot_names_document(names);
  ASSERT_TRUE(document) << document.error();
  // The file this program writes names no document type (no other platform's DTD).
  EXPECT_EQ(document->find("DOCTYPE"), std::string::npos);
  // Calling rfind with position 0 can match at the start alone, so this compares the document's
  // opening.
  EXPECT_EQ(document->rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n", 0), 0u);
  const auto back = parse_slot_names(*document, "nomes.plist");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, names);

  // The test does not create new/folder; the write has to make both levels.
  Folder f;
  const std::string path = f / "new/folder/nomes.plist";
  ASSERT_TRUE(write_slot_names(path, names));
  EXPECT_EQ(text_of(path), *document);
  EXPECT_EQ(f.names("new/folder"), std::set<std::string>{"nomes.plist"});  // no temporary left
  const auto read = read_slot_names(path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, names);
}

// The older form, with the property-list document type, still reads.
TEST(SlotNamesFile, ReadsTheDocumentsOtherWritersMake) {
  // Differs from the written form in several ways at once: a byte order mark, CR LF, single
  // quotes, comments, a self-closed string and a CDATA section. The decimal 233 and hexadecimal E9
  // references are the same letter, hence two of them in the expected label.
  const std::string document =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<!-- labels -->\n<plist version='1.0'>\n  <dict>\n"
      "    <key>1</key>\n    <string>Fortaleza &#233;&#xE9; &apos;x&apos;</string>\n"
      "    <!-- a comment between entries -->\n"
      "    <key>2</key><string/>\n"
      "    <key>3</key>\t<string><![CDATA[<b>&bruto</b>]]></string>\n"
      "  </dict>\n</plist>\n<!-- end -->\n";
  const auto names = parse_slot_names(document, "nomes.plist");
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names, (SlotNames{{"1", "Fortaleza éé 'x'"}, {"2", ""}, {"3", "<b>&bruto</b>"}}));
  const auto empty = parse_slot_names("<plist><dict/></plist>", "n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(position_label(*names, 1) != nullptr, true);
  EXPECT_EQ(position_label(SlotNames{{"01", "x"}}, 1), nullptr);  // no leading zeros
}

TEST(SlotNamesFile, RefusesDamagedDocumentsNamingTheFileAndTheFault) {
  struct Case {
    std::string document;
    const char* fault;
  };
  // The second member is a fragment of the expected error, not all of it. A missing closing plist
  // tag is reported like a second value, since something other than that tag follows the
  // dictionary. &eacute; belongs to HTML and is not predefined in XML, and \xC3 opens a two-byte
  // UTF-8 sequence that "(" cannot complete.
  const std::vector<Case> cases = {
      {"", "no <plist>"},
      {"not xml at all", "no <plist>"},
      {"<plist><array/></plist>", "not a dictionary"},
      {"<plist/>", "empty <plist>"},
      {"<plist><dict><key>1</key><integer>1</integer></dict></plist>", "is a <integer>, not a text"},
      {"<plist><dict><key>1</key></dict></plist>", "is missing, not a text"},
      {"<plist><dict><key>1</key><string>a</string><key>1</key><string>b</string></dict></plist>", "twice"},
      {"<plist><dict><string>a</string></dict></plist>", "a <string> where a <key> belongs"},
      {"<plist><dict><key>1</key><string>a<b/></string></dict></plist>", "markup inside <string>"},
      {"<plist><dict><key>1</key><string>a &eacute;</string></dict></plist>", "unknown entity"},
      {"<plist><dict><key>1</key><string>a &#1;</string></dict></plist>", "character reference"},
      {"<plist><dict><key>1</key><string>a & b</string></dict></plist>", "stray '&'"},
      {"<plist><dict><key>1</key><string>unterminated", "unterminated <string>"},
      {"<plist><dict><key>1</key><string>a</string></dict>", "more than one value"},
      {"<plist><dict></dict><dict></dict></plist>", "more than one value"},
      {"<plist><dict></dict></plist>trailing", "text after </plist>"},
      {"<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><dict/></plist>", "internal subset"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><dict/></plist>", "encoding other than UTF-8"},
      {"<plist><dict><key>1</key><string>\xC3(</string></dict></plist>", "not UTF-8"},
      {std::string("<plist><dict><key>1</key><string>a\x01</string></dict></plist>"), "control character"},
      {"<!-- open <plist><dict/></plist>", "unterminated comment"},
  };
  for (const Case& c : cases) {
    const auto names = parse_slot_names(c.document, "/saves/nomes.plist");
    // Stops the test here if a document is accepted, because the lines below read an error that
    // would not exist.
    ASSERT_FALSE(names) << c.document;
    EXPECT_EQ(names.error().rfind("/saves/nomes.plist: ", 0), 0u) << names.error();
    EXPECT_NE(names.error().find(c.fault), std::string::npos) << c.document << " -> " << names.error();
  }
}

TEST(SlotNamesFile, AMissingFileIsEmptyAndAnUnreadableOneIsRefused) {
  Folder f;
  const auto missing = read_slot_names(f / "nomes.plist");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  // A directory under the list's name exists but cannot be read as a file, so it must not pass for
  // a missing list.
  std::filesystem::create_directory(f / "folder.plist");
  EXPECT_FALSE(read_slot_names(f / "folder.plist"));
  // One byte past the limit.
  put(f / "big.plist", std::string(kSlotNamesLimit + 1, ' '));
  const auto big = read_slot_names(f / "big.plist");
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find(f / "big.plist"), std::string::npos);
}

TEST(SlotNamesFile, AWriteThatCannotHappenLeavesTheOldList) {
  Folder f;
  const std::string path = f / "nomes.plist";
  ASSERT_TRUE(write_slot_names(path, {{"1", "um"}}));
  // Kept as raw bytes, so that even a rewrite with equal labels but another layout would show.
  const std::string before = text_of(path);
  // A label no XML can carry is refused before the disk is touched.
  const auto refused = write_slot_names(path, {{"1", std::string("a\x02z")}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find(path), std::string::npos);
  EXPECT_EQ(text_of(path), before);
  // A file standing where the folder should be.
  put(f / "file", "x");
  // The parent path is a regular file, so no folder can be made there and the write must report
  // failure.
  EXPECT_FALSE(write_slot_names(f / "file/nomes.plist", {{"1", "um"}}));
}

}  // namespace

}  // namespace slot_names_test
