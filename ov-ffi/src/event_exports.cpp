// The exports around a stage's events: the event movies the host can play
// (declared once per world), the running movie's state and its end, the check
// that a loaded world is bound to the host's EVENTS.INI contract, and the
// load phase of a stage run with the keys the player holds at that moment.
#include <cstring>
#include <utility>
#include <vector>

#include "events_contract.hpp"
#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "services/event_movies.hpp"
#include "steps.hpp"

namespace ostvar_engine {

using ov_core::world::World;

namespace {

namespace movies = ov_core::event_movies;

constexpr u32 kContractSize = sizeof(OvEventsHostContract);
constexpr u32 kContractVersion = 1;
constexpr u32 kLoadTailPhase = 3;  // the input rules of a step without messages

static_assert(sizeof(OvEventFlcEntry) == movies::kEntrySize);
static_assert(offsetof(OvEventFlcEntry, has_header) == movies::kEntryFlag);
static_assert(offsetof(OvEventFlcEntry, header) == movies::kEntryHeader);

ov_core::Bytes copied(u64 pointer, u32 length) {
  const auto* p = reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(pointer));
  return ov_core::Bytes(p, p + length);
}

// The host's table, checked entry by entry before anything else is done.
AbiResult<std::vector<movies::Declared>> declared_movies(const OvEventFlcEntry* entries, u32 count) {
  if (entries == nullptr || count == 0 || count > movies::kTableMaxMovies) return invalid_argument();
  std::vector<movies::Declared> out;
  out.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    const OvEventFlcEntry& e = entries[i];
    const void* end = std::memchr(e.name, 0, sizeof e.name);
    if (end == nullptr || e.has_header > 1) return invalid_argument();
    const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - e.name);
    movies::Declared movie;
    movie.name.assign(reinterpret_cast<const u8*>(e.name), reinterpret_cast<const u8*>(e.name) + length);
    if (e.has_header == 1) movie.header = ov_core::Bytes(e.header, e.header + sizeof e.header);
    out.push_back(std::move(movie));
  }
  return out;
}

}  // namespace

AbiResult<ov_core::events_host::Input> events_contract(const OvEventsHostContract* contract) {
  if (contract == nullptr) return invalid_argument();
  if (contract->size != kContractSize || contract->version != kContractVersion) {
    return refuse(AbiError::Kind::VersionMismatch);
  }
  if (contract->mapping == 0 || contract->text == 0 || contract->mapping_length == 0 ||
      contract->mapping_length > ov_core::events_host::kDirectoryMax || contract->text_length == 0 ||
      contract->text_length > ov_core::events_host::kFileMax) {
    return invalid_argument();
  }
  ov_core::events_host::Input input{copied(contract->mapping, contract->mapping_length),
                                    copied(contract->text, contract->text_length)};
  if (const Outcome valid = from_engine(input.validate()); !valid) return refuse(valid.error());
  return input;
}

}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

uint32_t ov_eventos_flc_v1(uint64_t world, const OvEventFlcEntry* entries, uint32_t count) {
  return status([&]() -> Outcome {
    auto table = declared_movies(entries, count);
    if (!table) return refuse(std::move(table).error());
    return with_world(world, [&](World& w, Registry&) -> Outcome { return from_engine(w.load_event_flc(*table)); });
  });
}

uint32_t ov_evento_flc_estado_v1(uint64_t world, OvEventFlcState* state) {
  return status([&]() -> Outcome {
    if (state == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      const auto now = w.event_state();
      if (!now) return refuse(AbiError::engine(now.error()));
      state->active = now->running ? 1 : 0;
      state->mode22 = now->running && now->mode22 ? 1 : 0;
      state->index = now->index;
      state->frames = now->frame_count;
      state->width = now->width;
      state->height = now->height;
      state->speed = now->speed;
      return {};
    });
  });
}

uint32_t ov_evento_flc_terminar_v1(uint64_t world) {
  return status([&]() -> Outcome {
    return with_world(world, [&](World& w, Registry&) -> Outcome { return from_engine(w.event_finish()); });
  });
}

uint32_t ov_eventos_reassociar_v1(uint64_t world, const OvEventsHostContract* contract) {
  return status([&]() -> Outcome {
    auto input = events_contract(contract);
    if (!input) return refuse(std::move(input).error());
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      // Checked on the world's projection (borrowed where the mode allows);
      // the world never changes.
      const auto image = w.render_memory();
      if (!image) return refuse(AbiError::engine(image.error()));
      return from_engine(input->verify(image->get()));
    });
  });
}

uint32_t ov_load_tail_entrada_v1(uint64_t world, OvFrameInput* input, const OvHostInput* host) {
  return status([&]() -> Outcome {
    if (input == nullptr || host == nullptr) return invalid_argument();
    // Held keys only: no cursor, no messages.
    if ((host->flags & OV_ENTRADA_CURSOR) != 0 || host->message_count != 0) return invalid_argument();
    auto declared = declared_input(kLoadTailPhase, *host);
    if (!declared) return refuse(std::move(declared).error());
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry& r) -> Outcome {
      // A loaded game replays its saved inputs first.
      if (const auto found = r.saves.find(world); found != r.saves.end() && !found->second.pending.empty()) {
        return refuse(AbiError::save(ov_core::save::SaveError::busy()));
      }
      const auto out = w.start_phase_with_keys(in, std::move(*declared));
      if (!out) return refuse(AbiError::engine(out.error()));
      frame_input_out(*out, input);
      return {};
    });
  });
}

}  // extern "C"
