// The frame of the engine interface: handle numbers, the last-error text and
// its size-probe protocol, status codes of engine errors, the counter's end,
// and fatal failures kept inside the interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "exports.hpp"
#include "ostvar_engine.h"
#include "test_hooks.hpp"

namespace interface_frame_test {
namespace {

using ffi_test::last_error;
using ffi_test::new_world;

TEST(InterfaceFrame, HandlesComeFromOneCounterAndAreNeverReused) {
  const std::uint64_t a = new_world();
  const std::uint64_t b = new_world();
  ASSERT_NE(a, 0u);
  EXPECT_EQ(b, a + 1);
  ASSERT_EQ(ov_liberar_mundo(a), OV_OK);
  const std::uint64_t c = new_world();
  EXPECT_EQ(c, b + 1) << "a released number is not handed out again";
  // 0, a released handle and a number never issued are not worlds.
  std::uint32_t mode = 0;
  for (const std::uint64_t handle : {std::uint64_t{0}, a, c + 1000}) {
    EXPECT_EQ(ov_execucao_modo(handle, &mode), OV_ERRO_HANDLE) << handle;
    EXPECT_EQ(last_error(), "InvalidHandle");
  }
  // A world's number is no renderer's.
  EXPECT_EQ(ov_render_liberar(b), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_execucao_modo(b, &mode), OV_OK) << "the failed release left the world alone";
  ov_liberar_mundo(b);
  ov_liberar_mundo(c);
}

TEST(InterfaceFrame, ErrorTextIsReadWithASizeProbe) {
  std::uint32_t mode = 0;
  ASSERT_EQ(ov_execucao_modo(0, &mode), OV_ERRO_HANDLE);
  char text[32];
  std::memset(text, '#', sizeof text);
  std::uint32_t needed = 0;
  EXPECT_EQ(ov_erro_mensagem(text, sizeof text, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(text[0], '#') << "nothing written without a needed pointer";
  EXPECT_EQ(ov_erro_mensagem(nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(needed, 14u) << "\"InvalidHandle\" and its NUL";
  EXPECT_EQ(ov_erro_mensagem(text, 13, &needed), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_erro_mensagem(nullptr, 14, &needed), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_erro_mensagem(text, 14, &needed), OV_OK);
  EXPECT_STREQ(text, "InvalidHandle");
  EXPECT_EQ(ov_erro_mensagem(text, 14, &needed), OV_OK) << "reading the text leaves it";

  // A success empties it.
  EXPECT_EQ(ov_versao(), OV_VERSAO);
  const std::uint64_t world = new_world();
  EXPECT_EQ(ov_erro_mensagem(nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(needed, 1u);
  EXPECT_EQ(ov_erro_mensagem(text, 1, &needed), OV_OK);
  EXPECT_STREQ(text, "");
  ov_liberar_mundo(world);
}

TEST(InterfaceFrame, ErrorTextIsPerThread) {
  std::uint32_t mode = 0;
  ASSERT_EQ(ov_execucao_modo(0, &mode), OV_ERRO_HANDLE);
  std::string other;
  std::thread([&] {
    std::uint64_t world = 0;
    EXPECT_EQ(ov_criar_mundo(0xFFFF, 20, 0, &world), OV_ERRO_VERSAO);
    other = last_error();
  }).join();
  EXPECT_EQ(other, "VersionMismatch");
  EXPECT_EQ(last_error(), "InvalidHandle");
}

TEST(InterfaceFrame, EngineErrorsBecomeTheirCodesAndTexts) {
  // A tick rate of 0 is the engine's InvalidTickRate: an argument.
  std::uint64_t world = 0;
  EXPECT_EQ(ov_criar_mundo(OV_VERSAO, 0, 0, &world), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(last_error(), "InvalidArgument");
  // Two blocks that overlap: a memory error with the engine's own text.
  world = new_world();
  ffi_test::Blocks blocks;
  blocks.add(0x400000, std::vector<std::uint8_t>(16, 1));
  blocks.add(0x400008, std::vector<std::uint8_t>(16, 2));
  EXPECT_EQ(blocks.load(world), OV_ERRO_MEMORIA);
  EXPECT_EQ(last_error(), "OverlappingRegions");
  // The runtime rand without its thread-data getter word: an access outside
  // the image; with another word there: an unsupported path.
  OvRegistradores registers{};
  EXPECT_EQ(ov_executar_rotina(world, 2, &registers), OV_ERRO_MEMORIA);
  EXPECT_EQ(last_error(), "UndeclaredAccess { address: 4821196, size: 4 }");
  ffi_test::Blocks getter;
  getter.add(0x4990CC, {0x11, 0x22, 0x33, 0x00});
  ASSERT_EQ(getter.load(world), OV_OK);
  EXPECT_EQ(ov_executar_rotina(world, 3, &registers), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "UnsupportedThreadGetter { address: 4769043, value: 3351057 }");
  ov_liberar_mundo(world);
}

TEST(InterfaceFrame, TheCounterEndsWithResourceLimit) {
  EXPECT_EXIT(
      {
        ostvar_engine::testing::set_next_handle(~std::uint64_t{0});
        std::uint64_t world = 7;
        const bool refused = ov_criar_mundo(OV_VERSAO, 20, 0, &world) == OV_ERRO_LIMITE && world == 7 &&
                             last_error() == "ResourceLimit" &&
                             ov_criar_mundo(OV_VERSAO, 20, 0, &world) == OV_ERRO_LIMITE;
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InterfaceFrame, AFatalFailureIsPanicAndPoisonsTheRegistryForGood) {
  EXPECT_EXIT(
      {
        const std::uint64_t world = new_world();
        bool ok = world != 0;
        // Outside the lock: Panic, and the registry stays usable.
        ok = ok && ostvar_engine::testing::fail_fatally_outside_registry() == OV_ERRO_PANICO && last_error() == "Panic";
        std::uint32_t mode = 9;
        ok = ok && ov_execucao_modo(world, &mode) == OV_OK && mode == 0;
        // Under the lock: Panic, then every export that needs the registry is refused.
        ok = ok && ostvar_engine::testing::fail_fatally_under_registry() == OV_ERRO_PANICO;
        std::uint64_t another = 0;
        ok = ok && ov_execucao_modo(world, &mode) == OV_ERRO_ENVENENADO && last_error() == "Poisoned";
        ok = ok && ov_criar_mundo(OV_VERSAO, 20, 0, &another) == OV_ERRO_ENVENENADO;
        ok = ok && ov_liberar_mundo(world) == OV_ERRO_ENVENENADO;
        // What needs no registry still answers.
        ok = ok && ov_versao() == OV_VERSAO && ov_criar_mundo(0xFFFF, 20, 0, &another) == OV_ERRO_VERSAO;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace interface_frame_test
