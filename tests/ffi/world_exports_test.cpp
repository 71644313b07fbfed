// The world family, projections, the player input step's record checks and
// the legacy routine calls, on small images made through the exports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "exports.hpp"
#include "ostvar_engine.h"

namespace world_exports_test {
namespace {

using ffi_test::last_error;
using ffi_test::new_world;
using ffi_test::pointer;

// Fixture that gives each test a new world of its own, so an image, clock or input queue changed
// by one test does not reach the next. TearDown releases `world`; a test must release only the
// further worlds it creates.
class WorldExports : public ::testing::Test {
 protected:
  void SetUp() override { world = new_world(); }
  void TearDown() override { ov_liberar_mundo(world); }
  std::uint64_t world = 0;
};

// The first two calls also pass a null out pointer, yet get the version status: the version is
// judged before the pointer. Only with 0x10000 does the null pointer show up as OV_ERRO_ARGUMENTO.
TEST_F(WorldExports, CreationChecksTheVersionFirst) {
  std::uint64_t out = 0;
  EXPECT_EQ(ov_criar_mundo(0x10007, 20, 0, nullptr), OV_ERRO_VERSAO);
  EXPECT_EQ(ov_criar_mundo(0xFFFF, 20, 0, nullptr), OV_ERRO_VERSAO);
  EXPECT_EQ(ov_criar_mundo(0x10000, 20, 0, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_criar_mundo(0x10000, 20, 0, &out), OV_OK);
  EXPECT_EQ(ov_liberar_mundo(out), OV_OK);
}

// The one 16-byte block loaded first is the witness: every refused load after it must leave the
// block count at 1.
TEST_F(WorldExports, BlockListsAreBoundedAndAFailedLoadKeepsTheImage) {
  ffi_test::Blocks one;
  one.add(0x400000, std::vector<std::uint8_t>(16, 7));
  ASSERT_EQ(one.load(world), OV_OK);
  // The pointer is null here too, so OV_ERRO_LIMITE shows that the count is compared with its
  // bound before the pointer is looked at. With a count of 1 the same null pointer is an argument
  // error.
  EXPECT_EQ(ov_carregar_blocos(world, nullptr, 65537), OV_ERRO_LIMITE) << "the array is not read";
  EXPECT_EQ(ov_carregar_blocos(world, nullptr, 1), OV_ERRO_ARGUMENTO);
  // Two blocks of 40 MiB pass 64 MiB at the second (the bytes are never read).
  std::uint8_t byte = 0;
  // The first block ends at 0x3800000, below the second one's start, so the two do not overlap and
  // the 80 MiB total is what gets refused. Both point at a single byte, so the sizes must be
  // summed before any block is copied.
  const OvBloco big[2] = {{0x1000000, 40u << 20, pointer(&byte)}, {0x5000000, 40u << 20, pointer(&byte)}};
  EXPECT_EQ(ov_carregar_blocos(world, big, 2), OV_ERRO_LIMITE);
  const OvBloco empty[1] = {{0x400000, 0, pointer(&byte)}};
  EXPECT_EQ(ov_carregar_blocos(world, empty, 1), OV_ERRO_ARGUMENTO);
  ffi_test::Blocks overlapping;
  overlapping.add(0x500000, std::vector<std::uint8_t>(8, 1));
  // Starts at 0x500004, inside the first block, which runs to 0x500008.
  overlapping.add(0x500004, std::vector<std::uint8_t>(8, 1));
  EXPECT_EQ(overlapping.load(world), OV_ERRO_MEMORIA);
  std::uint32_t count = 0;
  ASSERT_EQ(ov_quantidade_blocos(world, &count), OV_OK);
  EXPECT_EQ(count, 1u) << "the old image stays";
  // A null list is accepted when the count is zero, and it replaces the image with an empty one: a
  // load replaces the old blocks and does not add to them.
  EXPECT_EQ(ov_carregar_blocos(world, nullptr, 0), OV_OK);
  ASSERT_EQ(ov_quantidade_blocos(world, &count), OV_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(WorldExports, ProjectionBufferAndRegions) {
  std::uint32_t needed = 0;
  std::uint8_t buffer[64];
  ASSERT_EQ(ov_projetar_tudo(world, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(needed, 4u) << "an empty image is its count alone";
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  // Even index 0 is out of range in an empty image.
  EXPECT_EQ(ov_projetar_bloco(world, 0, &address, buffer, sizeof buffer, &length), OV_ERRO_ARGUMENTO);

  ffi_test::Blocks blocks;
  std::vector<std::uint8_t> low(16);
  for (std::size_t i = 0; i < low.size(); ++i) low[i] = static_cast<std::uint8_t>(i);
  // The higher address is added first on purpose: the projection must come out in address order,
  // with 0x400000 at index 0 and 0x6000000 at index 1.
  blocks.add(0x6000000, {0xA, 0xB, 0xC, 0xD});
  blocks.add(0x400000, low);
  ASSERT_EQ(blocks.load(world), OV_OK);
  EXPECT_EQ(ov_projetar_tudo(world, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  // 4 bytes of count, then 8 bytes of address and length for each block plus its data: 4 + (8 +
  // 16) + (8 + 4) = 40.
  EXPECT_EQ(needed, 40u);
  // A null buffer is a size query only when its capacity is 0; with a capacity claimed it is an
  // argument error.
  EXPECT_EQ(ov_projetar_tudo(world, nullptr, sizeof buffer, &needed), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_projetar_tudo(world, buffer, sizeof buffer, &needed), OV_OK);
  // Little-endian words: the count 2, the address 0x400000, the length 16. The first block's data
  // follows at offset 12.
  const std::uint8_t head[12] = {2, 0, 0, 0, 0x00, 0x00, 0x40, 0x00, 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buffer, head, sizeof head), 0) << "the count, then 0x400000 first";
  EXPECT_EQ(std::memcmp(buffer + 12, low.data(), 16), 0);
  // One byte short. The address and the full length are still written, so a caller can size its
  // buffer from the failed call.
  EXPECT_EQ(ov_projetar_bloco(world, 1, &address, buffer, 3, &length), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(address, 0x6000000u);
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(ov_projetar_bloco(world, 1, &address, buffer, 4, &length), OV_OK);
  EXPECT_EQ(buffer[3], 0xD);
  ASSERT_EQ(ov_projetar_liberados(world, buffer, sizeof buffer, &needed), OV_OK);
  // With nothing released, this list is its 4-byte count alone, like an empty image.
  EXPECT_EQ(needed, 4u);
}

TEST_F(WorldExports, StepsRefuseBadPhasesAndLeaveTheFrameInput) {
  OvFrameInput input{};
  // A non-zero marker, so that a refused step which cleared or rewrote the record would fail the
  // comparison below.
  input.words[5] = 0x1234;
  const OvFrameInput before = input;
  EXPECT_EQ(ov_passo_quadro(world, 4, &input), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(std::memcmp(&input, &before, sizeof input), 0);
  EXPECT_EQ(ov_passo_quadro(world, 1, nullptr), OV_ERRO_ARGUMENTO);
  // Starts at 9 so that the zero read later can only have been written by the call.
  std::uint32_t count = 9;
  EXPECT_EQ(ov_eventos_quadro(world, nullptr, 0, nullptr), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_eventos_quadro(world, nullptr, 0, &count), OV_OK);
  EXPECT_EQ(count, 0u) << "an empty log needs no buffer";
  ASSERT_EQ(ov_eventos_entrada(world, nullptr, 0, &count), OV_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(WorldExports, RulesClockAndExecutionMode) {
  std::uint32_t rules = 9;
  EXPECT_EQ(ov_regras_definir(world, 4), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_regras_definir(world, 3), OV_OK);
  ASSERT_EQ(ov_regras(world, &rules), OV_OK);
  EXPECT_EQ(rules, 3u);
  EXPECT_EQ(ov_regras(world, nullptr), OV_ERRO_ARGUMENTO);

  std::uint64_t ticks = 9;
  std::uint32_t ms = 9;
  ASSERT_EQ(ov_relogio(world, &ticks, &ms), OV_OK);
  EXPECT_EQ(ticks, 0u);
  EXPECT_EQ(ms, 0u);
  ASSERT_EQ(ov_avancar_ticks(world, 30), OV_OK);
  ASSERT_EQ(ov_relogio(world, &ticks, &ms), OV_OK);
  EXPECT_EQ(ticks, 30u);
  // Each tick is 50 ms: 30 * 50 = 1500.
  EXPECT_EQ(ms, 1500u);
  EXPECT_EQ(ov_relogio(world, &ticks, nullptr), OV_ERRO_ARGUMENTO);
  // The clock never wraps back: an advance past the largest count is
  // refused and leaves it; one up to it is taken.
  EXPECT_EQ(ov_avancar_ticks(world, UINT64_MAX), OV_ERRO_LIMITE);
  ASSERT_EQ(ov_relogio(world, &ticks, &ms), OV_OK);
  EXPECT_EQ(ticks, 30u);
  // 30 + (UINT64_MAX - 30) lands exactly on the largest count. Only `ticks` is checked after it,
  // since `ms` has 32 bits and cannot hold 50 times that number.
  ASSERT_EQ(ov_avancar_ticks(world, UINT64_MAX - 30), OV_OK);
  ASSERT_EQ(ov_relogio(world, &ticks, &ms), OV_OK);
  EXPECT_EQ(ticks, UINT64_MAX);
  EXPECT_EQ(ov_avancar_ticks(world, 1), OV_ERRO_LIMITE);
  // At the limit an advance of 0 still succeeds, because it passes nothing.
  EXPECT_EQ(ov_avancar_ticks(world, 0), OV_OK);

  // Modes 1 and 2 need a frame state; above 2 is no mode.
  EXPECT_EQ(ov_execucao_definir(world, 3), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_execucao_definir(world, 1), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_execucao_definir(world, 0), OV_OK);

  std::uint16_t cells[3];
  std::uint32_t count = 9;
  // 65536 is the first value that no longer fits in 16 bits.
  EXPECT_EQ(ov_fila_ordens(world, 65536, cells, 3, &count), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_fila_ordens(world, 1, nullptr, 3, &count), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_fila_ordens(world, 1, cells, 3, &count), OV_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(WorldExports, HostTextsAreBounded) {
  const std::uint8_t text[] = "[x]\r\n";
  EXPECT_EQ(ov_carregar_textos(world, text, sizeof text, 256), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_carregar_textos(world, nullptr, 4, 0), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_carregar_textos(world, text, 0, 0), OV_ERRO_ARGUMENTO);
  // The length claimed is one byte over 1 MiB while `text` holds 6, so it must be refused before
  // the text is read.
  EXPECT_EQ(ov_carregar_textos(world, text, (1u << 20) + 1, 0), OV_ERRO_ARGUMENTO);
  // The value 1 passes the argument checks that refuse 256, and fails later with a status of its
  // own. The message is compared whole, so any change to its wording breaks this test.
  EXPECT_EQ(ov_carregar_textos(world, text, sizeof text, 1), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "InitTextLangue: only the bundled PT-BR FRANCAIS section is ported at 0x478ea8");
  EXPECT_EQ(ov_carregar_eventos(world, text, 0), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_carregar_eventos(world, nullptr, 4), OV_ERRO_ARGUMENTO);
}

// One row of the host input checks: what the record holds and the status.
struct InputCase {
  const char* what;
  std::uint32_t phase;
  std::uint32_t flags;
  std::uint32_t x;
  // How many copies of `message` the record carries. When it is 0, `message` is not used.
  std::uint32_t messages;
  std::uint32_t message;
  // Key codes, each entered in the record with the state 0x8000; a repeated code gives a repeated
  // entry.
  std::vector<std::uint32_t> keys;
  // Written over the record's own size field; 48 is the size the other rows use while they break a
  // different rule.
  std::uint32_t size;
  std::uint32_t status;
};

// Each row is given both to the direct step and to the queue, which must refuse it with the same
// status, so the two entry points have to keep the same rules.
TEST_F(WorldExports, HostInputRecordsAreCheckedBeforeTheStep) {
  const std::vector<InputCase> cases = {
      {"size 40", 2, 0, 0, 0, 0x200, {}, 40, OV_ERRO_ARGUMENTO},
      {"flags 8", 2, 8, 0, 0, 0x200, {}, 48, OV_ERRO_ARGUMENTO},
      {"phase 1", 1, 0, 0, 0, 0x200, {}, 48, OV_ERRO_ARGUMENTO},
      {"phase 3 with a message", 3, 0, 0, 1, 0x200, {}, 48, OV_ERRO_ARGUMENTO},
      {"cursor x 800", 2, 7, 800, 0, 0x200, {}, 48, OV_ERRO_ARGUMENTO},
      {"65,537 messages", 2, 0, 0, 65537, 0x200, {}, 48, OV_ERRO_ARGUMENTO},
      {"257 keys", 2, 0, 0, 0, 0x200, std::vector<std::uint32_t>(257, 1), 48, OV_ERRO_ARGUMENTO},
      {"key 65 twice", 2, 0, 0, 0, 0x200, {65, 65}, 48, OV_ERRO_ARGUMENTO},
      {"key 256", 2, 0, 0, 0, 0x200, {256}, 48, OV_ERRO_ARGUMENTO},
      {"right double click", 2, 0, 0, 1, 0x206, {}, 48, OV_ERRO_ARGUMENTO},
  };
  for (const InputCase& c : cases) {
    std::vector<OvInputMessage> messages(c.messages, OvInputMessage{c.message, 0, 0});
    std::vector<OvKeyState> keys;
    for (const std::uint32_t k : c.keys) keys.push_back({k, 0x8000});
    OvHostInput record = ffi_test::host_input(c.flags, c.x, 0, messages, keys);
    // Set after the record is built, so a wrong size changes this field and nothing else.
    record.size = c.size;
    OvFrameInput input{};
    EXPECT_EQ(ov_passo_quadro_entrada(world, c.phase, &input, &record), c.status) << c.what;
    EXPECT_EQ(ov_entrada_enfileirar(world, c.phase, &record), c.status) << c.what << " (queued)";
  }
  // A null message list with a count is refused; with none it is fine (the
  // empty world then fails in the step itself, not in the record).
  OvHostInput record = ffi_test::host_input(6, 5000, 0, {}, {});
  record.message_count = 1;
  OvFrameInput input{};
  EXPECT_EQ(ov_passo_quadro_entrada(world, 2, &input, &record), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_passo_quadro_entrada(world, 2, nullptr, &record), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_passo_quadro_entrada(world, 2, &input, nullptr), OV_ERRO_ARGUMENTO);
  record.message_count = 0;
  EXPECT_EQ(ov_entrada_enfileirar(world, 2, &record), OV_OK) << "flags 6 ignore a cursor x of 5,000";
  std::uint32_t pending = 0;
  ASSERT_EQ(ov_entrada_quantidade_pendente(world, &pending), OV_OK);
  // Exactly one: none of the records refused in the loop above was left in the queue.
  EXPECT_EQ(pending, 1u);
}

TEST_F(WorldExports, RoutineRunnerAndCatalogue) {
  OvRegistradores registers{};
  registers.words[2] = 77;
  EXPECT_EQ(ov_executar_rotina(world, 1, nullptr), OV_ERRO_ARGUMENTO);
  // The numbers just outside the range 1 to 5 on either side.
  for (const std::uint32_t number : {0u, 6u}) {
    EXPECT_EQ(ov_executar_rotina(world, number, &registers), OV_ERRO_ROTINA);
    EXPECT_EQ(last_error(), "UnknownRoutine");
  }
  // The marker 77 is still there: a refused call does not write to the registers.
  EXPECT_EQ(registers.words[2], 77u);

  ffi_test::Blocks blocks;
  blocks.add(0x400000, std::vector<std::uint8_t>(8, 0xEE));
  ASSERT_EQ(blocks.load(world), OV_OK);
  // Number to digit bytes: units first.
  const struct {
    std::uint32_t number;
    std::uint8_t digits[4];
  } digits[] = {{1234, {4, 3, 2, 1}}, {9, {9, 0, 0, 0}}};
  // Words 0 and 3 carry the address and the number in, and come back as 0 and 1. The second pass
  // writes 9 over the digits 4, 3, 2, 1 left by the first, so its three zeros show that all four
  // bytes are written whatever the number's length.
  for (const auto& d : digits) {
    registers = OvRegistradores{};
    registers.words[0] = 0x400000;
    registers.words[3] = d.number;
    registers.words[6] = 5;
    ASSERT_EQ(ov_executar_rotina(world, 4, &registers), OV_OK) << last_error();
    EXPECT_EQ(registers.words[0], 0u);
    EXPECT_EQ(registers.words[3], 1u);
    EXPECT_EQ(registers.words[6], 5u) << "words the routine does not set pass through";
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint8_t bytes[8];
    ASSERT_EQ(ov_projetar_bloco(world, 0, &address, bytes, sizeof bytes, &length), OV_OK);
    EXPECT_EQ(std::memcmp(bytes, d.digits, 4), 0) << d.number;
  }

  std::uint32_t result = 0;
  const std::uint32_t argument = 0;
  EXPECT_EQ(ov_executar_rotina_quadro(world, 499, nullptr, 0, &result), OV_ERRO_ROTINA);
  EXPECT_EQ(ov_executar_rotina_quadro(world, 553, nullptr, 0, &result), OV_ERRO_ROTINA);
  // Routine 306 takes no arguments, so one valid argument is already too many. For 270 below, the
  // fault is a null list with a count of 1.
  EXPECT_EQ(ov_executar_rotina_quadro(world, 306, &argument, 1, &result), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_executar_rotina_quadro(world, 306, nullptr, 0, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_executar_rotina_quadro(world, 270, nullptr, 1, &result), OV_ERRO_ARGUMENTO);
  // A routine that fails inside its provider leaves the image as it was.
  std::uint32_t before = 0;
  // A size query serves as the measure of the image: one block of 8 bytes needs 4 + 8 + 8 = 20
  // bytes, before and after the failed routine.
  ASSERT_EQ(ov_projetar_tudo(world, nullptr, 0, &before), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_NE(ov_executar_rotina_quadro(world, 306, nullptr, 0, &result), OV_OK);
  std::uint32_t after = 0;
  ASSERT_EQ(ov_projetar_tudo(world, nullptr, 0, &after), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace world_exports_test
