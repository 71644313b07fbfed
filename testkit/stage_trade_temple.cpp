/*
 * Adds an inhabited temple to the trade stage, then loads that stage from a synthetic CD carrying
 * the market's executable, settings and messages.
 */
#include "testkit/stage_trade_temple.hpp"

#include "mission/play_start.hpp"
#include "state/codes.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace {

constexpr u8 kColonist = 9;
constexpr u8 kLodged = 14;  // the state of a unit held in a structure

}  // namespace

StageFile synthetic_stage_trade_temple() {
  StageFile s = synthetic_stage_trade(TheirTrader::stays_home);
  const u16 at = cell_of(kTradeTempleX, kTradeTempleY);
  Bytes temple = built_structure_record(0, ov_core::to_u8(ov_core::StructureType::Temple), at);
  // Both sides of the lodging are written: the temple's record gets unit slot 8 here, and that
  // unit gets the temple's own cell and the lodged state below.
  house_unit(temple, kTradeTempleColonist);
  s.structure(kTradeTemple, temple);
  s.unit(kTradeTempleColonist, well_fed(stage_unit_record(0, kColonist, at, kLodged)));
  return s;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_trade_temple_image() {
  SyntheticCd cd = synthetic_cd();
  cd.exe = market_executable().build();
  // The default mission, 17, matches the stage name used below, so the research already applies
  // there.
  cd.ini = market_ini().bytes();
  cd.events = market_events_ini();
  OV_ASSIGN(ov_core::memory::MemoriaJogo image,
            playable_stage_image(cd, kTradeStageName, synthetic_stage_trade_temple().bytes()));
  // The market's messages, as `ovtool step --events` binds them.
  OV_TRY(ov_core::play_start::bind_events(image, cd.events));
  return image;
}

}  // namespace ov_test
