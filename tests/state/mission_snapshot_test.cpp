#include "state/mission_snapshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/state_fixture.hpp"
#include "util/fatal.hpp"

namespace mission_snapshot_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::mission_snapshot::FrameDelta;
using ov_core::mission_snapshot::FrameState;
using ov_core::mission_snapshot::update_in_place;
using ov_test::StateImageSpec;
using ov_test::structure_record;
using ov_test::task_record;

FrameState load_frame(const MemoriaJogo& image) {
  auto r = FrameState::load(image);
  EXPECT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r && r->has_value());
  return r && *r ? **r : FrameState{};
}

// (offset, width) of the record bytes the views carry.
const std::vector<std::pair<u32, u32>> kUnitFields = {
    {0, 1},   {1, 1},   {2, 1},   {4, 2},   {8, 2},   {114, 1}, {116, 2}, {124, 2}, {126, 2}, {134, 1},
    {135, 1}, {137, 1}, {138, 1}, {144, 1}, {145, 1}, {171, 1}, {176, 1}, {187, 1}, {218, 1}, {220, 1},
    {248, 1}, {249, 1}, {250, 2}, {252, 2}, {254, 2}, {256, 2}, {258, 2}, {260, 4}, {264, 2}, {266, 1},
    {267, 1}, {268, 4}, {136, 1}, {139, 1}, {146, 1}, {147, 1}, {151, 1}, {152, 1}, {164, 1}, {165, 1},
    {167, 1}, {169, 1}, {178, 2}, {183, 1}, {184, 2}, {192, 2}};
const std::vector<std::pair<u32, u32>> kStructureFields = {{2, 2},   {4, 1},   {5, 1},   {8, 1},   {116, 1}, {123, 1},
                                                           {140, 4}, {272, 1}, {273, 1}, {274, 1}, {275, 1}};
const std::vector<std::pair<u32, u32>> kGlobalSpans = {
    {0x4DFAA8, 16}, {0x4E1A3C, 208}, {0x496D40, 4}, {0x498DB4, 4}, {0x4E061C, 4}, {0x508F7C, 12}, {0x508720, 8},
    {0x5099A8, 4},  {0x4E1928, 10},  {0x4E1A38, 4}, {0x496FE4, 1}, {0x4E05A0, 1}, {0x4E05A2, 1},  {0x4E0730, 1},
    {0x4E1D18, 1},  {0x4E2480, 1},   {0x4E2F28, 1}, {0x4E2F78, 1}, {0x508041, 1}, {0x5099B0, 1}};

std::vector<bool> carried_bytes(const std::vector<std::pair<u32, u32>>& fields) {
  std::vector<bool> carried(276, false);
  for (const auto& [offset, width] : fields) {
    for (u32 k = 0; k < width; ++k) carried[offset + k] = true;
  }
  return carried;
}

u8 byte(const MemoriaJogo& m, u32 address) { return *m.u8(address); }

TEST(FrameState, ProjectionCarriesExactlyTheViewsFields) {
  // A state read from a patterned image, projected into a zeroed image of the
  // same layout: the carried bytes come across, everything else stays zero.
  const auto source = ov_test::state_image(StateImageSpec().with_seed(11));
  const FrameState state = load_frame(source);
  ASSERT_TRUE(state.runtime_present);
  const auto zero = ov_test::state_image(StateImageSpec().with_seed(0));
  auto target = zero.clone();
  ASSERT_TRUE(state.project(target));

  const auto unit_bytes = carried_bytes(kUnitFields);
  for (u32 slot : {0u, 1u, 417u, 799u}) {
    const u32 base = ov_test::unit_record(source, slot);
    for (u32 off = 0; off < 276; ++off) {
      ASSERT_EQ(byte(target, base + off), unit_bytes[off] ? byte(source, base + off) : 0) << slot << "+" << off;
    }
  }
  const auto structure_bytes = carried_bytes(kStructureFields);
  for (u32 slot : {0u, 500u, 999u}) {
    for (u32 off = 0; off < 276; ++off) {
      const u32 a = structure_record(slot) + off;
      ASSERT_EQ(byte(target, a), structure_bytes[off] ? byte(source, a) : 0) << slot << "+" << off;
    }
  }
  std::set<u32> global_bytes;
  for (const auto& [address, size] : kGlobalSpans) {
    for (u32 a = address; a < address + size; ++a) global_bytes.insert(a);
  }
  for (const u32 a : global_bytes) {
    ASSERT_EQ(byte(target, a), byte(source, a)) << std::hex << a;
    for (const u32 neighbour : {a - 1, a + 1}) {
      if (global_bytes.count(neighbour) == 0) {
        EXPECT_EQ(byte(target, neighbour), 0) << std::hex << neighbour;
      }
    }
  }
  // The runtime came along too.
  EXPECT_EQ(load_frame(target), state);
}

