// A small battlefield for the fighting tests: the stepping image with a 256 ×
// 256 map whose every cell player 0 has discovered, the collision and terrain
// layers, a damage table, the bearing constants, sounds captured, and helpers
// to put units and structures on the map.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/stepping_fixture.hpp"

namespace ov_test::battle {

using ov_core::i16;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using stepping::cell;
using stepping::projectile;
using stepping::structure;
using stepping::unit;
namespace mm = ov_core::memory_map;
namespace stepping = ov_test::stepping;

constexpr u32 kCollision = 0x3500000;  // u8 per cell
constexpr u32 kTerrain = 0x3510000;    // u16 per cell
constexpr u32 kRows = 0x3530000;       // 27 row pointers, then 27 rows of 32 bytes
constexpr u32 row(u32 t) { return kRows + 0x100 + 32 * t; }
constexpr u32 kMinimap = 0x3540000;  // picture, unit marks, structure marks: 128 × 128 each, 0x4000 apart
constexpr u32 kFog = 0x3550000;      // 256-byte colour remap

inline void ok(const ov_core::Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "battle fixture %s: %s\n", what, s.error().display().c_str());
    std::abort();
  }
}
inline u8 b(const MemoriaJogo& m, u32 at) { return *m.u8(at); }
inline u16 w(const MemoriaJogo& m, u32 at) { return *m.u16(at); }
inline u32 d(const MemoriaJogo& m, u32 at) { return *m.u32(at); }
inline void sb(MemoriaJogo& m, u32 at, u32 v) { ok(m.set_u8(at, static_cast<u8>(v)), "sb"); }
inline void sw(MemoriaJogo& m, u32 at, u32 v) { ok(m.set_u16(at, static_cast<u16>(v)), "sw"); }
inline void sd(MemoriaJogo& m, u32 at, u32 v) { ok(m.set_u32(at, v), "sd"); }
inline void sf(MemoriaJogo& m, u32 at, double v) {
  ov_core::u64 bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  sd(m, at, static_cast<u32>(bits));
  sd(m, at + 4, static_cast<u32>(bits >> 32));
}

// The attack value of attacker type `a` against target type `t` (26: structures).
inline void set_damage(MemoriaJogo& m, u32 a, u32 t, u8 v) { sb(m, row(a) + t, v); }

inline MemoriaJogo field() {
  MemoriaJogo m = stepping::world();
  ok(m.declare(kCollision, ov_core::Bytes(0x10000, 0)), "collision");
  ok(m.declare(kTerrain, ov_core::Bytes(0x20000, 0)), "terrain");
  ok(m.declare(kRows, ov_core::Bytes(0x1000, 0)), "rows");
  sd(m, mm::kCollisionMap, kCollision);
  sd(m, mm::kTerrainWords, kTerrain);
  sd(m, mm::kDamageListPointers, kRows);
  for (u32 t = 0; t < 27; ++t) sd(m, kRows + 4 * t, row(t));
  sw(m, mm::kMapWidth, 256);
  sw(m, mm::kMapHeight, 256);
  sw(m, mm::kPathRequestUnit, 0xFFFF);
  ok(m.declare(kMinimap, ov_core::Bytes(0xC000, 0)), "minimap");
  ok(m.declare(kFog, ov_core::Bytes(256, 0)), "fog");
  sd(m, mm::kMinimapTerrain, kMinimap);
  sd(m, mm::kMinimapUnits, kMinimap + 0x4000);
  sd(m, mm::kMinimapOverlay, kMinimap + 0x8000);
  sd(m, mm::kShadeTable, kFog);
  sw(m, mm::kMinimapWidth, 128);
  sw(m, mm::kMinimapHeight, 128);
  // Player 0 has discovered everything.
  ok(m.write(stepping::kDiscovery, ov_core::Bytes(0x10000, 0)), "discovered");
  sf(m, mm::kBearingFull, 360.0);
  sf(m, mm::kBearingHalf, 180.0);
  sf(m, mm::kBearingCentre, 0.5);
  sf(m, mm::kBearingWrap, -360.0);
  // The view in the middle of the map.
  sw(m, mm::kViewWidth, 20);
  sw(m, mm::kViewHeight, 14);
  ov_core::player::Runtime runtime;
  runtime.input.capture_sounds = true;
  m.attach_runtime(runtime);
  return m;
}

// Player `p` is a human (1) or computer (2) player.
inline void set_player_type(MemoriaJogo& m, u32 p, u8 type) { sb(m, stepping::kPlayers + 20 * p + 1, type); }
// Player `a` counts `b` as an ally.
inline void ally(MemoriaJogo& m, u32 a, u32 b) {
  const u32 at = stepping::kPlayers + 20 * a + ov_core::alliance::kAllies.offset;
  sb(m, at, static_cast<u8>(*m.u8(at) | (1u << b)));
}

// A living unit standing on `at` (cell and home cell), marked on the unit
// map, with 100 hit points, idle unless `state` says otherwise.
inline void put_unit(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 at, u8 state = 7) {
  stepping::put_unit(m, u, owner, type, state, at);
  sw(m, unit(u) + ov_core::unit::kNextCell.offset, at);
  sw(m, unit(u) + ov_core::unit::kDestination.offset, at);
  sb(m, unit(u) + ov_core::unit::kPlaced.offset, 1);
  sw(m, unit(u) + ov_core::unit::kHitPoints.offset, 100);
  sw(m, unit(u) + ov_core::unit::kTarget.offset, 0xFFFF);
  sw(m, stepping::kUnitMap + 2u * at, static_cast<u16>(0x4000 | (u << 3)));
}

// A standing structure of a 1 × 1 type on `at` with `progress` build points of 200.
inline void put_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 at, u16 progress = 200) {
  stepping::put_structure(m, s, owner, type, at);
  sb(m, structure(s) + ov_core::structure::kStatus.offset, 5);
  sw(m, structure(s) + ov_core::structure::kProgress.offset, progress);
  sd(m, structure(s) + ov_core::structure::kSound.offset, 0xFFFFFFFF);
  sw(m, mm::kStructureTypes + 52u * type + 4, 200);
  sw(m, stepping::kUnitMap + 2u * at, static_cast<u16>(0x8000 | (s << 5)));
}

// The projectile slots in use: type, origin and target of each.
struct Flying {
  u8 type;
  u16 origin;
  u16 target;
  friend bool operator==(const Flying&, const Flying&) = default;
};
inline std::vector<Flying> in_flight(const MemoriaJogo& m) {
  std::vector<Flying> out;
  for (u32 s = 0; s < 100; ++s) {
    if (b(m, projectile(s) + 2) != 0)
      out.push_back({b(m, projectile(s)), w(m, projectile(s) + 20), w(m, projectile(s) + 22)});
  }
  return out;
}

// The captured sound requests: site, flag, eax, edx, ebx, ecx, volume flag, volume.
inline std::vector<std::array<u32, 8>> sounds(const MemoriaJogo& m) {
  return ov_core::player::fixture_sound_requests(m);
}

}  // namespace ov_test::battle
