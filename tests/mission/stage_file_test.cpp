// Stage files: the layout the fixture kit writes, and a table of truncated and
// inconsistent files that MissionLoad refuses with its error, leaving the
// image as it was inside the caller's transaction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mission/mission_load.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "testkit/legacy_files.hpp"
#include "testkit/stage_file.hpp"

namespace stage_file_test {

namespace {

namespace ml = ov_core::mission_load;
using ov_core::Bytes;
using ov_core::u16;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_test::cell_of;
using ov_test::StageFile;

// Keeps the first n bytes. n must not exceed the size of b, or the end iterator would lie outside
// the buffer.
Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// MissionLoad of the bytes inside a transaction that is rolled back on
// failure, as the mission entry points run it; the displayed error or "ok".
std::string load_in_transaction(MemoriaJogo& m, const Bytes& stage) {
  // The load writes as it goes, so the transaction has to be open before it starts; otherwise a
  // late error would leave the earlier blocks' writes behind.
  m.begin();
  // The view does not own the bytes, so stage must outlive the call. The mission ini is parsed
  // from empty text, which leaves the stage file as the input that varies.
  const auto r = ml::load(m, ov_core::ByteView(stage), ov_core::mission_ini::MissionIni::parse(std::string_view()));
  if (!r) {
    m.rollback();
    return r.error().display();
  }
  m.commit();
  return "ok";
}

TEST(StageFileLayout, BlocksFollowEachOther) {
  StageFile s;
  // An entry is a two-byte slot and a 204-byte record. With the four-byte head, two structures
  // take 4 + 2 * 206 = 416 bytes, which puts the unit head at 0x50030 + 0x1A0 = 0x501D0.
  for (u16 k = 0; k < 2; ++k) s.structure(k, ov_test::stage_structure_record(0, 1, cell_of(4 + k, 4)));
  for (u16 k = 0; k < 4; ++k) s.unit(k, ov_test::stage_unit_record(0, 0, cell_of(8 + k, 8)));
  s.mine(cell_of(2, 2), 50);
  const auto l = s.layout();
  const Bytes b = s.bytes();
  // Two structures and four units: the unit head at 0x501D0, the mines at
  // 0x50E1C, and with one mine, one influence frame and nothing else the file
  // ends at 0x512FE.
  EXPECT_EQ(l.units, 0x501D0u);
  // The units take 4 + 4 * (2 + 784) = 3148 bytes, or 0xC4C, counted from 0x501D0.
  EXPECT_EQ(l.mines, 0x50E1Cu);
  EXPECT_EQ(l.end, 0x512FEu);
  EXPECT_EQ(b.size(), l.end);
  // A block head is two little-endian words, the entry count and then the entry size; the size
  // excludes the slot number in front of each entry.
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.units), 4);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.units + 2), 784);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.influence + 2), 10);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.monsters + 2), 12);
}

// The bytes come from a function, so a file is built when its row runs. The error is the full
// displayed text, site included, because several refusals differ in little else.
struct BadStage {
  const char* label;
  std::function<Bytes()> bytes;
  const char* error;
};

