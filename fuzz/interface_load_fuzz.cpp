// Any bytes handed to the engine interface from outside: as a saved game
// (ov_carregar_bytes), as a block list with its blocks (ov_carregar_blocos)
// and as a host input record with its lists (ov_entrada_enfileirar). Nothing
// crashes, every refusal leaves a status and a text, and a world that takes
// the bytes saves, loads and saves again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ostvar_engine.h"

namespace {

std::uint64_t pointer(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

std::string last_error() {
  std::uint32_t needed = 0;
  ov_erro_mensagem(nullptr, 0, &needed);
  std::string text(needed, '\0');
  if (ov_erro_mensagem(text.data(), needed, &needed) != OV_OK) std::abort();
  return text;
}

// A refusal always says why.
void expect_text(std::uint32_t status) {
  if (status != OV_OK && last_error().size() <= 1) std::abort();
}

std::vector<std::uint8_t> saved(std::uint64_t world, const OvFrameInput& input) {
  std::uint32_t needed = 0;
  if (ov_salvar_bytes(world, &input, nullptr, 0, &needed) != OV_ERRO_BUFFER_PEQUENO) return {};
  std::vector<std::uint8_t> bytes(needed);
  if (ov_salvar_bytes(world, &input, bytes.data(), needed, &needed) != OV_OK) std::abort();
  return bytes;
}

// The bytes as a saved game: what loads saves again to the same bytes.
void as_saved_game(const std::uint8_t* data, std::size_t size) {
  std::uint64_t world = 0;
  OvFrameInput input{};
  const std::uint32_t status = ov_carregar_bytes(data, static_cast<std::uint32_t>(size), &world, &input);
  expect_text(status);
  if (status != OV_OK) return;
  const std::vector<std::uint8_t> first = saved(world, input);
  std::uint64_t again = 0;
  OvFrameInput again_input{};
  if (!first.empty()) {
    if (ov_carregar_bytes(first.data(), static_cast<std::uint32_t>(first.size()), &again, &again_input) != OV_OK ||
        saved(again, again_input) != first) {
      std::abort();
    }
    ov_liberar_mundo(again);
  }
  ov_liberar_mundo(world);
}

// The bytes as blocks: a count byte, then per block a u32 address and a
// length byte taken from what follows.
void as_blocks(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t count = data[0] % 8;
  std::size_t at = 1;
  std::vector<OvBloco> blocks;
  for (std::size_t i = 0; i < count && at + 5 <= size; ++i) {
    std::uint32_t address = 0;
    std::memcpy(&address, data + at, 4);
    const std::uint32_t length = data[at + 4];
    at += 5;
    const std::size_t available = size - at;
    const std::uint32_t taken = length <= available ? length : static_cast<std::uint32_t>(available);
    blocks.push_back({address, taken, taken == 0 ? 0 : pointer(data + at)});
    at += taken;
  }
  std::uint64_t world = 0;
  if (ov_criar_mundo(OV_VERSAO, 30, 0, &world) != OV_OK) std::abort();
  expect_text(ov_carregar_blocos(world, blocks.data(), static_cast<std::uint32_t>(blocks.size())));
  std::uint32_t needed = 0;
  if (ov_projetar_tudo(world, nullptr, 0, &needed) != OV_ERRO_BUFFER_PEQUENO) std::abort();
  // The bytes as one host input record over lists from the same bytes.
  if (size >= sizeof(OvHostInput)) {
    OvHostInput record;
    std::memcpy(&record, data, sizeof record);
    record.messages = pointer(data);
    record.keys = pointer(data);
    record.message_count = static_cast<std::uint32_t>(record.message_count % (size / sizeof(OvInputMessage) + 1));
    record.key_count = static_cast<std::uint32_t>(record.key_count % (size / sizeof(OvKeyState) + 1));
    expect_text(ov_entrada_enfileirar(world, 2 + (data[1] & 1u), &record));
  }
  ov_liberar_mundo(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  as_saved_game(data, size);
  as_blocks(data, size);
  return 0;
}
