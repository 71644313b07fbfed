// Stage files: the layout the fixture kit writes, and a table of truncated and
// inconsistent files that MissionLoad refuses with its error, leaving the
// image as it was inside the caller's transaction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/mission_load.hpp"
#include "support/legacy_files.hpp"
#include "support/stage_file.hpp"

namespace {

namespace ml = ov_core::mission_load;
using ov_core::Bytes;
using ov_core::u16;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_test::cell_of;
using ov_test::StageFile;

Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// MissionLoad of the bytes inside a transaction that is rolled back on
// failure, as the mission entry points run it; the displayed error or "ok".
std::string load_in_transaction(MemoriaJogo& m, const Bytes& stage) {
  m.begin();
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
  for (u16 k = 0; k < 2; ++k) s.structure(k, ov_test::stage_structure_record(0, 1, cell_of(4 + k, 4)));
  for (u16 k = 0; k < 4; ++k) s.unit(k, ov_test::stage_unit_record(0, 0, cell_of(8 + k, 8)));
  s.mine(cell_of(2, 2), 50);
  const auto l = s.layout();
  const Bytes b = s.bytes();
  // Two structures and four units: the unit head at 0x501D0, the mines at
  // 0x50E1C, and with one mine, one influence frame and nothing else the file
  // ends at 0x512FE.
  EXPECT_EQ(l.units, 0x501D0u);
  EXPECT_EQ(l.mines, 0x50E1Cu);
  EXPECT_EQ(l.end, 0x512FEu);
  EXPECT_EQ(b.size(), l.end);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.units), 4);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.units + 2), 784);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.influence + 2), 10);
  EXPECT_EQ(ov_core::le::u16_at(b.data() + l.monsters + 2), 12);
}

struct BadStage {
  const char* label;
  std::function<Bytes()> bytes;
  const char* error;
};

TEST(StageFileErrors, TruncatedAndInconsistentFilesAreRefused) {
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
  };
  for (const BadStage& c : cases) {
    MemoriaJogo m = ov_test::mission_ready_image();
    const MemoriaJogo before = m;
    EXPECT_EQ(load_in_transaction(m, c.bytes()), c.error) << c.label;
    EXPECT_TRUE(m == before) << c.label << ": a failed load leaves the image as it was";
  }
}

TEST(StageFileFuzzSeeds, MatchTheFixtureKit) {
  const std::string diff = ov_test::sync_fuzz_seeds("stage_file_fuzz");
  if (diff == "no source tree") GTEST_SKIP() << diff;
  EXPECT_EQ(diff, "");
}

}  // namespace
