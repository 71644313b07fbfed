// Drawing one frame of the game screen, with the recording of observations on
// and off: the busy stage in battle at its start view and with the view over
// its walkers and over its idle units of three owners, a 25 x 17 view of the renderer's
// test kit with mixed fog, trees and objects on a third of the cells and 50
// projectiles in flight, drawn whole, and the same view crowded with 300
// units of every kind of body and owner (walking and shaken, striking,
// working, building, dying, flickering, grey, armoured, selected with their
// marks) in the synthetic CD's sprites, and the same view built up with 96
// buildings of every building word, gate and wall in every state (under
// construction, standing, inhabited, sinking, burning, selected with its
// gauge).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/render_fixture.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

ov_core::render::Renderer synthetic_renderer() {
  static const auto assets = [] {
    const auto set = ov_test::synthetic_render_assets(ov_test::synthetic_cd());
    auto loaded = ov_core::render_assets::Assets::load(set.spans(), set.digests());
    if (!loaded) {
      std::fprintf(stderr, "render assets: %s\n", loaded.error().debug().c_str());
      std::abort();
    }
    return *loaded;
  }();
  auto cache = assets->initial_cache();
  if (!cache) std::abort();
  auto r =
      ov_core::render::Renderer::create(assets, ov_core::Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
  if (!r) std::abort();
  return std::move(*r);
}

// The busy stage after its start phase and ten ticks.
const MemoriaJogo& battle_frame() {
  static const MemoriaJogo image = [] {
    auto loaded = ov_test::synthetic_stage_busy_image_in_battle();
    if (!loaded) std::abort();
    auto world = ov_core::world::World::load(std::move(*loaded), ov_core::world::Clock{0, 0, 30});
    if (!world || !world->set_execution_mode(1)) std::abort();
    auto input = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
    for (u32 t = 0; input && t < 10; ++t) {
      input = world->input_step(2, *input, ov_test::busy_tick_input(), ov_core::tick_routines::legacy_phase());
      if (input)
        input = world->input_step(3, *input, ov_test::busy_tick_input(), ov_core::tick_routines::legacy_phase());
    }
    if (!input) {
      std::fprintf(stderr, "busy stage: %s\n", input.error().display().c_str());
      std::abort();
    }
    return world->memory();
  }();
  return image;
}

// The kit's view with mixed fog, objects and projectiles.
const MemoriaJogo& ground_view() {
  static const MemoriaJogo image = [] {
    MemoriaJogo m = ov_test::render_image();
    u32 seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    for (u32 y = 18; y < 50; ++y) {
      for (u32 x = 8; x < 45; ++x) {
        const auto cell = static_cast<u16>(x + 256 * y);
        const u32 r = next() % 12;
        // A quarter fogged, some edges, a few undiscovered.
        const u8 visibility = r < 3 ? 0x10 : (r == 3 ? 0x03 : 0);
        const u8 discovery = r == 4 ? 0x10 : (r == 5 ? 0x0C : 0);
        ov_test::set_fog(m, cell, discovery, visibility);
        ov_test::set_terrain(m, cell, static_cast<u16>(1 + next() % 600));
        const u32 o = next() % 9;
        if (o == 0) ov_test::set_object(m, cell, static_cast<u8>(1 + next() % 11), static_cast<u8>(next() % 4));
        if (o == 1) ov_test::set_object(m, cell, static_cast<u8>(28 + next() % 25), 0);
        if (o == 2) ov_test::set_object(m, cell, static_cast<u8>(23 + next() % 4), static_cast<u8>(next() % 16));
      }
    }
    for (u32 k = 0; k < 50; ++k) {
      const u32 p = ov_test::kKitProjectiles + 56 * k;
      (void)m.set_u8(p, static_cast<u8>(1 + k % 8));
      (void)m.set_u8(p + 2, 1);
      (void)m.set_u16(p + 0x0C, static_cast<u16>(32 * 10 + next() % 800));
      (void)m.set_u16(p + 0x0E, static_cast<u16>(32 * 20 + next() % 544));
      (void)m.set_u8(p + 0x18, static_cast<u8>(next() % 4));
    }
    return m;
  }();
  return image;
}

// A unit record: type, state, owner, facing down-right, full health.
ov_core::Bytes unit_record(u8 type, u8 state, u8 owner) {
  ov_core::Bytes b(ov_core::unit::kSize, 0);
  b[ov_core::unit::kOwner.offset] = owner;
  b[ov_core::unit::kType.offset] = type;
  b[ov_core::unit::kState.offset] = state;
  b[145] = 7;                   // direction
  b[164] = 1;                   // animation frame
  b[165] = type == 8 ? 10 : 8;  // frames per direction
  b[166] = 10;                  // attack frames
  b[ov_core::unit::kHitPoints.offset] = 100;
  b[4] = 4;  // food level, full
  b[118] = 4;
  b[116] = 200;  // hunger counter
  return b;
}

// The kit's view crowded with units of every body and owner.
const MemoriaJogo& unit_view() {
  static const MemoriaJogo image = [] {
    MemoriaJogo m = ov_test::render_image();
    (void)m.set_u16(mm::kUnitHovered, 0xFFFF);
    for (u32 t = 0; t < ov_core::unit_type::kTypes; ++t)
      (void)m.put(mm::unit_type_record(t), ov_core::unit_type::kFullHitPoints, 100);
    struct Kind {
      u8 type, state;
      u32 field, value;  // one more byte to set (0: none)
    };
    static constexpr Kind kKinds[] = {
        {0, 2, 0, 0},    {8, 2, 0, 0},    {2, 3, 153, 3},    {12, 2, 148, 2},   {16, 2, 171, 20},  {0, 1, 138, 2},
        {21, 1, 138, 1}, {3, 1, 138, 1},  {4, 24, 218, 3},   {5, 5, 0, 0},      {7, 5, 137, 3},    {13, 5, 137, 1},
        {6, 11, 0, 0},   {1, 4, 194, 44}, {2, 3, 220, 0x02}, {2, 3, 220, 0x04}, {2, 3, 220, 0x08}, {0, 2, 189, 1}};
    static constexpr u8 kOwners[] = {0, 1, 2, 3, 4, 200};
    u32 seed = 777;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    for (u32 k = 0; k < 300; ++k) {
      const Kind& kind = kKinds[k % std::size(kKinds)];
      u8 owner = kOwners[(k / std::size(kKinds)) % std::size(kOwners)];
      if (kind.field == 189) owner = 0;  // the local player's own selected unit
      ov_core::Bytes b = unit_record(kind.type, kind.state, owner);
      if (kind.field == 194) {
        b[194] = 44;  // dying counter 300: the body and no darkening pass yet
        b[195] = 1;
        b[219] = 6;
      } else if (kind.field != 0) {
        b[kind.field] = static_cast<u8>(kind.value);
      }
      const auto cell = static_cast<u16>(10 + next() % 25 + 256 * (20 + next() % 17));
      b[ov_core::unit::kCell.offset] = static_cast<u8>(cell);
      b[ov_core::unit::kCell.offset + 1] = static_cast<u8>(cell >> 8);
      b[126] = static_cast<u8>(cell + 1);  // walking somewhere, shaken on rough ground
      b[134] = static_cast<u8>(1 + next() % 12);
      b[135] = static_cast<u8>(1 + next() % 12);
      b[171] = kind.field == 171 ? b[171] : 0;
      (void)m.write(ov_test::kKitUnits + ov_core::unit::kSize * k, b);
    }
    return m;
  }();
  return image;
}

// The kit's view built up with buildings of every word and state.
const MemoriaJogo& building_view() {
  static const MemoriaJogo image = [] {
    MemoriaJogo m = ov_test::render_image();
    (void)m.set_u16(mm::kUnitHovered, 0xFFFF);
    (void)m.set_u16(mm::kStructureHovered, 0xFFFF);
    for (u32 t = 0; t < ov_core::structure_type::kTypes; ++t)
      (void)m.put(mm::kStructureTypes + ov_core::structure_type::kSize * t, ov_core::structure_type::kFullProgress,
                  200);
    (void)m.put(ov_test::kKitUnits + ov_core::unit::kSize * 3, ov_core::unit::kType, 9);  // brings a structure to life
    static constexpr u16 kWords[] = {0x2CB, 0x2ED, 0x2FB, 0x30D, 0x326, 0x343, 0x35E, 0x37A, 0x388, 0x390, 0x398,
                                     0x3B0, 0x3CE, 0x3E1, 0x3F8, 0x406, 0x40E, 0x42A, 0x436, 5,     5};
    static constexpr u8 kTypes[] = {1, 6, 0, 3, 13, 5, 14, 16, 19, 17, 4, 8, 20, 7, 18, 10, 21, 6, 11, 12, 9};
    // status, build points, inhabited, sinking height, damage
    struct State {
      u8 status;
      u16 progress;
      bool inhabited;
      u16 sinking, damage;
    };
    static constexpr State kStates[] = {{1, 60, false, 200, 0}, {1, 150, false, 200, 0}, {5, 200, false, 200, 0},
                                        {5, 200, true, 200, 0}, {3, 200, false, 120, 0}, {5, 200, true, 200, 150}};
    u32 s = 0;
    for (u32 row = 0; row < 16; ++row) {
      for (u32 col = 0; col < 6; ++col, ++s) {
        const u32 k = s % std::size(kWords);
        const State& st = kStates[(s / std::size(kWords) + s) % std::size(kStates)];
        const auto cell = static_cast<u16>(10 + 4 * col + 2 + 256 * (20 + row + 1));
        ov_core::Bytes b(ov_core::structure::kSize, 0);
        b[ov_core::structure::kOwner.offset] = static_cast<u8>(s % 4);
        b[ov_core::structure::kLit.offset] = 1;
        b[ov_core::structure::kStatus.offset] = st.status;
        b[ov_core::structure::kType.offset] = kTypes[k];
        b[ov_core::structure::kProgress.offset] = static_cast<u8>(st.progress);
        b[ov_core::structure::kDamage.offset] = static_cast<u8>(st.damage);
        b[132] = static_cast<u8>(st.sinking);
        b[136] = 0xFF;
        b[137] = 0xFF;  // no unit handled
        if (st.inhabited) {
          b[14] = 1;  // bag capacity 1: unit 3
          b[18] = 3;
          b[78] = 1;
        }
        (void)m.write(mm::kStructureTable + ov_core::structure::kSize * s, b);
        (void)m.set_u16(ov_test::kKitUnitMap + 2u * cell, static_cast<u16>(0x8000 | s << 5));
        ov_test::set_terrain(m, cell, kWords[k]);
        if (k == 19) ov_test::set_object(m, cell, 253, 0);
        if (k == 20) ov_test::set_object(m, cell, 254, 0);
      }
    }
    // The local player's first inhabited structure is selected.
    (void)m.set_u16(mm::kSelectedStructures, 3);
    return m;
  }();
  return image;
}

void run(benchmark::State& state, const MemoriaJogo& image, ov_core::render::Renderer base) {
  base.set_recording(state.range(0) != 0);
  ov_core::render::Renderer r = base.clone();
  u32 disposition = 0;
  std::size_t observations = 0;
  for (auto _ : state) {
    r.prepare_from(base);
    auto out = r.render(image, false);
    if (!out) {
      state.SkipWithError(out.error().debug().c_str());
      return;
    }
    disposition = out->disposition;
    observations = out->observations.size();
    benchmark::DoNotOptimize(r.surface().data());
  }
  state.counters["disposition"] = disposition;
  state.counters["observations"] = static_cast<double>(observations);
}

void BM_RenderGroundView(benchmark::State& state) {
  static const ov_core::render::Renderer base = ov_test::kit_renderer();
  run(state, ground_view(), base.clone());
}
BENCHMARK(BM_RenderGroundView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderUnitView(benchmark::State& state) {
  static const ov_core::render::Renderer base = synthetic_renderer();
  run(state, unit_view(), base.clone());
}
BENCHMARK(BM_RenderUnitView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderBuildingView(benchmark::State& state) {
  static const ov_core::render::Renderer base = synthetic_renderer();
  run(state, building_view(), base.clone());
}
BENCHMARK(BM_RenderBuildingView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderBusyStage(benchmark::State& state) {
  static const ov_core::render::Renderer base = synthetic_renderer();
  run(state, battle_frame(), base.clone());
}
BENCHMARK(BM_RenderBusyStage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The busy stage with the view moved over its units: the walkers of the
// first area crossing towards the gap in their wall, and the idle units of
// the three owners in the south-west.
const MemoriaJogo& busy_view_at(u16 x, u16 y) {
  static std::map<std::pair<u16, u16>, MemoriaJogo> views;
  auto it = views.find({x, y});
  if (it == views.end()) {
    MemoriaJogo m = battle_frame();
    (void)m.set_u16(mm::kOriginX, x);
    (void)m.set_u16(mm::kOriginY, y);
    it = views.emplace(std::pair{x, y}, std::move(m)).first;
  }
  return it->second;
}

void BM_RenderBusyWalkers(benchmark::State& state) {
  static const ov_core::render::Renderer base = synthetic_renderer();
  run(state, busy_view_at(6, 20), base.clone());
}
BENCHMARK(BM_RenderBusyWalkers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderBusyIdle(benchmark::State& state) {
  static const ov_core::render::Renderer base = synthetic_renderer();
  run(state, busy_view_at(0, 194), base.clone());
}
BENCHMARK(BM_RenderBusyIdle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
