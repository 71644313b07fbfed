// The save family: a world and its pending inputs encoded into saved-game
// bytes or a file, a saved game decoded into a new world with its pending
// inputs, the stage autosave kept inside the engine, and the queue of
// pending inputs that a loaded game replays one phase at a time.
#include <cstring>
#include <limits>
#include <span>

#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "steps.hpp"
#include "world/save_storage.hpp"

namespace ostvar_engine {
namespace {

using ov_core::world::World;
namespace save = ov_core::save;

// Both limits apply to each world's queue. 64 MiB over 65536 entries is 1024 bytes each, so the
// byte limit is reached first only when the inputs average more than that.
constexpr std::size_t kMaxPending = 65536;
constexpr std::size_t kMaxPendingBytes = 0x4000000;

// What a pending input counts against its world's budget.
std::size_t budget(const save::PendingInput& p) { return 32 + 12 * p.input.messages.size() + 8 * p.input.keys.size(); }

// The resume state of a save: the world's pending inputs and the caller's frame input.
save::ResumeState resume_of(const SaveSession& session, const ov_core::frame::FrameInput& input) {
  // The queue is copied, not moved, so saving does not consume the inputs still waiting in the
  // session.
  save::ResumeState resume;
  resume.pending = session.pending;
  resume.input = input;
  return resume;
}

// The world's saved-game bytes with its pending inputs and the caller's
// frame input, left in its save session's buffers (valid until the registry
// lock is released).
AbiResult<const ov_core::Bytes*> encode(World& w, Registry& r, u64 world, const ov_core::frame::FrameInput& input) {
  // The pointer leads into buffers that the next encoding of the same world overwrites. Callers
  // copy the bytes before they leave with_world.
  SaveSession& session = r.session(world);
  if (const auto done = save::encode_into(w, resume_of(session, input), session.buffers); !done)
    return refuse(AbiError::save(done.error()));
  return &session.buffers.file;
}

Outcome written(const save::SaveStatus& done) {
  if (done) return {};
  return refuse(AbiError::save(done.error()));
}

// Registers a decoded world with its pending inputs under a new handle.
Outcome register_loaded(save::Loaded loaded, uint64_t* world, OvFrameInput* input) {
  // The outputs are written last, after the world has its handle and its session is filled, so a
  // refused registration leaves the host's variables unchanged.
  return with_registry([&](Registry& r) -> Outcome {
    auto handle = r.add_world(std::move(loaded.world));
    if (!handle) return refuse(std::move(handle).error());
    SaveSession& session = r.session(*handle);
    session = SaveSession{};
    // The total is computed before the queue is moved on the next line, because afterwards the
    // loaded list can no longer be counted on to hold its entries.
    for (const save::PendingInput& p : loaded.resume.pending) session.pending_bytes += budget(p);
    session.pending = std::move(loaded.resume.pending);
    *world = *handle;
    frame_input_out(loaded.resume.input, input);
    return {};
  });
}

// The stored autosave of a world; NoAutosave when it has none.
AbiResult<ov_core::Bytes> stored_autosave(u64 world) {
  // Looks the session up with find, so asking for an autosave does not add an entry. The bytes are
  // returned as a copy, which lets callers deliver them or write a file after the registry is
  // left.
  return with_world(world, [&](World&, Registry& r) -> AbiResult<ov_core::Bytes> {
    const auto found = r.saves.find(world);
    if (found == r.saves.end() || !found->second.autosave) return refuse(AbiError::Kind::NoAutosave);
    return *found->second.autosave;
  });
}

}  // namespace
}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

uint32_t ov_salvar_versao(void) { return OV_SALVAR_VERSAO; }

// The caller's frame input is converted before the world is entered. The encoded bytes go from the
// session's buffer to the host while the world is still held.
uint32_t ov_salvar_bytes(uint64_t world, const OvFrameInput* input, uint8_t* destination, uint32_t capacity,
                         uint32_t* needed) {
  return status([&]() -> Outcome {
    if (input == nullptr || needed == nullptr) return invalid_argument();
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry& r) -> Outcome {
      auto bytes = encode(w, r, world, in);
      if (!bytes) return refuse(std::move(bytes).error());
      return copy_out(**bytes, destination, capacity, needed);
    });
  });
}

