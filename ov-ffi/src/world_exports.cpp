// The frame's two exports and the world family: creating and releasing
// worlds, loading their memory image and the host's text files, stepping them
// one frame phase at a time, the frame-event log, the execution mode, the
// rules word, the clock and the order queue.
#include <cstring>
#include <limits>
#include <vector>

#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "state/memory.hpp"

namespace ostvar_engine {
namespace {

using ov_core::world::World;

// copy_log hands these events to the host's array, so the C struct and the engine's struct must
// take the same space.
static_assert(sizeof(OvFrameEvent) == sizeof(ov_core::frame::FrameEvent));

// The C header restates the status codes for C hosts: the same numbers.
static_assert(OV_OK == ov_common::code(StatusCode::Ok));
static_assert(OV_ERRO_ARGUMENTO == ov_common::code(StatusCode::InvalidArgument));
static_assert(OV_ERRO_HANDLE == ov_common::code(StatusCode::InvalidHandle));
static_assert(OV_ERRO_MEMORIA == ov_common::code(StatusCode::Memory));
static_assert(OV_ERRO_ROTINA == ov_common::code(StatusCode::UnknownRoutine));
static_assert(OV_ERRO_CAMINHO == ov_common::code(StatusCode::UnsupportedPath));
static_assert(OV_ERRO_BUFFER_PEQUENO == ov_common::code(StatusCode::BufferTooSmall));
static_assert(OV_ERRO_PANICO == ov_common::code(StatusCode::Panic));
static_assert(OV_ERRO_ENVENENADO == ov_common::code(StatusCode::Poisoned));
static_assert(OV_ERRO_LIMITE == ov_common::code(StatusCode::ResourceLimit));
static_assert(OV_ERRO_VERSAO == ov_common::code(StatusCode::VersionMismatch));
static_assert(OV_ERRO_GERACAO_ANTIGA == ov_common::code(StatusCode::StaleGeneration));
static_assert(OV_ERRO_SALVO_INVALIDO == ov_common::code(StatusCode::SaveInvalid));
static_assert(OV_ERRO_SALVO_SOMA == ov_common::code(StatusCode::SaveChecksum));
static_assert(OV_ERRO_SALVO_VERSAO == ov_common::code(StatusCode::SaveVersion));
static_assert(OV_ERRO_ES == ov_common::code(StatusCode::Io));
static_assert(OV_ERRO_OCUPADO == ov_common::code(StatusCode::Busy));
static_assert(OV_ERRO_SEM_AUTOSALVAR == ov_common::code(StatusCode::NoAutosave));

// Upper bound on the descriptors ov_carregar_blocos will walk, tested before the array is read.
constexpr u32 kMaxBlocks = 65536;
// 64 MiB, or 67108864 bytes, for all blocks of one image together and not for each.
constexpr u64 kMaxImageBytes = 64ull << 20;
// 1 MiB for each text passed in; a text of exactly this length is still accepted.
constexpr u32 kMaxHostText = 1u << 20;

// A view and not a copy: the host's buffer must stay in place until the load call returns.
ov_core::ByteView span_of(const uint8_t* p, u32 n) { return {p, n}; }

}  // namespace
}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

uint32_t ov_versao(void) { return OV_VERSAO; }

// Returns its status codes directly and does not go through the status wrapper. `needed` is filled
// before either buffer check, so a call with a null destination and capacity 0 gets BufferTooSmall
// together with the size to allocate.
uint32_t ov_erro_mensagem(char* destination, uint32_t capacity, uint32_t* needed) {
  if (needed == nullptr) return ov_common::code(StatusCode::InvalidArgument);
  const std::string& text = last_error();
  // Counts the closing zero, so a text of 20 bytes needs 21. The sum is made in 64 bits, and a
  // value too large for a u32 is reported as the largest u32.
  const u64 room = static_cast<u64>(text.size()) + 1;
  *needed = room > std::numeric_limits<u32>::max() ? std::numeric_limits<u32>::max() : static_cast<u32>(room);
  // Equality is refused as well, because the closing zero needs one byte more: a 20-byte text
  // fails with capacity 20 and fits with 21.
  if (text.size() >= capacity) return ov_common::code(StatusCode::BufferTooSmall);
  if (destination == nullptr) return ov_common::code(StatusCode::InvalidArgument);
  std::memcpy(destination, text.data(), text.size());
  // The memcpy above takes only the characters, so the terminator is added by hand.
  destination[text.size()] = '\0';
  return ov_common::code(StatusCode::Ok);
}

