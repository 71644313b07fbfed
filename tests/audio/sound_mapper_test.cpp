// The sound mapper's emulated memory, banks, device slots and command queue.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/sound_mapper.hpp"
#include "testkit/sound_folder.hpp"

namespace sound_mapper_test {

using namespace ov_audio;

// These tests drive a sound mapper through its free functions and its own methods, then check what
// it holds through memory reads, drained commands and counters. Each test builds a fresh mapper,
// so counters and slots start from their initial state, and the owning pointer hands it back to
// audio_free. Bank images are built in memory and must be loaded before their addresses or sample
// references resolve. Most limits are probed at the last value that fits and at the first that
// doesn't.
struct Free {
  void operator()(Mapper* m) const { audio_free(m); }
};
using Owned = std::unique_ptr<Mapper, Free>;

Owned make() { return Owned(audio_create()); }

// Builds a 16-byte header and a zeroed body: the mark at bytes 0 to 3, the body length at 4 and
// the entry count at 12, both low byte first. A body of 65537 gives length bytes 1, 0, 1, 0. The
// count isn't checked against the body, so callers can ask for an impossible one.
std::vector<u8> bank_of_body(u32 body_bytes, u32 count) {
  std::vector<u8> b(16 + body_bytes, 0);
  b[0] = 'A';
  b[1] = 'B';
  b[2] = 'C';
  b[3] = 'D';
  for (int i = 0; i < 4; ++i) {
    b[4 + static_cast<std::size_t>(i)] = static_cast<u8>(body_bytes >> (8 * i));
    b[12 + static_cast<std::size_t>(i)] = static_cast<u8>(count >> (8 * i));
  }
  return b;
}

TEST(SoundMapper, StartsWithTheLegacyManagersValues) {
  auto m = make();
  EXPECT_EQ(audio_abi_version(), 1u);
  EXPECT_EQ(audio_reference(m.get(), 0x498F14), static_cast<u32>(-10000));
  EXPECT_EQ(audio_reference(m.get(), 0x498F50), static_cast<u32>(-62));
  EXPECT_EQ(audio_reference(m.get(), 0x498F54), 0u);
  EXPECT_EQ(audio_reference(m.get(), 0x498F58), 256u);
  EXPECT_EQ(audio_reference(m.get(), 0x498F60), 0xFFFFFFFFu);
  EXPECT_EQ(audio_reference(m.get(), 0x498F68), 19u);
  EXPECT_EQ(audio_reference(m.get(), 0x521FB4), 0x0F000000u);
  EXPECT_EQ(audio_reference(m.get(), 0x521FC0), 0x0F000000u);
  EXPECT_EQ(audio_reference(m.get(), 0x522228), 0x0E000000u);
  EXPECT_EQ(audio_reference(m.get(), 0x0F000004), 0x00521F94u);
  EXPECT_EQ(audio_reference(m.get(), 0x522230), 1u);
  EXPECT_EQ(audio_reference(nullptr, 0x498F58), 0xFFFFFFFFu);
  EXPECT_EQ(audio_volume_table(16), 0);
  EXPECT_EQ(audio_volume_table(17), 0);
  EXPECT_EQ(audio_volume_table(0), -10000);
}

TEST(SoundMapper, RefusesBadBankFilesAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u8 letter;
    int expected;
  };
  auto wrong_length = bank_of_body(24, 1);
  // Lowers only the low byte of the length, so the header says 23 while 24 body bytes follow.
  wrong_length[4] = 23;
  auto wrong_mark = bank_of_body(24, 1);
  wrong_mark[0] = 'X';
  const std::vector<Case> cases = {
      {"15 bytes", std::vector<u8>(15, 0), 'A', 1},
      {"length word disagrees", wrong_length, 'A', 1},
      {"entry count 0x10000", bank_of_body(24, 0x10000), 'A', 1},
      {"entries past the body", bank_of_body(24, 3), 'A', 1},
      {"letter C", bank_of_body(24, 1), 'C', 1},
      {"no ABCD mark", wrong_mark, 'A', 1},
      {"body of 65,537 bytes", bank_of_body(65537, 1), 'B', 1},
      {"body of exactly 65,536 bytes", bank_of_body(65536, 1), 'B', 0},
      {"a small bank", bank_of_body(24, 2), 'P', 0},
  };
  for (const Case& c : cases) {
    // A new mapper for each case, so a bank accepted earlier can't leave a descriptor behind for a
    // refused one.
    auto m = make();
    EXPECT_EQ(audio_load_bank(m.get(), c.letter, c.bytes.data(), c.bytes.size()), c.expected) << c.what;
    // A refused bank leaves its descriptor unwritten.
    if (c.expected != 0) {
      EXPECT_EQ(audio_reference(m.get(), 0x521FC8), 0u) << c.what;
    }
  }
  EXPECT_EQ(audio_load_bank(nullptr, 'A', nullptr, 0), 1);
}

