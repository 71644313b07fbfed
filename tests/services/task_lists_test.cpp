/*
 * Runs the list routines and the task wake-up on a game image laid out by hand, passing arguments
 * and reading results through x86 registers. The lists are chains of element indices: a header
 * holds the head and the count, the first word of an element holds its successor, and 0xFFFFFFFF
 * ends the chain. List cases lay a chain with one helper, call `unlink` or `push`, then read back
 * both the registers and the words in memory, since a correct return value alone would not prove
 * the links.
 */
#include "services/task_lists.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>

#include "frame/routine_table.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"

namespace task_lists_test {

namespace {

namespace lists = ov_core::task_lists;
namespace map = ov_test::map;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

Registers regs(u32 eax, u32 edx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ecx = ecx;
  r.esi = 0x44;
  r.esp = 0x520100;
  return r;
}

constexpr u32 kHeader = 0x520000;
constexpr u32 kElements = 0x520040;  // 8-byte elements

// Links the elements from last to first, so the successor of an element is known when its word is
// written. For {2, 5, 1}, element 1 gets 0xFFFFFFFF, 5 gets 1, 2 gets 5 and the header gets 2. An
// empty order leaves 0xFFFFFFFF as the head with a count of 0.
void chain(MemoriaJogo& m, std::initializer_list<u32> order) {
  map::put32(m, kHeader + 8, 8);
  map::put32(m, kHeader + 12, kElements);
  map::put32(m, kHeader + 4, static_cast<u32>(order.size()));
  u32 previous = 0xFFFFFFFF;
  for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
    map::put32(m, kElements + 8 * *it, previous);
    previous = *it;
  }
  map::put32(m, kHeader, previous);
}

TEST(TaskLists, ListsPushAtTheHeadAndUnlinkAnywhere) {
  auto m = map::game_image();
  chain(m, {2, 5, 1});
  // The head out: its successor leads.
  auto r = ov_test::must(lists::unlink(m, regs(kHeader, 0, 2)));
  EXPECT_EQ(r.eax, 2u);
  EXPECT_EQ(r.ecx, 2u);
  EXPECT_EQ(map::get32(m, kHeader), 5u);
  EXPECT_EQ(map::get32(m, kHeader + 4), 2u);
  // The last one out: the one before it ends the chain.
  r = ov_test::must(lists::unlink(m, regs(kHeader, 0, 1)));
  EXPECT_EQ(r.eax, 1u);
  EXPECT_EQ(map::get32(m, kElements + 8 * 5), 0xFFFFFFFFu);
  // Not in the chain: nothing changes.
  r = ov_test::must(lists::unlink(m, regs(kHeader, 0, 4)));
  EXPECT_EQ(r.eax, 0xFFFFFFFFu);
  EXPECT_EQ(r.ecx, 0xFFFFFFFFu);
  EXPECT_EQ(map::get32(m, kHeader + 4), 1u);
  // Pushed back: it leads and points to the old head.
  r = ov_test::must(lists::push(m, regs(kHeader, 0, 2)));
  EXPECT_EQ(r.eax, 2u);
  EXPECT_EQ(map::get32(m, kHeader), 2u);
  EXPECT_EQ(map::get32(m, kElements + 16), 5u);
  EXPECT_EQ(map::get32(m, kHeader + 4), 2u);
}

TEST(TaskLists, AnUnlinkOnACyclicChainStopsInsteadOfWalkingForever) {
  auto m = map::game_image();
  chain(m, {2, 5, 1});
  map::put32(m, kElements + 8, 5);  // 1 leads back to 5
  // Element 7 is on neither the lead-in 2 nor the loop 5, 1, 5, so the walk meets no match and no
  // end mark.
  EXPECT_EQ(ov_test::shown(lists::unlink(m, regs(kHeader, 0, 7))), "listUnlinkElem cyclic list at 0x47d11a");
  // An element met before the cycle closes is still found.
  EXPECT_EQ(ov_test::must(lists::unlink(m, regs(kHeader, 0, 1))).eax, 1u);
}

TEST(TaskLists, ATaskWakesWithItsResult) {
  auto m = map::game_image();
  const u32 task = 0x512320 + 96 * 3;
  map::put8(m, task + 94, 1);
  map::put32(m, task + 20, 40);
  // The index 3 in eax comes back as the address of the 96-byte record, and the result passed in
  // ecx lands at +84.
  const auto r = ov_test::must(lists::wake(m, regs(3, 0, 0xFFFFFFFF)));
  EXPECT_EQ(r.eax, task);
  EXPECT_EQ(r.ecx, 3u);
  EXPECT_EQ(map::get8(m, task + 94), 0u);
  EXPECT_EQ(map::get8(m, task + 95), 1u);
  EXPECT_EQ(map::get32(m, task + 20), 0u);
  EXPECT_EQ(map::get32(m, task + 84), 0xFFFFFFFFu);
}

TEST(TaskLists, AnsweredByTheirNamesOnly) {
  for (const char* name : {"listDeleteElem", "listUnlinkElem", "iaProbReturnTo"}) {
    EXPECT_NE(ov_core::frame::find_row(lists::register_routines(), name), nullptr) << name;
  }
  for (const char* name : {"listdeleteelem", "listUnlink", "ChercheCaseBatiment", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(lists::register_routines(), name), nullptr) << name;
  }
}

}  // namespace

}  // namespace task_lists_test