// The path is checked before anything is encoded, so a bad path costs no encoding work.
uint32_t ov_salvar_arquivo(uint64_t world, const OvFrameInput* input, const char* path, uint32_t path_length) {
  return status([&]() -> Outcome {
    if (input == nullptr) return invalid_argument();
    auto where = path_argument(path, path_length);
    if (!where) return refuse(std::move(where).error());
    const ov_core::frame::FrameInput in = frame_input_in(input);
    auto bytes = with_world(world, [&](World& w, Registry& r) -> AbiResult<ov_core::Bytes> {
      auto encoded = encode(w, r, world, in);
      if (!encoded) return refuse(std::move(encoded).error());
      // Returns a copy, because the session's buffer may be overwritten once the world is
      // released. The slower disk write can then run without holding the registry.
      return **encoded;
    });
    if (!bytes) return refuse(std::move(bytes).error());
    return written(save::write_file(*where, *bytes));
  });
}

uint32_t ov_salvar_desempacotado(uint64_t world, const OvFrameInput* input, uint8_t* destination, uint32_t capacity,
                                 uint32_t* needed) {
  return status([&]() -> Outcome {
    if (input == nullptr || needed == nullptr) return invalid_argument();
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry& r) -> Outcome {
      SaveSession& session = r.session(world);
      // Written once, from the world's image straight into the destination.
      const std::span<u8> into = destination != nullptr ? std::span<u8>(destination, capacity) : std::span<u8>();
      const auto length = save::unpacked_to(w, resume_of(session, in), into, session.buffers.tail);
      if (!length) return refuse(AbiError::save(length.error()));
      // The bytes are already in the destination, so only the length is left to compare with the
      // capacity and report, unlike the calls that end in copy_out.
      return fits_out(*length, destination, capacity, needed);
    });
  });
}

// Works on the host's bytes alone and needs no world, so its buffers are local and not those of a
// save session.
uint32_t ov_salvar_empacotar(const uint8_t* unpacked, uint32_t length, uint8_t* destination, uint32_t capacity,
                             uint32_t* needed) {
  return status([&]() -> Outcome {
    if (unpacked == nullptr || needed == nullptr) return invalid_argument();
    ov_core::Bytes packed;
    ov_core::Bytes file;
    if (const auto done = save::pack_into(ov_core::ByteView(unpacked, length), packed, file); !done)
      return refuse(AbiError::save(done.error()));
    return copy_out(file, destination, capacity, needed);
  });
}

// The size limit is tested before decoding starts. A successful load always makes a new world
// under a new handle and replaces none.
uint32_t ov_carregar_bytes(const uint8_t* data, uint32_t length, uint64_t* world, OvFrameInput* input) {
  return status([&]() -> Outcome {
    if (data == nullptr || world == nullptr || input == nullptr) return invalid_argument();
    if (length > save::kMaxFile) return refuse(AbiError::Kind::ResourceLimit);
    auto loaded = save::decode(ov_core::ByteView(data, length));
    if (!loaded) return refuse(AbiError::save(loaded.error()));
    return register_loaded(std::move(*loaded), world, input);
  });
}

// Differs from ov_carregar_bytes only in where the data comes from; the registration is shared, so
// both restore the pending inputs alike.
uint32_t ov_carregar_arquivo(const char* path, uint32_t path_length, uint64_t* world, OvFrameInput* input) {
  return status([&]() -> Outcome {
    if (input == nullptr || world == nullptr) return invalid_argument();
    auto where = path_argument(path, path_length);
    if (!where) return refuse(std::move(where).error());
    auto loaded = save::load_file(*where);
    if (!loaded) return refuse(AbiError::save(loaded.error()));
    return register_loaded(std::move(*loaded), world, input);
  });
}

