/*
 * Plants words at known addresses, loads them as a RuntimeState, projects that back and compares
 * bytes. Load reads the fixed tables, project writes the carried fields into an image, and reload
 * or reload_written refreshes a state after its image changed, the latter guided by the marks in
 * RuntimeWrites. The tests share one address plan: 100 task records of 96 bytes at 0x512320, six
 * 16-byte list heads straight after them, 100 group records of 32 bytes at 0x51A9E0, and smaller
 * fields from 0x50AE80 and 0x51B660. A refused projection must leave its target as it was.
 */
#include "state/ai_snapshot.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"
#include "support/state_fixture.hpp"

namespace ai_snapshot_test {

namespace {

using ov_core::EngineError;
using ov_core::ai_snapshot::RuntimeState;
using ov_core::ai_snapshot::touches_runtime;
using ov_core::memory::MemoriaJogo;
using ov_test::group_record;
using ov_test::StateImageSpec;
using ov_test::task_record;

// The result has two layers, an error or an optional, so both are tested before the double
// dereference. On failure the test is marked as failed but runs on with a default RuntimeState, so
// a caller that indexes the tables should assert their sizes first.
RuntimeState load_runtime(const MemoriaJogo& image) {
  auto r = RuntimeState::load(image);
  EXPECT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r && r->has_value());
  return r && *r ? **r : RuntimeState{};
}

// Optional words: all ones loads as none and projects back as all ones; any
// other value, even one beyond the tables, is carried unchanged.
struct OptionalCase {
  // Becomes the end of the test's name, where googletest takes only letters, digits and
  // underscores, and it must be unique in the suite.
  const char* name;
  ov_core::u32 address;
  int width;  // 2 or 4
  // Reads the loaded field back; the two-byte fields are widened to u32 so that one comparison
  // serves both widths.
  std::function<std::optional<ov_core::u32>(const RuntimeState&)> field;
};

// Googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const OptionalCase& c, std::ostream* os) { *os << c.name; }

class OptionalWords : public ::testing::TestWithParam<OptionalCase> {};

TEST_P(OptionalWords, AllOnesIsNoneAndOtherValuesAreCarried) {
  const OptionalCase& c = GetParam();
  const ov_core::u32 none = c.width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  // Zero must not be taken for none, 150 lies beyond the 100 records of the task and group tables,
  // and none - 1 is the nearest value to the marker, 0xFFFE or 0xFFFFFFFE.
  for (const ov_core::u32 raw : {none, 0u, 150u, none - 1}) {
    SCOPED_TRACE(raw);
    auto image = ov_test::state_image();
    if (c.width == 2) {
      ov_test::plant_u16(image, c.address, static_cast<ov_core::u16>(raw));
    } else {
      ov_test::plant_u32(image, c.address, raw);
    }
    const RuntimeState rt = load_runtime(image);
    if (raw == none) {
      EXPECT_FALSE(c.field(rt).has_value());
    } else {
      // Comparing an optional with a plain value also fails when the optional is empty, so a value
      // lost in loading is caught here.
      EXPECT_EQ(c.field(rt), raw);
    }
    // Projected into an image holding something else there, the raw word returns.
    auto target = image.clone();
    // The filler equals none of the four raw values, so a projection that skipped this field would
    // leave it standing and fail the image comparison.
    if (c.width == 2) {
      ov_test::plant_u16(target, c.address, 0x1234);
    } else {
      ov_test::plant_u32(target, c.address, 0x12345678);
    }
    ASSERT_TRUE(rt.project(target));
    EXPECT_TRUE(target == image);
  }
}

// Several cases sit at the end of a table: list 119 is at 0x51B664 + 476 = 0x51B840 and raid group
// 15 at 0x50B138 + 60 = 0x50B174. The contexts follow the free list's head 16 bytes apart, so
// contexts[4] is the sixth head, at 0x5148A0 + 80 = 0x5148F0.
INSTANTIATE_TEST_SUITE_P(
    Runtime, OptionalWords,
    ::testing::Values(
        OptionalCase{"task_next", task_record(7), 4, [](const RuntimeState& r) { return r.tasks[7].next; }},
        OptionalCase{"task_parent", task_record(99) + 4, 4, [](const RuntimeState& r) { return r.tasks[99].parent; }},
        OptionalCase{"group_next", group_record(3), 4, [](const RuntimeState& r) { return r.groups[3].next; }},
        OptionalCase{"group_dword12", group_record(0) + 12, 4,
                     [](const RuntimeState& r) { return r.groups[0].dword12; }},
        OptionalCase{"group_first_unit", group_record(42) + 16, 2,
                     [](const RuntimeState& r) -> std::optional<ov_core::u32> { return r.groups[42].first_unit; }},
        OptionalCase{"free_list_first", 0x5148A0, 4, [](const RuntimeState& r) { return r.free_list.first; }},
        OptionalCase{"monster_context_first", 0x5148F0, 4, [](const RuntimeState& r) { return r.contexts[4].first; }},
        OptionalCase{"group_list_last", 0x51B664 + 4 * 119, 4,
                     [](const RuntimeState& r) { return r.group_lists[119]; }},
        OptionalCase{"raid_group", 0x50B138 + 4 * 15, 4, [](const RuntimeState& r) { return r.raid_groups[15]; }},
        OptionalCase{"unit_cursor", 0x51B848, 2,
                     [](const RuntimeState& r) -> std::optional<ov_core::u32> { return r.unit_cursor; }}),
    [](const ::testing::TestParamInfo<OptionalCase>& param_info) { return std::string(param_info.param.name); });

// Gives neighbouring fields different values, so that two swapped offsets or a wrong width show up
// as a wrong number rather than passing by chance.
TEST(RuntimeState, LoadsTheWordsAtTheirAddresses) {
  auto image = ov_test::state_image(StateImageSpec().with_seed(0));
  ov_test::plant_u32(image, task_record(5) + ov_core::ai_task::kRule.offset, 0x11);  // rule
  ov_test::plant_u32(image, task_record(5) + ov_core::ai_task::kRegisters.entry<0>().offset,
                     0x22);  // register 0, the sleep counter
  // Registers are consecutive 32-bit words, so the last of the sixteen starts 60 bytes after the
  // first.
  ov_test::plant_u32(image, task_record(5) + ov_core::ai_task::kRegisters.entry<0>().offset + 4 * 15,
                     0x33);  // register 15
  ov_test::plant_u32(image, task_record(5) + ov_core::ai_task::kResult.offset, 0x44);
  // The loaded record names some members by position instead of by meaning: this word is read back
  // as word90, and the group fields planted below as word18 and byte27.
  ov_test::plant_u16(image, task_record(5) + ov_core::ai_task::kKind.offset, 0x5566);
  ov_test::plant_u8(image, task_record(5) + ov_core::ai_task::kSleeping.offset, 1);
  ov_test::plant_u8(image, task_record(5) + ov_core::ai_task::kWoken.offset, 2);
  ov_test::plant_u16(image, group_record(9) + ov_core::group::kMembers.offset, 7);
  ov_test::plant_u8(image, group_record(9) + ov_core::group::kBehaviour.offset, 255);
  // Head 0 is the free list, so contexts[1] is head 2, at 0x5148A0 + 32 = 0x5148C0, and its count
  // is the second word there.
  ov_test::plant_u32(image, 0x5148C4, 3);  // context of player 1: count
  ov_test::plant_u32(image, 0x514904, 12);
  ov_test::plant_u32(image, 0x51B660, 98);
  // This field holds the address of a group record, not an index, and is carried as it stands.
  ov_test::plant_u32(image, 0x51B844, group_record(9));
  ov_test::plant_u32(image, 0x50AE80, 6);
  ov_test::plant_u8(image, 0x50B134, 4);
  ov_test::plant_u32(image, 0x50B178, 17);

  const RuntimeState rt = load_runtime(image);
  // Asserted, not expected: the indexing below would run outside a table that came out short.
  ASSERT_EQ(rt.tasks.size(), 100u);
  ASSERT_EQ(rt.groups.size(), 100u);
  ASSERT_EQ(rt.group_lists.size(), 120u);
  EXPECT_EQ(rt.tasks[5].rule, 0x11u);
  EXPECT_EQ(rt.tasks[5].registers[0], 0x22u);
  EXPECT_EQ(rt.tasks[5].registers[15], 0x33u);
  EXPECT_EQ(rt.tasks[5].result, 0x44u);
  EXPECT_EQ(rt.tasks[5].word90, 0x5566u);
  EXPECT_EQ(rt.tasks[5].sleeping, 1u);
  EXPECT_EQ(rt.tasks[5].woken, 2u);
  EXPECT_EQ(rt.groups[9].word18, 7u);
  EXPECT_EQ(rt.groups[9].byte27, 255u);
  EXPECT_EQ(rt.contexts[1].count, 3u);
  EXPECT_EQ(rt.task_count, 12u);
  EXPECT_EQ(rt.group_cursor, 98u);
  EXPECT_EQ(rt.group_walk, group_record(9));
  EXPECT_EQ(rt.stored_action_count, 6u);
  EXPECT_EQ(rt.raid_group_list_length, 4u);
  EXPECT_EQ(rt.raid_group_count, 17u);
  // Each of the six heads ends in two binding words, the record size 96 and the table's address
  // 0x512320. The test plants neither, so they come from the fixture image.
  for (std::size_t h = 0; h < 6; ++h) {
    EXPECT_EQ(rt.binding_words[2 * h], 96u);
    EXPECT_EQ(rt.binding_words[2 * h + 1], 0x512320u);
  }
}

// Any of the runtime's regions missing makes the runtime absent, not an error.
class RuntimeLayout : public ::testing::TestWithParam<std::pair<ov_core::u32, ov_core::u32>> {};

// Asks every entry point about an image with a hole in it. Layout and load succeed and answer that
// there is no runtime, while the calls that already hold a runtime, reload_written, reload and
// project, fail with the task table's address, wherever the hole lies.
TEST_P(RuntimeLayout, MissingRegionMakesTheRuntimeAbsent) {
  const auto image = ov_test::state_image(StateImageSpec().with_hole(GetParam().first, GetParam().second));
  auto present = RuntimeState::layout(image);
  ASSERT_TRUE(present);
  EXPECT_FALSE(*present);
  auto loaded = RuntimeState::load(image);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());