TEST(StageFileErrors, TruncatedAndInconsistentFilesAreRefused) {
  // The bytes and the offsets come from two separate calls, so the cuts below hit the named blocks
  // as long as synthetic_stage builds the same file each time. The lambdas refer to both locals
  // and must not outlive this test.
  const Bytes good = ov_test::synthetic_stage().bytes();
  const auto l = ov_test::synthetic_stage().layout();
  const BadStage cases[] = {
      {"empty file", [] { return Bytes(); }, "MissionLoad truncated ETA at 0x458461"},
      {"3 bytes", [&] { return cut(good, 3); }, "MissionLoad truncated ETA at 0x458461"},
      {"4 bytes", [&] { return cut(good, 4); }, "MissionLoad truncated ETA at 0x458461"},
      {"inside the tile layer", [&] { return cut(good, 0x20000); }, "MissionLoad truncated ETA at 0x458461"},
      {"one byte before the object map's end", [&] { return cut(good, 0x50003); },
       "MissionLoad truncated ETA at 0x458461"},
      {"inside the resources", [&] { return cut(good, l.resources + 23); }, "MissionLoad truncated ETA at 0x458461"},
      {"inside the map size", [&] { return cut(good, l.map_size + 3); }, "MissionLoad truncated ETA at 0x458461"},
      {"inside the view origins", [&] { return cut(good, l.view_origins + 15); },
       "MissionLoad truncated ETA at 0x458461"},
      {"map 257 wide", [] { return StageFile().size(257, 64).bytes(); }, "Chemin_Remap map dimensions at 0x42f0e2"},
      {"map 257 high", [] { return StageFile().size(64, 257).bytes(); }, "Chemin_Remap map dimensions at 0x42f0e2"},
      {"structure head cut", [&] { return cut(good, l.structures + 3); }, "MissionLoad truncated ETA at 0x458461"},
      {"structure entry size 203",
       [] {
         StageFile s;
         // One less than the 204 bytes of a structure record.
         s.structure_head.size = 203;
         return s.bytes();
       },
       "MissionLoad structure size at 0x46c534"},
      {"no structures still need size 204",
       [] {
         // No structure is added, so the size is checked even when there is no entry to read with
         // it.
         StageFile s;
         s.structure_head.size = 0;
         return s.bytes();
       },
       "MissionLoad structure size at 0x46c534"},
      {"structure slot 1000",
       [] { return StageFile().structure(1000, ov_test::stage_structure_record(0, 1, cell_of(4, 4))).bytes(); },
       "MissionLoad structure index at 0x46c549"},
      {"structure slot 0xFFFF",
       [] { return StageFile().structure(0xFFFF, ov_test::stage_structure_record(0, 1, cell_of(4, 4))).bytes(); },
       "MissionLoad structure index at 0x46c549"},
      {"inside a structure entry", [&] { return cut(good, l.structures + 4 + 206 + 100); },
       "MissionLoad truncated ETA at 0x458461"},
      {"unknown structure type 22",
       [] { return StageFile().structure(5, ov_test::stage_structure_record(0, 22, cell_of(4, 4))).bytes(); },
       "PlaceBatiment type at 0x41c4ac"},
      {"801 units",
       [] {
         StageFile s;
         // The head claims 801 units while none follows. The header error, not a truncation, shows
         // that the count is refused before entries are read.
         s.unit_head.count = 801;
         return s.bytes();
       },
       "LoadEngin header at 0x46acca"},
      {"unit entry size 783",
       [] {
         StageFile s;
         // One less than 784. An entry holds 140 bytes, 512 unused ones and a second part of 132;
         // the two cuts further down rely on this split.
         s.unit_head.size = 783;
         return s.bytes();
       },
       "LoadEngin header at 0x46acca"},
      {"unit slot 800", [] { return StageFile().unit(800, ov_test::stage_unit_record(0, 0, cell_of(5, 5))).bytes(); },
       "LoadEngin index at 0x46ad24"},
      {"unit slot 0xFFFF",
       [] { return StageFile().unit(0xFFFF, ov_test::stage_unit_record(0, 0, cell_of(5, 5))).bytes(); },
       "LoadEngin index at 0x46ad24"},
      {"unit type 26", [] { return StageFile().unit(0, ov_test::stage_unit_record(0, 26, cell_of(5, 5))).bytes(); },
       "LoadEngin type at 0x46adad"},
      {"inside the unused bytes of a unit", [&] { return cut(good, l.units + 4 + 2 + 140 + 300); },
       "MissionLoad truncated ETA at 0x458461"},
      {"inside the second part of a unit", [&] { return cut(good, l.units + 4 + 2 + 140 + 512 + 10); },
       "MissionLoad truncated ETA at 0x458461"},
      {"21 mines",
       [] {
         StageFile s;
         // The count is raised without adding mines, so it must be refused from the count alone.
         s.mine_count = 21;
         return s.bytes();
       },
       "LoadMine count at 0x47534a"},
      {"inside the mines", [&] { return cut(good, l.mines + 3); }, "MissionLoad truncated ETA at 0x458461"},
      {"no attacks still need size 8",
       [] {
         StageFile s;
         // As with the structures, a wrong entry size is an error even with a count of zero.
         s.attack_head.size = 7;
         return s.bytes();
       },
       "IALoadAttaqueIni header at 0x47c24d"},
      {"101 attacks",
       [] {
         StageFile s;
         // Count and size share one header check, so this row expects the same error as the one
         // above.
         s.attack_head.count = 101;
         return s.bytes();
       },
       "IALoadAttaqueIni header at 0x47c24d"},
      {"751 ghosts",
       [] {
         StageFile s;
         s.ghost_count = 751;
         return s.bytes();
       },
       "LoadBatimentGhost count at 0x47bce1"},
      {"an influence entry past the table",
       [] {
         StageFile s;
         // A single entry fails when it is this large, so the check has to weigh the size and not
         // just the count. The usual entry is 10 bytes.
         s.influence_head = {1, 4001};
         return s.bytes();
       },
       "LoadCadreInfluence bound at 0x47c0b1"},
      {"11 end conditions",
       [] {
         StageFile s;
         s.end_head.count = 11;
         return s.bytes();
       },
       "LoadFinMission header at 0x458b05"},
      {"end condition size 9",
       [] {
         StageFile s;
         // The count is left alone here, so the size by itself must cause the refusal.
         s.end_head.size = 9;
         return s.bytes();
       },
       "LoadFinMission header at 0x458b05"},
      {"inside the unused 16 bytes", [&] { return cut(good, l.unused + 15); }, "MissionLoad truncated ETA at 0x458461"},
      {"inside the 400-entry table", [&] { return cut(good, l.table400 + 1199); },
       "MissionLoad truncated ETA at 0x458461"},
      {"no monster head", [&] { return cut(good, l.monsters); }, "MissionLoad truncated ETA at 0x458461"},
      {"monster head without its size", [&] { return cut(good, l.monsters + 2); },
       "MissionLoad truncated ETA at 0x458461"},
      {"a monster entry past the table",
       [] {
         StageFile s;
         // The same kind of bound as for the influence entries: one entry, too large, where the
         // usual size is 12 bytes.
         s.monster_head = {1, 1201};
         return s.bytes();
       },
       "LoadEntrerMonstre bound at 0x47ac9b"},
  };
  for (const BadStage& c : cases) {
    MemoriaJogo m = ov_test::mission_ready_image();
    // The copy is taken before the transaction opens, so the comparison also catches a block
    // written before the error and not rolled back.
    const MemoriaJogo before = m;
    EXPECT_EQ(load_in_transaction(m, c.bytes()), c.error) << c.label;
    EXPECT_TRUE(m == before) << c.label << ": a failed load leaves the image as it was";
  }
}