// Keeps its own copy of the encoded bytes, since later saves reuse the session's buffer. It
// replaces the earlier autosave only after the encoding has succeeded, so a failure keeps the old
// one.
uint32_t ov_autosalvar_inicio_fase(uint64_t world, const OvFrameInput* input) {
  return status([&]() -> Outcome {
    if (input == nullptr) return invalid_argument();
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry& r) -> Outcome {
      auto out = encode(w, r, world, in);
      if (!out) return refuse(std::move(out).error());
      r.session(world).autosave = **out;
      return {};
    });
  });
}

// Delivering the autosave does not clear it, so a host whose buffer was too small can ask again.
uint32_t ov_autosalvar_bytes(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed) {
  return status([&]() -> Outcome {
    if (needed == nullptr) return invalid_argument();
    auto bytes = stored_autosave(world);
    if (!bytes) return refuse(std::move(bytes).error());
    return copy_out(*bytes, destination, capacity, needed);
  });
}

// Writes the bytes stored by ov_autosalvar_inicio_fase, not the world's present state.
uint32_t ov_autosalvar_arquivo(uint64_t world, const char* path, uint32_t path_length) {
  return status([&]() -> Outcome {
    auto where = path_argument(path, path_length);
    if (!where) return refuse(std::move(where).error());
    auto bytes = stored_autosave(world);
    if (!bytes) return refuse(std::move(bytes).error());
    return written(save::write_file(*where, *bytes));
  });
}

// The input is converted and checked before the world is entered, and the phase is stored with it
// for the later replay.
uint32_t ov_entrada_enfileirar(uint64_t world, uint32_t phase, const OvHostInput* host) {
  return status([&]() -> Outcome {
    if (host == nullptr) return invalid_argument();
    auto declared = declared_input(phase, *host);
    if (!declared) return refuse(std::move(declared).error());
    save::PendingInput entry{std::move(*declared), phase};
    return with_world(world, [&](World&, Registry& r) -> Outcome {
      SaveSession& session = r.session(world);
      // With 65535 entries one more is accepted; at 65536 the call is refused. The byte total may
      // reach its limit exactly but not pass it.
      if (session.pending.size() >= kMaxPending) return refuse(AbiError::Kind::ResourceLimit);
      const std::size_t total = session.pending_bytes + budget(entry);
      if (total > kMaxPendingBytes) return refuse(AbiError::Kind::ResourceLimit);
      // Queue and total change together, after both checks, so a refused input leaves neither
      // altered.
      session.pending.push_back(std::move(entry));
      session.pending_bytes = total;
      return {};
    });
  });
}

// Replays one queued input per call, in the order they were added. The frame input serves both
// ways: it is read before the step and overwritten with the step's result.
uint32_t ov_entrada_passo_pendente(uint64_t world, OvFrameInput* input) {
  return status([&]() -> Outcome {
    if (input == nullptr) return invalid_argument();
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry& r) -> Outcome {
      SaveSession& session = r.session(world);
      // An empty queue is a success that leaves the frame input as it was. A host that must tell
      // this case apart asks ov_entrada_quantidade_pendente first.
      if (session.pending.empty()) return {};
      const save::PendingInput& first = session.pending.front();
      auto out = w.input_step(first.phase, in, first.input);
      // A failed step returns before the entry is removed, so the same input is still first in the
      // queue on the next call.
      if (!out) return refuse(AbiError::engine(out.error()));
      // Must come before pop_front, which destroys the entry that the reference points at.
      session.pending_bytes -= budget(first);
      session.pending.pop_front();
      frame_input_out(*out, input);
      return {};
    });
  });
}

// A world that has no save session yet counts as having 0 pending inputs, and asking does not
// create one. An unknown world is still an error.
uint32_t ov_entrada_quantidade_pendente(uint64_t world, uint32_t* count) {
  return status([&]() -> Outcome {
    if (count == nullptr) return invalid_argument();
    return with_world(world, [&](World&, Registry& r) -> Outcome {
      const auto found = r.saves.find(world);
      *count = found == r.saves.end() ? 0 : static_cast<u32>(found->second.pending.size());
      return {};
    });
  });
}

}  // extern "C"