TEST(SoundMapper, KeepsEveryAddressInItsDomain) {
  auto m = make();
  const auto bank = bank_of_body(32, 1);
  ASSERT_EQ(audio_load_bank(m.get(), 'A', bank.data(), bank.size()), 0);
  // The last pending index is written whole: the spare bytes take its upper bytes.
  m->write32(0x498F68, 0x44332211);
  EXPECT_EQ(audio_reference(m.get(), 0x498F68), 0x44332211u);
  // Words are stored low byte first, so the fourth byte, at +3, is the top one, 0x44.
  EXPECT_EQ(*m->read8(0x498F6B), 0x44u);
  // One byte further is outside the window: the overflow map takes it.
  m->write32(0x498F69, 7);
  EXPECT_EQ(audio_reference(m.get(), 0x498F69), 7u);
  // The two writes overlap by address but not in storage, so the word at 0x498F68 keeps its value.
  EXPECT_EQ(audio_reference(m.get(), 0x498F68), 0x44332211u);
  // A bank holds whole words only.
  m->write32(0x10000000 + 32 - 4, 5);
  m->write32(0x10000000 + 32 - 3, 6);
  EXPECT_EQ(*m->read8(0x10000000 + 32 - 4), 5u);
  // The byte at offset 29 is the second byte of the 5 stored at 28; the 6 would need offsets 29 to
  // 32, one past the 32-byte body.
  EXPECT_EQ(*m->read8(0x10000000 + 32 - 3), 0u);
  EXPECT_EQ(audio_reference(m.get(), 0x10000000 + 32 - 3), 6u);
  // Address 0: a fault, nothing written, and it reads as none.
  m->write32(0, 1);
  EXPECT_EQ(audio_reference(m.get(), 0), 0xFFFFFFFFu);
  EXPECT_EQ(m->stats().domain_faults, 1u);
  // Short reads never reach the map.
  EXPECT_FALSE(m->read16(0x400000));
  EXPECT_FALSE(m->read8(0x0F000008));
  EXPECT_TRUE(m->read8(0x0F000007));
  EXPECT_FALSE(m->read16(0x0F000007));
  // The fault from address 0 plus the three refused reads; the read of the last byte, 0x0F000007,
  // adds none.
  EXPECT_EQ(m->stats().domain_faults, 4u);
}

TEST(SoundMapper, CountsAFullOverflowMapAndDropsTheWrite) {
  auto m = make();
  EXPECT_EQ(audio_reference(m.get(), 0x400000), 0xFFFFFFFFu);
  // The map takes 4096 words, so the last of these 4097 addresses is the one dropped.
  for (u32 i = 0; i < 4097; ++i) m->write32(0x400000 + 4 * i, i + 1);
  EXPECT_EQ(m->stats().map_full, 1u);
  EXPECT_EQ(audio_reference(m.get(), 0x400000 + 4 * 4095), 4096u);
  EXPECT_EQ(audio_reference(m.get(), 0x400000 + 4 * 4096), 0xFFFFFFFFu);
}

TEST(SoundMapper, DropsTheCommandsAFullQueueCannotHold) {
  auto m = make();
  for (u32 i = 0; i < 2049; ++i) m->queue(AudioOp::Stop, i + 1);
  // The command count includes the dropped one: 2049 offered, 2048 kept.
  EXPECT_EQ(m->stats().commands, 2049u);
  EXPECT_EQ(m->stats().dropped_commands, 1u);
  std::vector<AudioCommand> out(4000);
  EXPECT_EQ(audio_commands(m.get(), out.data(), 0), 0u);
  EXPECT_EQ(m->queued(), 2048u);
  EXPECT_EQ(audio_commands(m.get(), out.data(), 10), 10u);
  EXPECT_EQ(audio_commands(m.get(), out.data() + 10, 4000), 2038u);
  // Both drains join without a gap: the oldest commands were kept, in order, and the 2049th was
  // lost.
  for (u32 i = 0; i < 2048; ++i) {
    EXPECT_EQ(out[i].sequence, i);
    EXPECT_EQ(out[i].buffer, i + 1);
  }
  EXPECT_EQ(audio_commands(m.get(), nullptr, 4), 0u);
}

TEST(SoundMapper, GivesHandlesWhileASlotIsFree) {
  auto m = make();
  // A handle is its slot's index plus one, which leaves 0 free to mean that no slot was available.
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(m->create_device_buffer(), i + 1);
  EXPECT_EQ(m->create_device_buffer(), 0u);
  EXPECT_EQ(m->stats().no_free_slot, 1u);
  // A stopped report for a handle no slot holds changes nothing.
  audio_device_stopped(m.get(), 999);
  audio_device_stopped(m.get(), 0);
  m->set_slot_flags(3, 5);
  // Handle 4 belongs to slot 3, whose flags go from 5 to 0.
  audio_device_stopped(m.get(), 4);
  EXPECT_EQ(m->slot_flags(3), 0u);
}

TEST(SoundMapper, ResolvesSampleReferencesToWholeVariantRecords) {
  auto m = make();
  const auto bank = ov_test::sound_bank({{'B', 0x100, 1, 0}, {'B', 0x200, 3, 0}});
  ASSERT_EQ(audio_load_bank(m.get(), 'B', bank.data(), bank.size()), 0);
  // Entry 1's variants follow entry 0's single one, after the 24-byte table.
  u32 b = 9, s = 9, v = 9;
  // The top byte is the bank index and the rest an offset into the body. Records are 16 bytes: 24
  // for the table, 16 for entry 0's variant and 32 for two of entry 1's give offset 72, its
  // variant 2.
  EXPECT_EQ(audio_sample(m.get(), (1u << 24) + 24 + 16 + 32, &b, &s, &v), 0);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(audio_sample(m.get(), (1u << 24) + 24 + 8, &b, &s, &v), 1);   // 8 bytes into a record
  EXPECT_EQ(audio_sample(m.get(), (1u << 24) + 24 + 64, &b, &s, &v), 1);  // past the last variant
  EXPECT_EQ(audio_sample(m.get(), (0u << 24) + 24, &b, &s, &v), 1);       // bank A not loaded
  EXPECT_EQ(audio_sample(m.get(), (3u << 24) + 24, &b, &s, &v), 1);
}

}  // namespace sound_mapper_test
