// What the tests of the mission, picture and event-movie exports share: the
// synthetic CD's files as the spans of a mission start, the start
// configuration the host fills, worlds started through the exports, and
// test-side access to a registered world's image (read, or changed the way
// a game in play would have changed it).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "exports.hpp"
#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "testkit/synthetic_cd.hpp"

namespace ffi_test {

inline const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd* const c = new ov_test::SyntheticCd(ov_test::synthetic_cd());
  return *c;
}

inline OvMissaoBytes span_of(const ov_core::Bytes& bytes) {
  return OvMissaoBytes{0, static_cast<std::uint32_t>(bytes.size()), pointer(bytes.data())};
}

// The ten files of a mission start in their order, the last the stage file.
inline std::array<OvMissaoBytes, 10> mission_spans(const ov_core::Bytes& stage) {
  const ov_test::SyntheticCd& c = cd();
  return {span_of(c.exe),         span_of(c.ini),         span_of(c.rul),          span_of(c.sbl),
          span_of(c.tableau_col), span_of(c.couleur_map), span_of(c.platgame_pie), span_of(c.monstre),
          span_of(c.textes),      span_of(stage)};
}

// The configuration the host fills: version 1, fill byte 0, seed 0x123456,
// runtime word 1, 20 ticks a second from 0 ms, the given execution mode and
// rules, counters 5, 2, 1 and the mouse at 400, 300.
inline OvMissaoConfig host_config(std::uint32_t mode = 1, std::uint32_t rules = 2) {
  OvMissaoConfig c{};
  c.versao = 1;
  c.semente_ia = 0x123456;
  c.palavra_runtime = 1;
  c.ticks_por_segundo = 20;
  c.modo_execucao = mode;
  c.regras = rules;
  c.contadores[0] = 5;
  c.contadores[1] = 2;
  c.contadores[2] = 1;
  c.contexto.words[0] = 400;
  c.contexto.words[1] = 300;
  c.contexto.words[2] = 0x60076000;
  c.contexto.words[3] = 1;
  c.contexto.words[10] = 0x2007EC0;
  c.contexto.words[14] = 0x3000000;
  return c;
}

// The events contract over the synthetic CD's install folder and EVENTS.INI.
struct Contract {
  std::string mapping = ov_test::kSyntheticDirectory;
  ov_core::Bytes text = cd().events;
  OvEventsHostContract record() const {
    return OvEventsHostContract{40,
                                1,
                                pointer(mapping.data()),
                                static_cast<std::uint32_t>(mapping.size()),
                                0,
                                pointer(text.data()),
                                static_cast<std::uint32_t>(text.size()),
                                0};
  }
};

// A campaign mission started through the exports (0 on failure, reported).
inline std::uint64_t start_mission(const char* name, const ov_core::Bytes& stage, const OvMissaoConfig& config,
                                   const OvEventsHostContract* events = nullptr) {
  const auto spans = mission_spans(stage);
  const std::string n = name;
  std::uint64_t world = 0;
  OvFrameInput context{};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(n.data());
  const auto size = static_cast<std::uint32_t>(n.size());
  const std::uint32_t s =
      events ? ov_missao_iniciar_eventos_v1(spans.data(), 10, bytes, size, &config, events, &world, &context)
             : ov_missao_iniciar(spans.data(), 10, bytes, size, &config, &world, &context);
  if (s != OV_OK) ADD_FAILURE() << "start " << name << ": " << s << " " << last_error();
  return s == OV_OK ? world : 0;
}

// Runs `f` on a registered world under the registry lock.
template <class F>
void on_world(std::uint64_t handle, F&& f) {
  const auto done = ostvar_engine::with_world(handle, [&](ov_core::world::World& w, ostvar_engine::Registry&) {
    f(w);
    return ostvar_engine::Outcome{};
  });
  if (!done) ADD_FAILURE() << "no world " << handle;
}

// A copy of a registered world; an unknown handle fails the test with an
// exception instead of returning a world that is not there.
inline ov_core::world::World world_copy(std::uint64_t handle) {
  std::optional<ov_core::world::World> out;
  on_world(handle, [&](ov_core::world::World& w) { out = w; });
  if (!out) throw std::runtime_error("no world " + std::to_string(handle));
  return std::move(*out);
}

// The memory projection buffer of a world through the export.
inline std::vector<std::uint8_t> projection(std::uint64_t world) {
  std::uint32_t needed = 0;
  ov_projetar_tudo(world, nullptr, 0, &needed);
  std::vector<std::uint8_t> out(needed);
  if (ov_projetar_tudo(world, out.data(), needed, &needed) != OV_OK) ADD_FAILURE() << last_error();
  return out;
}

}  // namespace ffi_test
