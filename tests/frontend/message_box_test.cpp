/*
 * Checks that an events file is installed as one region at 0x6200000, a 32-bit byte count followed
 * by the file's bytes. Input is taken whole or refused whole, from one byte up to 0x100000, and a
 * refusal declares no region.
 */
#include "frontend/message_box.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fixture.hpp"

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::memory::MemoriaJogo;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(InstallEvents, DeclaresLengthThenBytesAt0x6200000) {
  MemoriaJogo mem;
  // The text is 18 bytes long, so the region must be 22.
  const Bytes file = text("[TEXTE]\r\n007=Ola\r\n");
  ASSERT_TRUE(ov_core::message_box::install_events(mem, file));
  ASSERT_EQ(mem.region_length(0x6200000), file.size() + 4);
  EXPECT_EQ(*mem.u32(0x6200000), file.size());
  EXPECT_EQ(*mem.read_copy(0x6200004, file.size()), file);
}

TEST(InstallEvents, AcceptsExactlyOneMebibyte) {
  MemoriaJogo mem;
  ASSERT_TRUE(ov_core::message_box::install_events(mem, Bytes(0x100000, 'x')));
  EXPECT_EQ(*mem.u32(0x6200000), 0x100000u);
}

TEST(InstallEvents, RefusesEmptyOversizedOrNulInputAndDeclaresNothing) {
  Bytes with_nul = text("[TEXTE]\n");
  with_nul.push_back(0);
  // Covers no bytes, one byte past the limit, a NUL after valid text and a lone NUL.
  const Bytes cases[] = {Bytes{}, Bytes(0x100001, 'x'), with_nul, Bytes{0}};
  for (const Bytes& file : cases) {
    MemoriaJogo mem;
    const auto r = ov_core::message_box::install_events(mem, file);
    ASSERT_FALSE(r) << file.size();
    EXPECT_EQ(r.error(), EngineError::unported_callee("MessageBoxSet unsupported EVENTS.INI input", 0x46994B));
    EXPECT_EQ(mem.region_count(), 0u);
  }
}

TEST(InstallEvents, SecondInstallFailsAsOverlapAndKeepsTheFirst) {
  MemoriaJogo mem;
  ASSERT_TRUE(ov_core::message_box::install_events(mem, text("a=1")));
  const auto r = ov_core::message_box::install_events(mem, text("b=22"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::overlapping_regions());
  // 3 is the length of "a=1"; the refused text has 4 bytes, so the count tells which one stayed.
  EXPECT_EQ(*mem.u32(0x6200000), 3u);
}

}  // namespace