// The world is created first and registered second, and the caller receives the handle that the
// registry gives it. No handle is stored when the version, the pointer or the creation is refused.
uint32_t ov_criar_mundo(uint32_t version, uint32_t tick_rate, uint32_t base_ms, uint64_t* world) {
  return status([&]() -> Outcome {
    // Both ends are accepted, so a host built for an older version still works down to
    // OV_VERSAO_MINIMA.
    if (version < OV_VERSAO_MINIMA || version > OV_VERSAO) return refuse(AbiError::Kind::VersionMismatch);
    if (world == nullptr) return invalid_argument();
    auto made = World::create(tick_rate, base_ms);
    if (!made) return refuse(AbiError::engine(made.error()));
    OV_ASSIGN(*world, register_world(std::move(*made)));
    return {};
  });
}

uint32_t ov_liberar_mundo(uint64_t world) {
  return status([&]() -> Outcome {
    return with_registry([&](Registry& r) -> Outcome {
      // erase returns 0 for a handle it does not know, so releasing the same world twice gives
      // InvalidHandle the second time.
      if (r.worlds.erase(world) == 0) return refuse(AbiError::Kind::InvalidHandle);
      // The world's entry in saves goes in the same registry call, so none is left behind under a
      // released handle.
      r.saves.erase(world);
      return {};
    });
  });
}

// Checks all descriptors first, then copies them into a new image, and only then touches the
// world. A bad block anywhere in the list leaves the world as it was.
uint32_t ov_carregar_blocos(uint64_t world, const OvBloco* blocks, uint32_t count) {
  return status([&]() -> Outcome {
    if (count > kMaxBlocks) return refuse(AbiError::Kind::ResourceLimit);
    if (count > 0 && blocks == nullptr) return invalid_argument();
    u64 total = 0;
    for (u32 i = 0; i < count; ++i) {
      // One empty or null block refuses the whole load; it is not skipped.
      if (blocks[i].tamanho == 0 || blocks[i].dados == 0) return invalid_argument();
      total += blocks[i].tamanho;
      // Tested after each addition, so an oversized list is refused before any block is copied.
      // The 64-bit total cannot wrap, as 65536 lengths of 32 bits stay below 2 to the 48th.
      if (total > kMaxImageBytes) return refuse(AbiError::Kind::ResourceLimit);
    }
    ov_core::memory::MemoriaJogo image;
    for (u32 i = 0; i < count; ++i) {
      // Builds the pointer from the integer address in the descriptor. The bytes are then copied
      // into a buffer of their own, so the host may free its blocks after the call.
      const auto* bytes = reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(blocks[i].dados));
      if (auto declared = image.declare(blocks[i].endereco, ov_core::Bytes(bytes, bytes + blocks[i].tamanho));
          !declared) {
        return refuse(AbiError::engine(declared.error()));
      }
    }
    return with_world(world, [&](World& w, Registry& r) -> Outcome {
      // Replacement comes first because it can fail; the mouse position and the saves entry are
      // reset only once the new memory is in place.
      if (auto replaced = w.replace_memory(std::move(image)); !replaced) return from_engine(replaced);
      w.set_mouse(0, 0);
      r.saves.erase(world);
      return {};
    });
  });
}

// An empty text is refused like a null one, before the world is looked up.
uint32_t ov_carregar_eventos(uint64_t world, const uint8_t* text, uint32_t length) {
  return status([&]() -> Outcome {
    if (text == nullptr || length == 0 || length > kMaxHostText) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) { return from_engine(w.load_events(span_of(text, length))); });
  });
}