// Slots 999 and 799 pass while 1000 and 800 are refused above; together they pin both limits to
// the exact slot.
TEST(StageFileErrors, LastSlotsAreAccepted) {
  StageFile s = ov_test::synthetic_stage();
  s.structure(999, ov_test::stage_structure_record(1, 1, cell_of(60, 60)));
  s.unit(799, ov_test::stage_unit_record(0, 0, cell_of(20, 30)));
  MemoriaJogo m = ov_test::mission_ready_image();
  EXPECT_EQ(load_in_transaction(m, s.bytes()), "ok");
  // Reading the records back shows that the entries landed in the last slots and were not just
  // skipped.
  EXPECT_EQ(m.get(ov_core::memory_map::structure_record(999).value(), ov_core::structure::kType).value(), 1);
  EXPECT_EQ(m.get(ov_core::memory_map::unit_record(m, 799).value(), ov_core::unit::kHitPoints).value(), 100);
}

TEST(StageFileFuzzSeeds, MatchTheFixtureKit) {
  // An empty string means that the seeds agree with the kit; otherwise the text says what differs.
  // Without a source tree there is nothing to compare, so the test is skipped instead of failed.
  const std::string diff = ov_test::sync_fuzz_seeds("stage_file_fuzz");
  if (diff == "no source tree") GTEST_SKIP() << diff;
  EXPECT_EQ(diff, "");
}

}  // namespace

}  // namespace stage_file_test
