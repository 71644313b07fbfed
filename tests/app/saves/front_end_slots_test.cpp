// The slot table the legacy save and load lists show, built from the save
// folder's named positions and the player's labels.
#include "Ostvar/saves/front_end_slots.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace front_end_slots_test {

namespace fs = std::filesystem;
using ostvar::saves::front_end_slot_table;
using ostvar::saves::kSlotRecordBytes;

// The stream closes when the call returns, so the file is complete before a table is built from
// its folder.
void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Ignoring the time keeps the expected captions independent of when the test files were written
// and of the local time zone.
std::string fixed_date(std::time_t) { return "01/02 03:04"; }

// The caption bytes of record `position` (1 to 10), up to the first zero.
std::string caption(const ostvar::saves::SlotTable& table, int position) {
  // Positions count from 1 and records from 0. With records of 33 bytes, position 4 starts at byte
  // 3 * 33 = 99.
  const auto* record = table.data() + static_cast<std::size_t>(position - 1) * kSlotRecordBytes;
  std::string text;
  // Byte 0 is the flag, so the caption starts at byte 1. The length bound keeps a caption without
  // a closing zero from running into the next record.
  for (std::size_t k = 1; k < kSlotRecordBytes && record[k] != 0; ++k) text += static_cast<char>(record[k]);
  return text;
}

TEST(FrontEndSlotsTest, AMissingOrEmptyFolderGivesAnAllZeroTable) {
  ov_test::TempDir dir;
  for (const fs::path& folder : {dir.path() / "none", dir.path()}) {
    const auto table = front_end_slot_table(folder.string(), fixed_date);
    for (const auto byte : table) ASSERT_EQ(byte, 0) << folder;
  }
}

TEST(FrontEndSlotsTest, EachNamedPositionsGameIsFlaggedWithItsLabelAndDate) {
  ov_test::TempDir dir;
  // Only 1, 4 and 10 may be flagged. The others are near misses: a number past the last position,
  // a name without a number, a companion's suffix, and a leading zero that must not count as
  // position 3.
  for (const char* name : {"posicao-1.ovs", "posicao-4.ovs", "posicao-10.ovs", "posicao-11.ovs", "rapido.ovs",
                           "posicao-2.ovs.view", "posicao-03.ovs"})
    write(dir.path() / name, "x");
  fs::create_directories(dir.path() / "posicao-6.ovs");  // a folder is no saved game
  // Position 1 gets no label here, so its caption must fall back to the default name.
  write(dir.path() / "nomes.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>4</key>\n\t<string>Vale &amp; rio</string>\n"
        "\t<key>10</key>\n\t<string>Uma fortaleza muito longa demais para a lista</string>\n"
        "</dict>\n</plist>\n");
  const auto table = front_end_slot_table(dir.path().string(), fixed_date);
  const bool flagged[10] = {true, false, false, true, false, false, false, false, false, true};
  for (int position = 1; position <= 10; ++position) {
    EXPECT_EQ(table[static_cast<std::size_t>(position - 1) * kSlotRecordBytes], flagged[position - 1] ? 1 : 0)
        << position;
    EXPECT_EQ(table[static_cast<std::size_t>(position) * kSlotRecordBytes - 1], 0) << "byte 32 ends the caption";
  }
  // "Posição 1 - 01/02 03:04" in Windows-1252.
  EXPECT_EQ(caption(table, 1), "Posi\xE7\xE3o 1 - 01/02 03:04");
  EXPECT_EQ(caption(table, 4), "Vale & rio - 01/02 03:04");
  // The cut label fills bytes 1 to 31 and leaves no room for the date; byte 32 stays zero.
  EXPECT_EQ(caption(table, 10), std::string("Uma fortaleza muito longa demai"));  // 31 bytes
  EXPECT_EQ(caption(table, 2), "");
}

TEST(FrontEndSlotsTest, ASlotNameListThatIsNotADictionaryOfTextsReadsAsEmpty) {
  // The unclosed list holds a whole pair for position 1, so a reader that kept pairs as it met
  // them would show "Sem fim" instead of the default name.
  const char* lists[] = {
      "not a property list",
      "<plist version=\"1.0\"><dict><key>1</key><integer>3</integer></dict></plist>",
      "<plist version=\"1.0\"><dict><key>1</key><string>Sem fim</string>",
      "<plist version=\"1.0\"><array><string>1</string></array></plist>",
      "<plist version=\"1.0\"><dict><key>1</key><string>a &bogus; b</string></dict></plist>",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    ov_test::TempDir dir;
    write(dir.path() / "nomes.plist", list);
    write(dir.path() / "posicao-1.ovs", "x");
    EXPECT_EQ(caption(front_end_slot_table(dir.path().string(), fixed_date), 1), "Posi\xE7\xE3o 1 - 01/02 03:04");
  }
}

TEST(FrontEndSlotsTest, OnlyTheTenNamedPositionsHaveAPath) {
  // 0 and 11 lie just outside the two ends of the range.
  EXPECT_FALSE(ostvar::saves::named_slot_path("/s", 0));
  EXPECT_FALSE(ostvar::saves::named_slot_path("/s", 11));
  EXPECT_EQ(ostvar::saves::named_slot_path("/s", 10), "/s/posicao-10.ovs");
  EXPECT_EQ(ostvar::saves::named_slot_path("/s", 1), "/s/posicao-1.ovs");
}

}  // namespace front_end_slots_test
