// Exports called from several threads at once: each thread's worlds live
// their whole life (create, load, step, save, load again, release) beside
// the others', and calls on one shared world are serialised, so that no
// thread's change is lost. Run under ThreadSanitizer by scripts/check-threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "exports.hpp"
#include "ostvar_engine.h"

namespace threads_test {
namespace {

constexpr std::uint32_t kThreads = 6;
constexpr std::uint32_t kRounds = 40;

TEST(Threads, WorldsOfSeveralThreadsLiveSideBySide) {
  std::atomic<std::uint32_t> failures{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (std::uint32_t round = 0; round < kRounds; ++round) {
        const std::uint64_t world = ffi_test::new_world();
        ffi_test::Blocks blocks;
        blocks.add(0x400000, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(t)));
        OvRegistradores registers{};
        registers.words[0] = 0x400000;
        registers.words[3] = 1000 * t + round;
        OvFrameInput input{};
        std::uint32_t needed = 0;
        bool ok = world != 0 && blocks.load(world) == OV_OK && ov_executar_rotina(world, 4, &registers) == OV_OK &&
                  ov_salvar_bytes(world, &input, nullptr, 0, &needed) == OV_ERRO_BUFFER_PEQUENO;
        std::vector<std::uint8_t> bytes(needed);
        std::uint64_t loaded = 0;
        ok = ok && ov_salvar_bytes(world, &input, bytes.data(), needed, &needed) == OV_OK &&
             ov_carregar_bytes(bytes.data(), needed, &loaded, &input) == OV_OK;
        std::uint32_t address = 0;
        std::uint32_t length = 0;
        std::uint8_t digits[16];
        ok = ok && ov_projetar_bloco(loaded, 0, &address, digits, sizeof digits, &length) == OV_OK &&
             digits[0] == (1000 * t + round) % 10 && digits[1] == (round / 10) % 10;
        ok = ok && ov_liberar_mundo(world) == OV_OK && ov_liberar_mundo(loaded) == OV_OK;
        // A failure of this thread leaves its own text, whatever the others do.
        std::uint32_t mode = 0;
        ok = ok && ov_execucao_modo(world, &mode) == OV_ERRO_HANDLE && ffi_test::last_error() == "InvalidHandle";
        if (!ok) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0u);
}

TEST(Threads, CallsOnOneWorldAreSerialised) {
  const std::uint64_t world = ffi_test::new_world();
  ffi_test::Blocks blocks;
  blocks.add(0x400000, std::vector<std::uint8_t>(4 * kThreads * kRounds, 0xFF));
  ASSERT_EQ(blocks.load(world), OV_OK);
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, world] {
      for (std::uint32_t round = 0; round < kRounds; ++round) {
        OvRegistradores registers{};
        registers.words[0] = 0x400000 + 4 * (t * kRounds + round);
        registers.words[3] = 7;
        EXPECT_EQ(ov_executar_rotina(world, 4, &registers), OV_OK);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // Every routine committed its own digits: none was lost to another's commit.
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> image(4 * kThreads * kRounds);
  ASSERT_EQ(ov_projetar_bloco(world, 0, &address, image.data(), static_cast<std::uint32_t>(image.size()), &length),
            OV_OK);
  for (std::size_t i = 0; i < image.size(); i += 4) {
    EXPECT_EQ(image[i], 7) << i;
    EXPECT_EQ(image[i + 3], 0) << i;
  }
  ov_liberar_mundo(world);
}

}  // namespace
}  // namespace threads_test