  RuntimeState rt = load_runtime(ov_test::state_image());
  // Reloading what a write reached fails the same way, before anything is read.
  ov_core::ai_snapshot::RuntimeWrites everything;
  // The marked range runs from 0x500000 up to 0x520000 and so spans both groups of runtime fields.
  everything.mark(0x500000, 0x20000);
  // Kept to show that the refused reload_written left the state untouched, with no record
  // refreshed halfway.
  const RuntimeState before = rt;
  EXPECT_EQ(rt.reload_written(image, everything), ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
  EXPECT_EQ(rt, before);
  EXPECT_EQ(rt.reload(image), ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
  auto target = image.clone();
  EXPECT_EQ(rt.project(target), ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
  EXPECT_TRUE(target == image);
}

// Most holes are a single byte at the first or last address of a field, so a layout test that
// looked only at where a field starts would miss some of them. For example, 0x512320 + 9599 =
// 0x51489F is the last byte of task 99.
INSTANTIATE_TEST_SUITE_P(Runtime, RuntimeLayout,
                         ::testing::Values(std::pair{0x512320u + 9599u, 1u},  // last byte of the task table
                                           std::pair{0x5148A0u, 1u}, std::pair{0x5148FFu, 1u}, std::pair{0x514907u, 1u},
                                           std::pair{0x51A9E0u + 3199u, 1u}, std::pair{0x51B660u, 1u},
                                           std::pair{0x51B664u + 479u, 1u},
                                           std::pair{0x51B849u, 1u},  // the unit cursor's second byte
                                           std::pair{0x50AE80u, 4u}, std::pair{0x50B134u, 1u},
                                           std::pair{0x50B138u + 63u, 1u}, std::pair{0x50B17Bu, 1u}));

TEST(RuntimeState, ProjectionWritesOnlyTheViewsFields) {
  // A runtime from one image projected into another with the same bindings:
  // every carried field takes the source's bytes, every other byte keeps the
  // target's (task +8, +16, +93; group +20, +22, +26, +28; the stored actions).
  const auto source = ov_test::state_image(StateImageSpec().with_seed(7));
  const auto before = ov_test::state_image(StateImageSpec().with_seed(9));
  auto target = before.clone();
  ASSERT_TRUE(load_runtime(source).project(target));

  auto byte = [](const MemoriaJogo& m, ov_core::u32 a) { return *m.u8(a); };
  // Checks the half-open range [from, to) byte by byte. The ASSERT leaves only this lambda, so
  // after a mismatch the following ranges are still checked.
  auto expect_range = [&](ov_core::u32 from, ov_core::u32 to, bool carried) {
    for (ov_core::u32 a = from; a < to; ++a) {
      ASSERT_EQ(byte(target, a), byte(carried ? source : before, a)) << std::hex << a;
    }
  };
  // The ranges tile each 96-byte task and each 32-byte group without a gap, so a field newly
  // carried or dropped has to be moved between true and false here.
  for (ov_core::u32 i = 0; i < 100; ++i) {
    const ov_core::u32 t = task_record(i);
    expect_range(t, t + 8, true);
    expect_range(t + 8, t + 12, false);
    expect_range(t + 12, t + 16, true);
    expect_range(t + 16, t + 20, false);
    expect_range(t + 20, t + 93, true);
    expect_range(t + 93, t + 94, false);
    expect_range(t + 94, t + 96, true);
    const ov_core::u32 g = group_record(i);
    expect_range(g, g + 20, true);
    expect_range(g + 20, g + 24, false);
    expect_range(g + 24, g + 26, true);
    expect_range(g + 26, g + 27, false);
    expect_range(g + 27, g + 28, true);
    expect_range(g + 28, g + 32, false);
  }
  for (ov_core::u32 h = 0; h < 6; ++h) {
    const ov_core::u32 head = 0x5148A0 + 16 * h;
    expect_range(head, head + 8, true);
    expect_range(head + 8, head + 16, false);  // bindings: equal in both, compared not written
  }
  expect_range(0x514900, 0x514904, false);
  expect_range(0x514904, 0x514908, true);
  expect_range(0x514908, 0x514914, false);
  // One range covers four neighbours: the group cursor (4 bytes), the 120 list words (480), the
  // group walk (4) and the unit cursor (2), together 490 = 0x1EA bytes.
  expect_range(0x51B660, 0x51B84A, true);
  expect_range(0x51B84A, 0x51B850, false);
  expect_range(0x50AE7C, 0x50AE80, false);
  expect_range(0x50AE80, 0x50AE84, true);
  expect_range(0x50AE84, 0x50B134, false);  // stored actions
  expect_range(0x50B134, 0x50B135, true);
  expect_range(0x50B135, 0x50B138, false);
  // Sixteen raid group words and their count, 64 + 4 = 0x44 bytes.
  expect_range(0x50B138, 0x50B17C, true);
  expect_range(0x50B17C, 0x50B180, false);
}

// Spoils one binding word at a time in all six heads. Even when only the last head is wrong, the
// target must be unchanged, so the bindings have to be compared before the first record is
// written.
TEST(RuntimeState, ChangedBindingRefusesBeforeAnythingIsWritten) {
  const RuntimeState rt = load_runtime(ov_test::state_image(StateImageSpec().with_seed(3)));
  for (ov_core::u32 h = 0; h < 6; ++h) {
    for (ov_core::u32 word : {8u, 12u}) {
      SCOPED_TRACE(testing::Message() << "head " << h << " +" << word);
      auto target = ov_test::state_image(StateImageSpec().with_seed(4));
      // Puts 100 where 96 belongs, or 0x512324 where 0x512320 belongs. For head 5 and word 12 the
      // address is 0x5148A0 + 80 + 12 = 0x5148FC.
      ov_test::plant_u32(target, 0x5148A0 + 16 * h + word, word == 8 ? 100u : 0x512324u);
      const auto before = target.clone();
      EXPECT_EQ(rt.project(target), ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
      EXPECT_TRUE(target == before);
    }
  }
}

TEST(RuntimeState, ProjectionNeedsFullTables) {
  const auto image = ov_test::state_image();
  const RuntimeState full = load_runtime(image);
  // Leaves 99 tasks, 101 groups or 119 lists: a table that is too long is refused just like one
  // that is too short.
  const std::function<void(RuntimeState&)> cuts[] = {
      [](RuntimeState& r) { r.tasks.pop_back(); },
      [](RuntimeState& r) { r.groups.emplace_back(); },
      [](RuntimeState& r) { r.group_lists.pop_back(); },
  };
  for (const auto& cut : cuts) {
    RuntimeState rt = full;
    cut(rt);
    auto target = image.clone();
    EXPECT_EQ(rt.project(target), ov_core::fail(EngineError::projection_field_mismatch(0x512320)));
    EXPECT_TRUE(target == image);
  }
}

TEST(RuntimeState, ReloadMatchesAFreshLoad) {
  auto image = ov_test::state_image(StateImageSpec().with_seed(5));
  RuntimeState rt = load_runtime(image);
  const RuntimeState original = rt;
  // Changes one field in each of several areas: task 0's next becomes none, then a group byte, the
  // count of contexts[3], the unit cursor, which also becomes none, and the raid group count.
  ov_test::plant_u32(image, task_record(0), 0xFFFFFFFF);
  ov_test::plant_u8(image, group_record(99) + ov_core::group::kKind.offset, 0xAB);
  ov_test::plant_u32(image, 0x5148E4, 77);
  ov_test::plant_u16(image, 0x51B848, 0xFFFF);
  ov_test::plant_u32(image, 0x50B178, 2);
  ASSERT_TRUE(rt.reload(image));
  EXPECT_EQ(rt, load_runtime(image));
  // Shows that the planted changes are visible to the comparison, so the equality above is not met
  // by a state that never moved.
  EXPECT_NE(rt, original);
}

// A write at the edges of the runtime's tables: it marks the records it
// reaches, and the rest when it reaches any other field; reloading what it
// marks gives what a fresh load of the written image gives.
TEST(RuntimeState, ReloadOfTheWrittenRecordsMatchesAFreshLoad) {
  struct Case {
    const char* name;
    ov_core::u32 address;
    ov_core::u32 length;
    // The record numbers whose bits the mark must set, and no others.
    std::set<ov_core::u32> tasks;
    std::set<ov_core::u32> groups;
    bool rest;
  };
  // Marking goes by record, not by carried field: byte +93 of task 50 is not in the view, yet it
  // marks the task. A write can reach several kinds at once: 34 bytes from group 10's last byte
  // take 1 byte of group 10, all 32 of group 11 and 1 of group 12, and 4 bytes from task 99's +94
  // spill 2 into the free list and so set rest.
  const Case cases[] = {
      {"first_task_byte", task_record(0), 1, {0}, {}, false},
      {"before_the_tasks", task_record(0) - 4, 4, {}, {}, false},
      {"across_two_tasks", task_record(5) - 2, 4, {4, 5}, {}, false},
      {"task_byte_outside_view", task_record(50) + 93, 1, {50}, {}, false},
      {"last_task_into_the_free_list", task_record(99) + 94, 4, {99}, {}, true},
      {"solver_context", 0x5148E4, 4, {}, {}, true},
      {"past_the_rule_records", 0x514914, 4, {}, {}, false},
      {"into_the_first_group", group_record(0) - 2, 4, {}, {0}, false},
      {"over_three_groups", group_record(10) + 31, 34, {}, {10, 11, 12}, false},
      {"last_group_into_the_cursor", group_record(99) + 30, 4, {}, {99}, true},
      {"last_group_list", 0x51B664 + 4 * 119, 4, {}, {}, true},
      {"unit_cursor_second_byte", 0x51B849, 1, {}, {}, true},
      {"stored_action_count", 0x50AE80, 4, {}, {}, true},
      {"stored_actions", 0x50AE84, 16, {}, {}, false},
      {"raid_group_count_last_byte", 0x50B17B, 1, {}, {}, true},
  };
  for (const Case& c : cases) {
    auto image = ov_test::state_image(StateImageSpec().with_seed(5));
    // Loaded before the write, so the state is stale and only the marked parts are brought up to
    // date below; a missing mark would leave an old value and fail the final comparison.
    RuntimeState rt = load_runtime(image);
    ASSERT_TRUE(image.write(c.address, ov_core::Bytes(c.length, 0xA5))) << c.name;
    ov_core::ai_snapshot::RuntimeWrites writes;
    writes.mark(c.address, c.length);
    std::set<ov_core::u32> tasks, groups;
    // The marks are bit sets of 64 records per word: record 99 is bit 35 of word 1.
    for (ov_core::u32 i = 0; i < 100; ++i) {
      if ((writes.tasks[i / 64] >> (i % 64)) & 1) tasks.insert(i);
      if ((writes.groups[i / 64] >> (i % 64)) & 1) groups.insert(i);
    }
    EXPECT_EQ(tasks, c.tasks) << c.name;
    EXPECT_EQ(groups, c.groups) << c.name;
    EXPECT_EQ(writes.rest, c.rest) << c.name;
    ASSERT_TRUE(rt.reload_written(image, writes)) << c.name;
    EXPECT_EQ(rt, load_runtime(image)) << c.name;
  }
}

TEST(RuntimeState, ProjectingAnUnchangedRuntimeChangesNothing) {
  auto image = ov_test::state_image();
  const RuntimeState rt = load_runtime(image);
  // The transaction is opened only to observe: bytes written with their old value are not logged,
  // so an empty list of changes means that no byte took a new value.
  image.begin();
  ASSERT_TRUE(rt.project(image));
  EXPECT_TRUE(image.changes().empty());
  image.commit();
}

TEST(RuntimeState, TouchesRuntimeAtTheRangeEdges) {
  struct Case {
    ov_core::u32 address;
    std::size_t length;
    bool touches;
  };
  // Pairs of cases step over each boundary: 4 bytes from 0x51A9DC end just before the groups, 5
  // bytes reach the first one. The range after the heads runs through 0x514913, wider than the
  // fields projection writes there, while the stored actions from 0x50AE84 do not count.
  const Case cases[] = {
      {0x51231F, 1, false}, {0x51231F, 2, true},  {0x51489F, 1, true}, {0x514913, 1, true},  {0x514914, 4, false},
      {0x51A9DC, 4, false}, {0x51A9DC, 5, true},  {0x51B849, 1, true}, {0x51B84A, 2, false}, {0x50AE84, 4, false},
      {0x50AE83, 1, true},  {0x50B130, 4, false}, {0x50B17B, 1, true}, {0x50B17C, 1, false}, {0x500000, 0x20000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touches_runtime(c.address, c.length), c.touches) << std::hex << c.address << " " << c.length;
  }
}

}  // namespace

}  // namespace ai_snapshot_test
