// The legacy lists' slot table built from a save folder: which positions are
// flagged, their captions in the legacy code page, cut to 31 bytes.
#include "bridge/slot_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace slot_table_test {

using ov_bridge::u8;

std::string fixed_date(std::time_t) { return "14/12 17:05"; }

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

std::string caption(const std::array<u8, ov_bridge::kSlotTableBytes>& table, unsigned position) {
  const u8* record = table.data() + (position - 1) * ov_bridge::kSlotRecordBytes;
  return std::string(reinterpret_cast<const char*>(record + 1), strnlen(reinterpret_cast<const char*>(record + 1), 32));
}

TEST(SlotTableTest, APositionIsFlaggedWithItsCaptionOnlyWhenItsSavedGameIsAFile) {
  ov_test::TempDir dir;
  touch(dir.path() / "posicao-1.ovs");
  touch(dir.path() / "posicao-10.ovs");
  touch(dir.path() / "posicao-2.ovs.0123.view");                    // a companion alone
  touch(dir.path() / "posicao-3.ovs.tmp.abcdef");                   // a half-written save
  std::filesystem::create_directory(dir.path() / "posicao-4.ovs");  // not a file
  touch(dir.path() / "posicao-11.ovs");                             // no such position
  touch(dir.path() / "rapido.ovs");
  const auto table = ov_bridge::front_end_slot_table(dir.path().string(), {{10, "Fortaleza"}}, fixed_date);
  for (unsigned position = 1; position <= 10; ++position) {
    const u8* record = table.data() + (position - 1) * ov_bridge::kSlotRecordBytes;
    const bool used = position == 1 || position == 10;
    EXPECT_EQ(record[0], used ? 1 : 0) << position;
    EXPECT_EQ(record[32], 0) << position;
    if (!used) {
      EXPECT_EQ(caption(table, position), "") << position;
    }
  }
  EXPECT_EQ(caption(table, 1), "Posi\xE7\xE3o 1 - 14/12 17:05");
  EXPECT_EQ(caption(table, 10), "Fortaleza - 14/12 17:05");
}

TEST(SlotTableTest, AMissingFolderGivesAnEmptyTable) {
  const auto table = ov_bridge::front_end_slot_table("/nonexistent/saves");
  EXPECT_EQ(table, (std::array<u8, ov_bridge::kSlotTableBytes>{}));
}

TEST(SlotTableTest, ALongLabelPushesTheDateOutOfTheCaption) {
  ov_test::TempDir dir;
  touch(dir.path() / "posicao-5.ovs");
  const auto table = ov_bridge::front_end_slot_table(dir.path().string(), {{5, "Vale do rio, à direita"}}, fixed_date);
  EXPECT_EQ(caption(table, 5), "Vale do rio, \xE0 direita - 14/12 ");
  EXPECT_EQ(caption(table, 5).size(), ov_bridge::kSlotCaptionBytes);
}

TEST(SlotTableTest, ControlCharactersOfALabelNeverReachTheCaption) {
  ov_test::TempDir dir;
  touch(dir.path() / "posicao-2.ovs");
  const std::string label("Linha\nnova\tcom\0zero\x7F\x1B", 21);
  const auto table = ov_bridge::front_end_slot_table(dir.path().string(), {{2, label}}, fixed_date);
  EXPECT_EQ(caption(table, 2), "Linha nova com zero   - 14/12 1");
}

// The lists draw a caption in the game's font: what the caption puts after
// the player's label (the separator and the date) is printable ASCII, which
// every font of the game draws, never a sign a font may lack and draw as
// another.
TEST(SlotTableTest, WhatTheCaptionAddsToTheLabelIsPrintableAscii) {
  ov_test::TempDir dir;
  touch(dir.path() / "posicao-1.ovs");
  touch(dir.path() / "posicao-2.ovs");
  touch(dir.path() / "posicao-3.ovs");
  const auto table =
      ov_bridge::front_end_slot_table(dir.path().string(), {{2, "Fortaleza"}, {3, "A\xC3\xA7\xC3\xA3o"}});
  const struct {
    unsigned position;
    std::size_t label_bytes;             // the label in the legacy code page
  } cases[] = {{1, 9}, {2, 9}, {3, 4}};  // "Posição 1", "Fortaleza", "Ação"
  for (const auto& c : cases) {
    const std::string shown = caption(table, c.position);
    ASSERT_GT(shown.size(), c.label_bytes) << c.position;
    const std::string added = shown.substr(c.label_bytes);
    EXPECT_EQ(added.rfind(" - ", 0), 0u) << c.position << ": " << added;
    for (const char ch : added) {
      EXPECT_TRUE(static_cast<u8>(ch) >= 0x20 && static_cast<u8>(ch) <= 0x7E)
          << "position " << c.position << ": byte " << static_cast<int>(static_cast<u8>(ch)) << " in " << added;
    }
  }
}

TEST(SlotTableTest, OnlyPositionsOneToTenHaveFiles) {
  EXPECT_EQ(ov_bridge::position_file_name(1), "posicao-1.ovs");
  EXPECT_EQ(ov_bridge::position_file_name(10), "posicao-10.ovs");
  EXPECT_EQ(ov_bridge::position_file_name(0), "");
  EXPECT_EQ(ov_bridge::position_file_name(11), "");
}

TEST(SlotTableTest, TheDateIsDayMonthHoursMinutes) {
  const std::string date = ov_bridge::slot_caption_date(0);
  ASSERT_EQ(date.size(), 11u) << date;
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], ' ');
  EXPECT_EQ(date[8], ':');
}

}  // namespace slot_table_test
