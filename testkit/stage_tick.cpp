/*
 * Builds a small stage from two constant tables, and holds the loader through which other stages
 * also get their images. That loader parses the stage name, starts play from the CD's files and
 * hands back only the image. The digest function reduces such an image to one comparable string.
 */
#include "testkit/stage_tick.hpp"

#include <string_view>

#include "data/mission_ini.hpp"
#include "frame/tick_routines.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "mission/play_start.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"

namespace ov_test {

namespace tick_stage {
namespace {

// A unit of the stage: slot, owner, type, cell; all stand idle (state 7).
struct TickIdle {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
};
struct TickBuilding {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
};

// Player 0 in the north-west: units of types 0, 1, 2, 5 and 9.
constexpr TickIdle kUnits[] = {
    {0, 0, 0, cell_of(6, 6)},  {1, 0, 0, cell_of(8, 6)},  {2, 0, 1, cell_of(6, 8)},
    {3, 0, 2, cell_of(10, 8)}, {4, 0, 5, cell_of(8, 10)}, {5, 0, 9, cell_of(12, 12)},
};
// Structure types whose step does nothing: 1, 2, 4 and 6 for player 0, 1 and 2
// for player 1 in the south-east.
constexpr TickBuilding kTickStructures[] = {
    {0, 0, 1, cell_of(3, 3)},  {1, 0, 2, cell_of(5, 3)},    {2, 0, 4, cell_of(3, 12)},
    {3, 0, 6, cell_of(12, 3)}, {10, 1, 1, cell_of(26, 26)}, {11, 1, 2, cell_of(28, 26)},
};

}  // namespace
}  // namespace tick_stage

StageFile synthetic_stage_tick() {
  using namespace tick_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  // A short blocked ridge in the middle of the map.
  for (u32 y = 12; y < 18; ++y) s.collision(cell_of(16, y), 1).tile(cell_of(16, y), 3);
  // Arguments are resource, player and amount, so player 0 starts with 500 of resource 1.
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  for (const TickBuilding& b : kTickStructures) s.structure(b.slot, stage_structure_record(b.owner, b.type, b.cell));
  for (const TickIdle& u : kUnits) s.unit(u.slot, stage_unit_record(u.owner, u.type, u.cell, 7));
  s.unit_filler(0x5A);
  return s;
}

// Written by hand as type and count pairs, units first and then structures, so it must change with
// the tables above. For example, slots 0 and 1 both hold type 0, which gives {0, 2}; player 1 has
// no units, hence its empty first list.
std::array<StagePopulation, 2> synthetic_stage_tick_population() {
  return {StagePopulation{{{0, 2}, {1, 1}, {2, 1}, {5, 1}, {9, 1}}, {{1, 1}, {2, 1}, {4, 1}, {6, 1}}},
          StagePopulation{{}, {{1, 1}, {2, 1}}}};
}

ov_core::Result<ov_core::memory::MemoriaJogo> playable_stage_image(const SyntheticCd& cd, std::string_view stage_name,
                                                                   ov_core::ByteView stage_file) {
  // The name goes in as pointer and length, so it needs no terminating zero.
  OV_ASSIGN(const ov_core::stage_name::Stage stage,
            ov_core::stage_name::Stage::parse(
                ov_core::ByteView(reinterpret_cast<const u8*>(stage_name.data()), stage_name.size())));
  OV_ASSIGN(ov_core::play_start::Started started,
            ov_core::play_start::stage(cd.files(), {}, stage, stage_file, cd.monstre));
  // A member of a local is not moved implicitly on return; without the move the whole image would
  // be copied.
  return std::move(started.image);
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_tick_image() {
  const SyntheticCd cd = synthetic_cd();
  return playable_stage_image(cd, kTickStageName, cd.monde03);
}

std::string image_sha256(const ov_core::memory::MemoriaJogo& mem) {
  ov_core::sha256::Hasher hasher;
  // Each block's base and size are hashed before its bytes, so the same contents at another
  // address, or split differently (AB and C against A and BC), give another digest. Block order
  // counts too.
  for (const auto& [base, bytes] : mem.blocks()) {
    Bytes head;
    ov_core::le::append_u32(head, base);
    ov_core::le::append_u32(head, static_cast<u32>(bytes.size()));
    hasher.update(head);
    hasher.update(bytes);
  }
  return ov_core::sha256::hex(hasher.finish());
}

}  // namespace ov_test