TEST(FrameState, LoadsFieldsAtTheirOffsets) {
  auto image = ov_test::state_image(StateImageSpec().with_seed(0));
  const u32 unit = ov_test::unit_record(image, 3);
  ov_test::plant_u32(image, unit + ov_core::unit::kSound.offset, 0xFFFFFFFF);  // no sound
  ov_test::plant_u16(image, unit + ov_core::unit::kTargetStructure.offset, 0x3E7);
  ov_test::plant_u8(image, unit + ov_core::unit::kPathState.offset, 5);
  ov_test::plant_u32(image, structure_record(998) + ov_core::structure::kOrderProgress.offset, 0xA1B2C3D4);
  ov_test::plant_u8(image, structure_record(998) + ov_core::structure::kLit.entry<3>().offset, 1);
  ov_test::plant_u16(image, 0x4E1A3C + 52 * 3 + 2 * 25, 9);  // player 3, unit type 25
  ov_test::plant_u16(image, 0x4E1928 + 8, 4);                // monsters
  ov_test::plant_u32(image, 0x4DFAA8 + 12, 6);               // player 3's structures
  ov_test::plant_u8(image, 0x4E2F78, 18);
  const FrameState state = load_frame(image);
  EXPECT_EQ(state.unit_table, ov_test::kFixtureUnitTable);
  EXPECT_EQ(state.units[3].sound_handle, 0xFFFFFFFFu);
  EXPECT_EQ(state.units[3].target_structure, 0x3E7u);
  EXPECT_EQ(state.units[3].path_state, 5u);
  EXPECT_EQ(state.structures[998].dword140, 0xA1B2C3D4u);
  EXPECT_EQ(state.structures[998].lit[3], 1u);
  EXPECT_EQ(state.globals.units_per_player_type[3 * 26 + 25], 9u);
  EXPECT_EQ(state.globals.units_per_owner[4], 4u);
  EXPECT_EQ(state.globals.structures_per_player[3], 6u);
  EXPECT_EQ(state.globals.game_mode, 18u);
}

// A missing region anywhere in the frame layout means no frame state, not an error.
struct LayoutCase {
  const char* name;
  StateImageSpec spec;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class FrameLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayout, MissingRegionMeansNoFrameState) {
  const auto image = ov_test::state_image(GetParam().spec);
  auto layout = FrameState::layout(image);
  ASSERT_TRUE(layout) << layout.error().display();
  EXPECT_FALSE(layout->has_value());
  auto loaded = FrameState::load(image);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
}

StateImageSpec without_unit_pointer() {
  StateImageSpec s;
  s.unit_pointer = false;
  return s;
}
StateImageSpec without_unit_table() {
  StateImageSpec s;
  s.unit_table = false;
  return s;
}

