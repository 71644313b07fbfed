// Front-end sessions and options screens used from several threads beside
// worlds: each thread creates a session over the shared main-menu world,
// plans, copies, feeds input, serves a screen change, exports a world and
// opens an options screen over its session, then frees everything, while
// other threads create and release worlds. The three locks (options screens,
// sessions, registry) are always taken in that order. Run under
// ThreadSanitizer by scripts/check-threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "exports.hpp"
#include "ostvar_engine.h"
#include "shell_fixture.hpp"

namespace threads_shell_test {
namespace {

constexpr std::uint32_t kThreads = 4;
constexpr std::uint32_t kRounds = 6;

TEST(Threads, FrontEndSessionsAndOptionsScreensBesideWorlds) {
  const std::uint64_t world = shell_test::main_menu_world();
  ASSERT_NE(world, 0u);
  // Made on this thread: the fixture's data is built once.
  const shell_test::Spans spans;
  const std::vector<std::uint8_t> surface(480000, 1);
  const std::vector<std::uint8_t> background(480000, 2);
  std::atomic<std::uint32_t> failures{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::uint8_t> picture(480000);
      std::vector<std::uint8_t> palette(768);
      for (std::uint32_t round = 0; round < kRounds; ++round) {
        std::uint64_t session = 0;
        std::uint64_t screen = 0;
        std::uint64_t exported = 0;
        std::uint64_t generation = 0;
        OvShellPlan plan;
        OvShellEvent event;
        OvShellInput input{1, 0, 10 * t, round, 0, 0, 0, round, round, 0};
        const OvOpcoesValores values{1, t % 2, 0, 1, round % 4, 63, 0, 0};
        OvOpcoesValores read{};
        bool ok = ov_shell_create(1, world, spans.list.data(), 11, surface.data(), 480000, &session) == OV_OK &&
                  ov_shell_plan(session, 2, &plan) == OV_OK && plan.current == 1 &&
                  ov_shell_copy(session, 0, picture.data(), 480000, palette.data(), 768) == OV_OK &&
                  ov_shell_input(session, 0, &input, &event) == OV_OK &&
                  ov_shell_input(session, 0, &input, &event) == OV_ERRO_GERACAO_ANTIGA &&
                  ov_opcoes_criar(&values, background.data(), 480000, &screen) == OV_OK &&
                  ov_opcoes_valores(screen, &read) == OV_OK && read.velocidade == round % 4 &&
                  ov_opcoes_abrir(screen, session) == OV_OK && ov_opcoes_fechar(screen) == OV_OK;
        shell_test::set_request(session, 1, 3);
        OvOpcoesEntrada in{1, 0, 0, 0, 0, 0, 0, 0};
        OvOpcoesEvento result;
        ok = ok && ov_opcoes_entrada(screen, session, &in, &result) == OV_OK && result.consumed == 0 &&
             ov_shell_menu_init(session, 1, nullptr, 0, &generation) == OV_OK && generation == 2 &&
             ov_shell_export_world(session, 2, &exported) == OV_OK && ov_liberar_mundo(exported) == OV_OK &&
             ov_opcoes_liberar(screen) == OV_OK && ov_shell_free(session) == OV_OK;
        // A world of this thread's own, beside the sessions.
        const std::uint64_t own = ffi_test::new_world();
        ok = ok && own != 0 && ov_liberar_mundo(own) == OV_OK;
        if (!ok) failures.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0u);
  EXPECT_EQ(ov_liberar_mundo(world), OV_OK);
}

}  // namespace
}  // namespace threads_shell_test
