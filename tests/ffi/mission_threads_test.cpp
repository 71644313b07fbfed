// Missions started, won, continued and drawn from several threads at once:
// starts build their world outside the registry lock and only register under
// it, continuations and reads run under it, and the picture exports take no
// lock. Run under ThreadSanitizer by scripts/check-threads (suite Threads).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mission_fixture.hpp"
#include "state/memory_map.hpp"
#include "testkit/render_assets_cd.hpp"

namespace mission_threads_test {
namespace {

constexpr std::uint32_t kThreads = 4;
constexpr std::uint32_t kRounds = 3;

// One round: a mission started, its palette read, won, continued at a
// difficulty, the screen of both worlds read, and a title picture decoded.
bool round_trip(std::uint32_t difficulty, const ov_core::Bytes& picture) {
  const std::uint64_t w = ffi_test::start_mission("MONDE01.ETA", ffi_test::cd().monde01, ffi_test::host_config(0, 1));
  if (w == 0) return false;
  std::uint8_t palette[768];
  bool ok = ov_mundo_paleta_jogo(w, palette, sizeof palette) == OV_OK;
  ffi_test::on_world(w, [](ov_core::world::World& x) {
    auto image = x.project();
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->set_u8(ov_core::memory_map::kMissionResult, 1));
    ASSERT_TRUE(image->set_u8(ov_core::memory_map::kWinFlag, 1));
    ASSERT_TRUE(x.replace_memory(std::move(*image)));
  });
  std::uint8_t name[256];
  std::uint32_t length = 0, screen = 9;
  ok = ok && ov_missao_nome_proxima(w, name, sizeof name, &length) == OV_OK;
  OvFrameInput in{}, out{};
  std::uint64_t next = 0;
  const ov_test::SyntheticCd& cd = ffi_test::cd();
  ok = ok && ov_missao_continuar_dificuldade(
                 w, name, length, cd.monde02.data(), static_cast<std::uint32_t>(cd.monde02.size()), cd.monstre.data(),
                 static_cast<std::uint32_t>(cd.monstre.size()), &in, difficulty, &next, &out) == OV_OK;
  ok = ok && ov_missao_tela(next, &screen) == OV_OK && screen == 0 && ov_missao_tela(w, &screen) == OV_OK;
  std::vector<std::uint8_t> surface(480000);
  ok = ok && ov_shell_imagem_cd(picture.data(), static_cast<std::uint32_t>(picture.size()), surface.data(),
                                static_cast<std::uint32_t>(surface.size())) == OV_OK;
  ok = ok && ov_liberar_mundo(next) == OV_OK && ov_liberar_mundo(w) == OV_OK;
  return ok;
}

TEST(Threads, MissionsStartAndContinueBesideEachOther) {
  const ov_test::RenderAssetSet assets = ov_test::synthetic_render_assets(ffi_test::cd());
  std::atomic<std::uint32_t> failures{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &assets] {
      for (std::uint32_t round = 0; round < kRounds; ++round) {
        if (!round_trip((t + round) % 3, assets.backgrounds[t % std::size(assets.backgrounds)])) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0u);
}

}  // namespace
}  // namespace mission_threads_test