// Same length rules as ov_carregar_eventos, and the language number must fit in one byte.
uint32_t ov_carregar_textos(uint64_t world, const uint8_t* text, uint32_t length, uint32_t language) {
  return status([&]() -> Outcome {
    if (text == nullptr || length == 0 || length > kMaxHostText || language > 255) return invalid_argument();
    return with_world(world,
                      [&](World& w, Registry&) { return from_engine(w.load_texts(span_of(text, length), language)); });
  });
}

// Steps one phase through frame_step, with no host record, unlike ov_passo_quadro_entrada. The
// caller's struct is overwritten only if the step succeeds.
uint32_t ov_passo_quadro(uint64_t world, uint32_t phase, OvFrameInput* input) {
  return status([&]() -> Outcome {
    if (input == nullptr) return invalid_argument();
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      auto out = w.frame_step(phase, in);
      if (!out) return refuse(AbiError::engine(out.error()));
      frame_input_out(*out, input);
      return {};
    });
  });
}

// Adds to the clock only; no phase is stepped here.
uint32_t ov_avancar_ticks(uint64_t world, uint64_t ticks) {
  return status([&]() -> Outcome {
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      // A clock never runs backwards: an advance past the largest count is refused.
      if (!w.add_ticks(ticks)) return refuse(AbiError::Kind::ResourceLimit);
      return {};
    });
  });
}

uint32_t ov_eventos_quadro(uint64_t world, OvFrameEvent* destination, uint32_t capacity, uint32_t* count) {
  return status([&]() -> Outcome {
    if (count == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      return copy_log(w.frame_events(), destination, capacity, count);
    });
  });
}

// The mode is not checked here: the world judges it, and its refusal is passed on.
uint32_t ov_execucao_definir(uint64_t world, uint32_t mode) {
  return status([&]() -> Outcome {
    return with_world(world, [&](World& w, Registry&) { return from_engine(w.set_execution_mode(mode)); });
  });
}

uint32_t ov_execucao_modo(uint64_t world, uint32_t* mode) {
  return status([&]() -> Outcome {
    if (mode == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      *mode = w.execution_mode();
      return {};
    });
  });
}

uint32_t ov_regras(uint64_t world, uint32_t* rules) {
  return status([&]() -> Outcome {
    if (rules == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      *rules = w.rules();
      return {};
    });
  });
}

uint32_t ov_regras_definir(uint64_t world, uint32_t rules) {
  return status([&]() -> Outcome {
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      // Only the values 0 to 3 pass, and only while last_phase() is 0, so the rules cannot be
      // changed once it reports another phase.
      if (rules > 3 || w.last_phase() != 0) return invalid_argument();
      return from_engine(w.restore_rules(rules));
    });
  });
}

// Both results are read within one with_world call, and both pointers are required even if the
// host wants just one.
uint32_t ov_relogio(uint64_t world, uint64_t* ticks, uint32_t* milliseconds) {
  return status([&]() -> Outcome {
    if (ticks == nullptr || milliseconds == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      *ticks = w.ticks();
      *milliseconds = w.milliseconds();
      return {};
    });
  });
}

// A short buffer is not an error: with 5 queued cells and capacity 3, three are copied, `count`
// becomes 5 and the status is Ok. Capacity 0 with a null destination asks for the count alone.
uint32_t ov_fila_ordens(uint64_t world, uint32_t unit, uint16_t* destination, uint32_t capacity, uint32_t* count) {
  return status([&]() -> Outcome {
    // The unit is narrowed to 16 bits below; without this limit 0x10000 would be taken for unit 0.
    if (count == nullptr || (capacity > 0 && destination == nullptr) || unit > 0xFFFF) return invalid_argument();
    std::vector<u16> cells;
    const Outcome found = with_world(world, [&](World& w, Registry&) -> Outcome {
      cells = w.queued_cells(static_cast<u16>(unit));
      return {};
    });
    if (!found) return found;
    const std::size_t copied = std::min<std::size_t>(cells.size(), capacity);
    // Skipped when nothing is to be copied, since the destination may then be null.
    if (copied > 0) std::memcpy(destination, cells.data(), copied * sizeof(u16));
    *count = static_cast<u32>(cells.size());
    return {};
  });
}

}  // extern "C"