std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> cases = {
      {"no_unit_pointer", without_unit_pointer()},
      {"no_unit_table", without_unit_table()},
      {"last_structure_byte", StateImageSpec().with_hole(0x4DD6E7, 1)},
      {"first_structure_byte", StateImageSpec().with_hole(0x49A0C8, 1)},
  };
  static const char* const names[] = {
      "game_tick",    "mission",       "ai_seed",        "mission_result", "event_pending",   "ticks_since_end",
      "network_game", "permutation",   "current_player", "cd_music",       "game_mode",       "local_player",
      "view_x",       "view_y",        "view_width",     "view_height",    "counter_1",       "counter_2",
      "counter_3",    "mouse_x",       "mouse_y",        "double_click",   "units_per_owner", "structures",
      "unit_totals",  "units_per_type"};
  const std::pair<u32, u32> spans[] = {
      {0x496D40, 4}, {0x496FE4, 1},  {0x498DB4, 4},  {0x4E05A0, 1}, {0x4E05A2, 1},  {0x4E061C, 4}, {0x4E0730, 1},
      {0x4E1D18, 1}, {0x4E2480, 1},  {0x4E2F28, 1},  {0x4E2F78, 1}, {0x508041, 1},  {0x508720, 2}, {0x508722, 2},
      {0x508724, 2}, {0x508726, 2},  {0x508F7C, 4},  {0x508F80, 4}, {0x508F84, 4},  {0x5099A8, 2}, {0x5099AA, 2},
      {0x5099B0, 1}, {0x4E1928, 10}, {0x4DFAA8, 16}, {0x4E1A38, 4}, {0x4E1A3C, 208}};
  for (std::size_t i = 0; i < std::size(spans); ++i) {
    // The last byte of each span missing is enough.
    cases.push_back({names[i], StateImageSpec().with_hole(spans[i].first + spans[i].second - 1, 1)});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameLayout, ::testing::ValuesIn(layout_cases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(FrameState, UnitTablePointerDeclaredInPartIsIncompleteField) {
  // Only the pointer's lower half is declared.
  auto image = ov_test::state_image(without_unit_pointer());
  ASSERT_TRUE(image.declare(0x4E19A0, ov_core::Bytes(2, 0)));
  auto layout = FrameState::layout(image);
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error(), EngineError::incomplete_field(0x4E19A0));
}

TEST(FrameState, WithoutAiTablesTheRuntimeIsAbsentAndNotProjected) {
  const auto image = ov_test::state_image(StateImageSpec().with_hole(0x512320, 9600).with_seed(2));
  const FrameState state = load_frame(image);
  EXPECT_FALSE(state.runtime.has_value());
  EXPECT_FALSE(state.runtime_present);
  auto target = ov_test::state_image(StateImageSpec().with_hole(0x512320, 9600).with_seed(0));
  ASSERT_TRUE(state.project(target));
  EXPECT_EQ(load_frame(target), state);
}

struct MismatchCase {
  const char* name;
  std::function<void(FrameState&, MemoriaJogo&)> spoil;
  u32 address;
  // The runtime's own checks come after the records and globals are written:
  // the caller discards the copy.
  bool writes_nothing = true;
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class FrameProjectionMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(FrameProjectionMismatch, RefusesAndWritesNothing) {
  const auto source = ov_test::state_image(StateImageSpec().with_seed(5));
  FrameState state = load_frame(source);
  auto target = ov_test::state_image(StateImageSpec().with_seed(6));
  GetParam().spoil(state, target);
  const auto before = target.clone();
  EXPECT_EQ(state.project(target), ov_core::fail(EngineError::projection_field_mismatch(GetParam().address)));
  if (GetParam().writes_nothing) {
    EXPECT_TRUE(target == before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameProjectionMismatch,
    ::testing::Values(
        MismatchCase{"runtime_flag_without_runtime", [](FrameState& s, MemoriaJogo&) { s.runtime.reset(); }, 0x512320},
        MismatchCase{"runtime_without_flag", [](FrameState& s, MemoriaJogo&) { s.runtime_present = false; }, 0x512320},
        MismatchCase{"short_unit_list", [](FrameState& s, MemoriaJogo&) { s.units.pop_back(); }, 0x4E19A0},
        MismatchCase{"long_structure_list", [](FrameState& s, MemoriaJogo&) { s.structures.emplace_back(); }, 0x4E19A0},
        MismatchCase{"target_without_unit_pointer",
                     [](FrameState&, MemoriaJogo& m) { m = ov_test::state_image(without_unit_pointer()); }, 0x4E19A0},
        MismatchCase{
            "target_missing_a_global",
            [](FrameState&, MemoriaJogo& m) { m = ov_test::state_image(StateImageSpec().with_hole(0x5099B0, 1)); },
            0x4E19A0},
        MismatchCase{"unit_table_moved",
                     [](FrameState&, MemoriaJogo& m) {
                       StateImageSpec spec;
                       spec.unit_table_address = 0x2100000;
                       m = ov_test::state_image(spec);
                     },
                     0x4E19A0},
        MismatchCase{
            "target_without_ai_tables",
            [](FrameState&, MemoriaJogo& m) { m = ov_test::state_image(StateImageSpec().with_hole(0x51A9E0, 4)); },
            0x512320, false}),
    [](const ::testing::TestParamInfo<MismatchCase>& param_info) { return std::string(param_info.param.name); });

TEST(FrameState, ProjectingAnUnchangedStateLeavesNoUndoEntries) {
  auto image = ov_test::state_image();
  const FrameState state = load_frame(image);
  image.begin();
  ASSERT_TRUE(state.project(image));
  EXPECT_TRUE(image.undo_log().empty());
  image.commit();
}

// --- Incremental update -----------------------------------------------------------------

struct DeltaCase {
  const char* name;
  std::function<void(MemoriaJogo&)> step;  // runs inside the transaction
  std::set<u32> units;
  std::set<u32> structures;
  bool runtime_changed;
};

void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

class IncrementalUpdate : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(IncrementalUpdate, ReadsBackExactlyTheTouchedRecords) {
  auto image = ov_test::state_image(StateImageSpec().with_seed(21));
  FrameState state = load_frame(image);
  FrameDelta delta = FrameDelta::create(state);
  image.begin();
  GetParam().step(image);
  ASSERT_TRUE(FrameState::prepare_delta(state.unit_table, image, delta));

  std::set<u32> units, structures;
  for (const auto& entry : delta.units) units.insert(entry.first);
  for (const auto& entry : delta.structures) structures.insert(entry.first);
  EXPECT_EQ(units, GetParam().units);
  EXPECT_EQ(structures, GetParam().structures);
  EXPECT_EQ(delta.runtime_changed, GetParam().runtime_changed);
  ASSERT_TRUE(delta.globals.has_value());

  state.apply_delta(delta);
  EXPECT_TRUE(delta.units.empty());
  EXPECT_TRUE(delta.structures.empty());
  EXPECT_EQ(state, load_frame(image));
  image.commit();
}

// The update in place gives the state a fresh load gives, whatever the step
// wrote: only the unit fields whose bytes were written are read again.
TEST_P(IncrementalUpdate, InPlaceUpdateEqualsAFreshLoad) {
  auto image = ov_test::state_image(StateImageSpec().with_seed(21));
  FrameState state = load_frame(image);
  FrameDelta delta = FrameDelta::create(state);
  image.begin();
  GetParam().step(image);
  const auto r = update_in_place(state, image, delta);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(state, load_frame(image));
  EXPECT_TRUE(delta.units.empty());
  EXPECT_FALSE(delta.globals.has_value());
  image.commit();
}

u32 unit_at(const MemoriaJogo& m, u32 slot) { return ov_test::unit_record(m, slot); }

INSTANTIATE_TEST_SUITE_P(
    Delta, IncrementalUpdate,
    ::testing::Values(
        DeltaCase{"nothing", [](MemoriaJogo&) {}, {}, {}, false},
        DeltaCase{
            "unit_field", [](MemoriaJogo& m) { ov_test::plant_u16(m, unit_at(m, 5) + 8, 0x1234); }, {5}, {}, false},
        // Hit points are not in the view: the slot is still re-read, unchanged.
        DeltaCase{"unit_byte_outside_view",
                  [](MemoriaJogo& m) { ov_test::plant_u8(m, unit_at(m, 6) + 154, 0x99); },
                  {6},
                  {},
                  false},
        // Writes that reach part of a field, or the end of one field and
        // the start of the next.
        DeltaCase{"second_byte_of_a_word",
                  [](MemoriaJogo& m) { ov_test::plant_u8(m, unit_at(m, 7) + 117, 0x81); },
                  {7},
                  {},
                  false},
        DeltaCase{"across_two_fields",
                  [](MemoriaJogo& m) { ov_test::plant_u16(m, unit_at(m, 8) + 249, 0x8182); },
                  {8},
                  {},
                  false},
        DeltaCase{"from_outside_the_view_into_a_field",
                  [](MemoriaJogo& m) { ov_test::plant_u32(m, unit_at(m, 11) + 5, 0x81828384); },
                  {11},
                  {},
                  false},
        DeltaCase{"across_two_units",
                  [](MemoriaJogo& m) { ov_test::plant_u32(m, unit_at(m, 10) - 2, 0xDEADBEEF); },
                  {9, 10},
                  {},
                  false},
        DeltaCase{"ends_at_a_records_first_byte",
                  [](MemoriaJogo& m) { ov_test::plant_u16(m, unit_at(m, 3) - 2, 0xBEEF); },
                  {2},
                  {},
                  false},
        DeltaCase{"last_unit_byte",
                  [](MemoriaJogo& m) { ov_test::plant_u8(m, unit_at(m, 799) + 275, 0x42); },
                  {799},
                  {},
                  false},
        DeltaCase{"span_over_three_units",
                  [](MemoriaJogo& m) { ASSERT_TRUE(m.write(unit_at(m, 20) + 270, ov_core::Bytes(300, 0x5A))); },
                  {20, 21, 22},
                  {},
                  false},
        // A unit's bytes logged once, then written without entries of their
        // own: the range's entry stands for them.
        DeltaCase{"unit_bytes_logged_once",
                  [](MemoriaJogo& m) {
                    ov_test::plant_u8(m, unit_at(m, 9) + 2, 4);
                    m.log_once(unit_at(m, 9) + 112, 16);
                    ov_test::plant_u16(m, unit_at(m, 9) + 116, 0x4321);
                    ov_test::plant_u8(m, unit_at(m, 9) + 114, 0x55);
                  },
                  {9},
                  {},
                  false},
        DeltaCase{"structure_and_past_the_table",
                  [](MemoriaJogo& m) { ASSERT_TRUE(m.write(0x4DD6E0, ov_core::Bytes(16, 0x77))); },
                  {},
                  {999},
                  false},
        DeltaCase{
            "first_structure",
            [](MemoriaJogo& m) { ov_test::plant_u8(m, structure_record(0) + ov_core::structure::kOwner.offset, 3); },
            {},
            {0},
            false},
        DeltaCase{"global_only", [](MemoriaJogo& m) { ov_test::plant_u32(m, 0x496D40, 77); }, {}, {}, false},
        DeltaCase{"task_record",
                  [](MemoriaJogo& m) {
                    ov_test::plant_u32(m, task_record(50) + ov_core::ai_task::kRegisters.entry<0>().offset, 9);
                  },
                  {},
                  {},
                  true},
        DeltaCase{"task_byte_outside_view",
                  [](MemoriaJogo& m) { ov_test::plant_u8(m, task_record(50) + ov_core::ai_task::kWaitKind.offset, 9); },
                  {},
                  {},
                  true},
        DeltaCase{"unit_cursor", [](MemoriaJogo& m) { ov_test::plant_u16(m, 0x51B848, 0xFFFF); }, {}, {}, true},
        DeltaCase{"raid_group_count", [](MemoriaJogo& m) { ov_test::plant_u8(m, 0x50B17B, 1); }, {}, {}, true},
        DeltaCase{"stored_actions_after_the_count",
                  [](MemoriaJogo& m) { ov_test::plant_u32(m, 0x50AE84, 1); },
                  {},
                  {},
                  false},
        DeltaCase{"declared_region_is_skipped",
                  [](MemoriaJogo& m) { ASSERT_TRUE(m.declare(0x5000000, ov_core::Bytes(8, 1))); },
                  {},
                  {},
                  false},
        // Runs of writes in one unit record, broken by writes elsewhere:
        // each write that leaves the record, or reaches the runtime, still
        // counts.
        DeltaCase{"runs_in_one_unit",
                  [](MemoriaJogo& m) {
                    ov_test::plant_u16(m, unit_at(m, 5) + 8, 0x1234);
                    ov_test::plant_u8(m, unit_at(m, 5) + 2, 3);
                    ov_test::plant_u32(m, unit_at(m, 5) + 272, 0xCAFEF00D);  // the record's last bytes
                    ov_test::plant_u16(m, unit_at(m, 6) - 1, 0xABCD);        // across into unit 6
                    ov_test::plant_u8(m, unit_at(m, 5) + 100, 1);
                    ov_test::plant_u32(m, 0x514904, 3);  // the runtime
                    ov_test::plant_u8(m, unit_at(m, 5) + 101, 1);
                    ov_test::plant_u8(m, structure_record(7) + ov_core::structure::kStatus.offset, 1);
                    ov_test::plant_u8(m, unit_at(m, 5) + 102, 1);
                    ov_test::plant_u8(m, unit_at(m, 4) + 275, 1);  // the record before
                  },
                  {4, 5, 6},
                  {7},
                  true},
        // Runs of writes between the tables and the runtime, each followed by
        // one that reaches from the same gap into a table or the runtime: the
        // writes outside mark nothing, the one reaching in still counts.
        DeltaCase{"runs_between_the_tables",
                  [](MemoriaJogo& m) {
                    ov_test::plant_u32(m, 0x496D40, 1);
                    ov_test::plant_u8(m, 0x496D42, 2);
                    ASSERT_TRUE(m.write(0x4DD6E0, ov_core::Bytes(16, 0x33)));  // the last structure and past it
                    ov_test::plant_u16(m, 0x4E1A3C, 5);
                    ov_test::plant_u16(m, 0x4E1A3E, 6);
                    ov_test::plant_u8(m, 0x514904, 3);  // the runtime
                    ov_test::plant_u16(m, 0x4E1A40, 7);
                    ov_test::plant_u8(m, unit_at(m, 0), 1);
                    ov_test::plant_u16(m, 0x4E1A42, 8);
                    ov_test::plant_u8(m, unit_at(m, 799) + 275, 1);
                  },
                  {0, 799},
                  {999},
                  true},
        DeltaCase{"mixed",
                  [](MemoriaJogo& m) {
                    ov_test::plant_u8(m, unit_at(m, 700) + 2, 4);
                    ov_test::plant_u8(m, structure_record(12) + ov_core::structure::kLit.offset, 1);
                    ov_test::plant_u32(m, 0x514904, 3);
                    ov_test::plant_u8(m, unit_at(m, 1) + 0, 2);
                  },
                  {1, 700},
                  {12},
                  true}),
    [](const ::testing::TestParamInfo<DeltaCase>& param_info) { return std::string(param_info.param.name); });

// A stretch of the image random writes go to: its first address and size.
struct Area {
  u32 base;
  u32 size;
};

// The stretches the frame state reads: the unit and structure tables, the
// runtime and the globals, with one more the test writes to as well.
std::vector<Area> state_areas(Area extra) {
  return {{ov_test::kFixtureUnitTable, 800 * 276},
          extra,
          {0x49A0C8, 276000},
          {0x512320, 0x5148A0 - 0x512320 + 0x74},
          {0x50AE80, 0x50B17C - 0x50AE80},
          {0x496D40, 4},
          {0x4E1A3C, 208}};
}

// A xorshift stream of numbers, and the random writes the step-after-step
// tests make with it.
class RandomWrites {
 public:
  explicit RandomWrites(u32 seed) : x_(seed) {}
  u32 next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // Fewer than `most` writes of random bytes, each into one of `areas` and
  // at most `longest(*this)` bytes long.
  template <class Longest>
  void write(MemoriaJogo& image, const std::vector<Area>& areas, u32 most, Longest longest) {
    const u32 writes = next() % most;
    for (u32 w = 0; w < writes; ++w) {
      const Area& area = areas[next() % areas.size()];
      const u32 cap = std::min(area.size, longest(*this));
      const u32 length = 1 + next() % cap;
      const u32 address = area.base + next() % (area.size - length + 1);
      ov_core::Bytes bytes(length);
      for (auto& b : bytes) b = static_cast<u8>(next());
      ASSERT_TRUE(image.write(address, bytes));
    }
  }

 private:
  u32 x_;
};

TEST(IncrementalUpdate, ManyStepsOnOneBaselineMatchAFullLoad) {
  // Random writes over the tables, step after step on the same baseline: the
  // state kept up to date by deltas always equals a fresh load.
  auto image = ov_test::state_image(StateImageSpec().with_seed(31));
  FrameState state = load_frame(image);
  FrameDelta delta = FrameDelta::create(state);
  RandomWrites random(12345);
  const std::vector<Area> areas = state_areas({0x51A9E0, 0x51B84A - 0x51A9E0});
  for (int step = 0; step < 40; ++step) {
    image.begin();
    ASSERT_NO_FATAL_FAILURE(random.write(image, areas, 12, [](RandomWrites&) { return 12u; }));
    ASSERT_TRUE(FrameState::prepare_delta(state.unit_table, image, delta));
    state.apply_delta(delta);
    image.commit();
    ASSERT_EQ(state, load_frame(image)) << "step " << step;
  }
}

TEST(IncrementalUpdate, ManyStepsInPlaceEqualAFreshLoad) {
  // Random writes of 1 to 8 bytes and longer spans, over the tables, the
  // runtime and the globals, step after step: the state updated in place
  // always equals a fresh load, and the delta left for the next step.
  auto image = ov_test::state_image(StateImageSpec().with_seed(33));
  FrameState state = load_frame(image);
  FrameDelta delta = FrameDelta::create(state);
  RandomWrites random(777);
  // A few units written often besides.
  const std::vector<Area> areas = state_areas({ov_test::kFixtureUnitTable, 3 * 276});
  // Spans over several records now and then.
  const auto longest = [](RandomWrites& r) { return r.next() % 4 == 0 ? 700u : 8u; };
  for (int step = 0; step < 60; ++step) {
    image.begin();
    ASSERT_NO_FATAL_FAILURE(random.write(image, areas, 16, longest));
    const auto r = update_in_place(state, image, delta);
    ASSERT_TRUE(r) << r.error().display();
    image.commit();
    ASSERT_EQ(state, load_frame(image)) << "step " << step;
  }
}

TEST(IncrementalUpdate, ManyStepsInPlaceOverTheAiTablesEqualAFreshLoad) {
  // Random writes over the AI group table and its lists beside the task
  // table and the other runtime fields, step after step: the runtime,
  // re-read only where a step wrote, always equals a fresh load.
  auto image = ov_test::state_image(StateImageSpec().with_seed(35));
  FrameState state = load_frame(image);
  FrameDelta delta = FrameDelta::create(state);
  RandomWrites random(4242);
  const std::vector<Area> areas = {
      {0x51A9E0, 0x51B84A - 0x51A9E0}, {0x512320, 0x5148A0 - 0x512320 + 0x74}, {0x50AE80, 0x50B17C - 0x50AE80}};
  const auto longest = [](RandomWrites& r) { return r.next() % 4 == 0 ? 200u : 8u; };
  for (int step = 0; step < 60; ++step) {
    image.begin();
    ASSERT_NO_FATAL_FAILURE(random.write(image, areas, 8, longest));
    const auto r = update_in_place(state, image, delta);
    ASSERT_TRUE(r) << r.error().display();
    image.commit();
    ASSERT_EQ(state, load_frame(image)) << "step " << step;
  }
}

TEST(IncrementalUpdate, UnitTableSplitAcrossTwoRegions) {
  // The unit table declared as two regions, split at a record's first byte
  // or inside a record: the records are re-read one by one, each record in
  // one region as loading reads them, and a record split across the two
  // fails as its own read does.
  struct Case {
    const char* name;
    u32 split;                // bytes of the table in the first region
    std::vector<u32> writes;  // unit slots written at +2 and at their last byte
    bool ok;
  };
  const Case cases[] = {
      {"at_a_record", 400 * 276, {0, 399, 400, 799}, true},
      {"inside_a_record_left_alone", 399 * 276 + 100, {0, 10, 400, 799}, true},
      {"inside_a_written_record", 399 * 276 + 100, {0, 399}, false},
      {"nothing_written", 399 * 276 + 100, {}, true},
  };
  for (const Case& c : cases) {
    auto image = ov_test::state_image(StateImageSpec().with_seed(41));
    FrameState state = load_frame(image);
    const FrameState before = state;
    FrameDelta delta = FrameDelta::create(state);
    const u32 table = state.unit_table;
    auto bytes = image.remove(table);
    ASSERT_TRUE(bytes) << c.name;
    ASSERT_TRUE(image.declare(table, ov_core::Bytes(bytes->begin(), bytes->begin() + c.split))) << c.name;
    ASSERT_TRUE(image.declare(table + c.split, ov_core::Bytes(bytes->begin() + c.split, bytes->end()))) << c.name;

    image.begin();
    for (u32 slot : c.writes) {
      ASSERT_TRUE(image.write(unit_at(image, slot) + 2, ov_core::Bytes{0x61})) << c.name;
      ASSERT_TRUE(image.write(unit_at(image, slot) + 275, ov_core::Bytes{0x62})) << c.name;
    }
    auto r = FrameState::prepare_delta(table, image, delta);
    if (!c.ok) {
      ASSERT_FALSE(r) << c.name;
      const auto own_read = image.read(unit_at(image, 399), 276);
      ASSERT_FALSE(own_read) << c.name;
      EXPECT_EQ(r.error(), own_read.error()) << c.name;
      EXPECT_EQ(state, before) << c.name;
      image.rollback();
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().display();
    std::set<u32> units;
    for (const auto& entry : delta.units) units.insert(entry.first);
    EXPECT_EQ(units, std::set<u32>(c.writes.begin(), c.writes.end())) << c.name;
    state.apply_delta(delta);
    image.commit();
    // What the delta left equals the records as they now stand.
    for (u32 slot = 0; slot < 800; ++slot) {
      if (slot == 399 && c.split % 276 != 0) continue;  // unreadable in one piece
      auto unit = ov_core::mission_snapshot::UnitState::load(image, unit_at(image, slot));
      ASSERT_TRUE(unit) << c.name << " " << slot;
      EXPECT_EQ(state.units[slot], *unit) << c.name << " " << slot;
    }
  }
}

TEST(IncrementalUpdate, ApplyingAnUnpreparedDeltaIsFatal) {
  const auto image = ov_test::state_image();
  FrameState state = load_frame(image);
  FrameDelta delta = FrameDelta::create(state);
  try {
    state.apply_delta(delta);
    FAIL() << "no fatal";
  } catch (const ov_core::Fatal& f) {
    EXPECT_STREQ(f.what(), "prepared globals");
  }
}

TEST(IncrementalUpdate, FailedPrepareLeavesTheStateAlone) {
  // The AI tables removed inside the step: the reload of the runtime fails,
  // and the frame state is untouched.
  auto image = ov_test::state_image(StateImageSpec().with_hole(0x51A9E0, 0x51B84A - 0x51A9E0).with_seed(8));
  ASSERT_TRUE(image.declare(0x51A9E0, ov_core::Bytes(0x51B84A - 0x51A9E0, 0)));
  FrameState state = load_frame(image);
  const FrameState before = state;
  FrameDelta delta = FrameDelta::create(state);
  image.begin();
  ov_test::plant_u8(image, 0x51A9E0, 1);
  ASSERT_TRUE(image.remove(0x51A9E0));
  auto r = FrameState::prepare_delta(state.unit_table, image, delta);
  EXPECT_EQ(r, ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
  EXPECT_EQ(state, before);
  image.rollback();
}

TEST(IncrementalUpdate, FailedInPlaceUpdateLeavesTheStateAlone) {
  // Units written, then the AI tables removed inside the step: the reload of
  // the runtime fails, and no unit of the state has changed.
  auto image = ov_test::state_image(StateImageSpec().with_hole(0x51A9E0, 0x51B84A - 0x51A9E0).with_seed(8));
  ASSERT_TRUE(image.declare(0x51A9E0, ov_core::Bytes(0x51B84A - 0x51A9E0, 0)));
  FrameState state = load_frame(image);
  const FrameState before = state;
  FrameDelta delta = FrameDelta::create(state);
  image.begin();
  ov_test::plant_u16(image, unit_at(image, 3) + 116, 0x1234);
  ov_test::plant_u8(image, 0x51A9E0, 1);
  ASSERT_TRUE(image.remove(0x51A9E0));
  const auto r = update_in_place(state, image, delta);
  EXPECT_EQ(r, ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
  EXPECT_EQ(state, before);
  image.rollback();
}

TEST(IncrementalUpdate, InPlaceUpdateOfASplitTableActsAsTheDelta) {
  // A unit table in two regions is read record by record: the update in
  // place succeeds and fails where the delta does, with the same error.
  struct Case {
    const char* name;
    u32 split;
    std::vector<u32> writes;
  };
  const Case cases[] = {
      {"at_a_record", 400 * 276, {0, 399, 400, 799}},
      {"inside_a_record_left_alone", 399 * 276 + 100, {0, 10, 400, 799}},
      {"inside_a_written_record", 399 * 276 + 100, {0, 399}},
  };
  for (const Case& c : cases) {
    auto image = ov_test::state_image(StateImageSpec().with_seed(41));
    const FrameState loaded = load_frame(image);
    const u32 table = loaded.unit_table;
    auto bytes = image.remove(table);
    ASSERT_TRUE(bytes) << c.name;
    ASSERT_TRUE(image.declare(table, ov_core::Bytes(bytes->begin(), bytes->begin() + c.split))) << c.name;
    ASSERT_TRUE(image.declare(table + c.split, ov_core::Bytes(bytes->begin() + c.split, bytes->end()))) << c.name;
    image.begin();
    for (u32 slot : c.writes) {
      ASSERT_TRUE(image.write(unit_at(image, slot) + 2, ov_core::Bytes{0x61})) << c.name;
      ASSERT_TRUE(image.write(unit_at(image, slot) + 116, ov_core::Bytes{0x62, 0x63})) << c.name;
    }
    FrameState by_delta = loaded;
    FrameDelta delta = FrameDelta::create(by_delta);
    const auto prepared = FrameState::prepare_delta(table, image, delta);
    if (prepared) by_delta.apply_delta(delta);

    FrameState in_place = loaded;
    FrameDelta scratch = FrameDelta::create(in_place);
    const auto updated = update_in_place(in_place, image, scratch);
    EXPECT_EQ(updated, prepared) << c.name;
    EXPECT_EQ(in_place, by_delta) << c.name;
    image.rollback();
  }
}

TEST(IncrementalUpdate, InPlaceUpdateOfAUnitsHungerWalkAndAnimationEqualsAFreshLoad) {
  // A step writes a unit's hunger (+116) and the bytes of its walk and
  // animation (+134 to +169), alone or several together, with fields beside
  // them: the state brought up to date in place equals a fresh load, in the
  // first, a middle and the last slot.
  struct Case {
    const char* name;
    std::vector<std::pair<u32, u32>> writes;  // (offset, bytes) in the record
  };
  const Case cases[] = {
      {"hunger_only", {{116, 2}}},
      {"one_walk_byte", {{151, 1}}},
      {"two_walk_bytes", {{134, 1}, {169, 1}}},
      {"every_walk_byte", {{134, 2}, {145, 2}, {151, 1}, {164, 1}, {169, 1}}},
      {"hunger_walk_and_others", {{116, 2}, {135, 1}, {146, 1}, {126, 2}, {192, 2}, {258, 2}}},
      {"uncarried_bytes_and_one_walk_byte", {{140, 4}, {164, 1}}},
      {"runs_over_the_walk_bytes", {{130, 8}, {162, 8}}},
      {"hunger_and_uncarried_bytes", {{116, 2}, {153, 8}}},
  };
  for (const Case& c : cases) {
    auto image = ov_test::state_image(StateImageSpec().with_seed(47));
    FrameState state = load_frame(image);
    FrameDelta delta = FrameDelta::create(state);
    image.begin();
    for (const u32 slot : {0u, 417u, 799u}) {
      for (const auto& [offset, bytes] : c.writes) {
        ov_core::Bytes value;
        for (u32 k = 0; k < bytes; ++k)
          value.push_back(static_cast<u8>(~byte(image, unit_at(image, slot) + offset + k)));
        ASSERT_TRUE(image.write(unit_at(image, slot) + offset, value)) << c.name;
      }
    }
    const auto r = update_in_place(state, image, delta);
    ASSERT_TRUE(r) << c.name << ": " << r.error().display();
    image.commit();
    EXPECT_EQ(state, load_frame(image)) << c.name;
  }
}

TEST(IncrementalUpdate, InPlaceUpdateActsAsTheDeltaWhenTheStepChangedTheLayout) {
  // The step removes the region that holds the structure table and the AI
  // tables and declares it back with a structure's owner changed, declares a
  // new region and writes there and into two units. A removal and a
  // declaration write no record: the update in place reads again only the
  // units written, as the delta does, and ends with the delta's state.
  auto image = ov_test::state_image(StateImageSpec().with_seed(53));
  const FrameState loaded = load_frame(image);
  const u32 unit12 = unit_at(image, 12);
  const u32 unit13 = unit_at(image, 13);
  u32 base = 0;
  for (const auto& [start, bytes] : image.blocks()) {
    if (start <= ov_core::memory_map::kStructureTable && ov_core::memory_map::kStructureTable < start + bytes.size())
      base = start;
  }
  image.begin();
  auto region = image.remove(base);
  ASSERT_TRUE(region);
  (*region)[ov_core::memory_map::kStructureTable + 7 * 276 + 4 - base] ^= 0xFF;
  ASSERT_TRUE(image.declare(base, std::move(*region)));
  ASSERT_TRUE(image.declare(0x7000000, ov_core::Bytes(64, 0)));
  ASSERT_TRUE(image.write(0x7000010, ov_core::Bytes{1, 2, 3}));
  ASSERT_TRUE(image.write(unit12 + 116, ov_core::Bytes{0x21, 0x43}));
  ASSERT_TRUE(image.write(unit12 + 151, ov_core::Bytes{0x65}));
  ASSERT_TRUE(image.write(unit13 + 8, ov_core::Bytes{0x87, 0x09}));

  FrameState by_delta = loaded;
  FrameDelta delta = FrameDelta::create(by_delta);
  const auto prepared = FrameState::prepare_delta(by_delta.unit_table, image, delta);
  ASSERT_TRUE(prepared) << prepared.error().display();
  by_delta.apply_delta(delta);

  FrameState in_place = loaded;
  FrameDelta scratch = FrameDelta::create(in_place);
  const auto updated = update_in_place(in_place, image, scratch);
  ASSERT_TRUE(updated) << updated.error().display();
  EXPECT_EQ(in_place, by_delta);
  EXPECT_EQ(in_place.units[12].hunger, 0x4321u);
  EXPECT_EQ(in_place.units[12].byte151, 0x65u);
  EXPECT_EQ(in_place.units[13].cell, 0x0987u);
  // The structure whose bytes came back changed with the region was not
  // written: neither way reads it again (the world reads the whole state
  // again after a step that changed the layout).
  EXPECT_EQ(by_delta.structures[7], loaded.structures[7]);
  image.rollback();
}

}  // namespace

}  // namespace mission_snapshot_test
