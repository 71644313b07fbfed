#include "testkit/stage_trade.hpp"

#include <iterator>
#include <utility>

#include "state/market_button_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace trade_stage {
namespace {

namespace mm = ov_core::memory_map;

// Unit types.
constexpr u8 kSoldier = 0;
constexpr u8 kBuilder = 7;
constexpr u8 kColonist = 9;
constexpr u8 kTrader = 10;
constexpr u8 kLodged = 14;             // the state of a unit held in a structure
constexpr u8 kWalkingIn = 13;          // a unit on its way into a structure
constexpr u32 kTargetStructure = 192;  // unit record: the structure a unit is sent to
constexpr u8 kHeld = 1;                // the lasting effect that holds a unit still

// Structure types.
constexpr u8 kHangar = 8;
constexpr u8 kTradingPost = 16;

// The kinds a computer opener asks for, first and next.
constexpr u16 kFirstKinds[9] = {1, 0, 2, 7, 6, 3, 4, 5, 8};
constexpr u16 kSecondKinds[4] = {11, 12, 13, 14};
// What one unit of each kind and one unit of each resource is worth.
constexpr u8 kKindValues[26] = {10, 12, 14, 30, 8,  6,  9,  8,  11, 5,  7,  25, 25,
                                25, 25, 25, 25, 25, 20, 20, 20, 20, 20, 20, 20, 30};
constexpr u8 kResourceValues[3] = {1, 2, 3};

// The ten buttons: the lists' units and goods buttons on the left, the
// scroll buttons on the right of each list, submit and cancel at the top.
struct MarketButton {
  u16 x, y, w, h;
};
constexpr MarketButton kButtons[10] = {
    {4, 49, 30, 22},     // units, upper list (zone 12)
    {4, 75, 30, 22},     // goods, upper list (zone 13)
    {244, 6, 30, 22},    // cancel (zone 14)
    {224, 49, 22, 22},   // upper list back (zone 15)
    {224, 75, 22, 22},   // upper list on (zone 16)
    {224, 218, 22, 22},  // lower list back (zone 17)
    {224, 244, 22, 22},  // lower list on (zone 18)
    {4, 218, 30, 22},    // units, lower list (zone 19)
    {4, 244, 30, 22},    // goods, lower list (zone 20)
    {208, 6, 30, 22},    // submit (zone 21)
};
constexpr u32 kFirstButtonZone = 12;

}  // namespace
}  // namespace trade_stage

StageFile synthetic_stage_trade(TheirTrader their_trader) {
  using namespace trade_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);

  constexpr u16 kOurHangarCell = cell_of(2, 12);
  constexpr u16 kTheirHangarCell = cell_of(17, 10);
  s.structure(kTradeOurPost, built_structure_record(0, kTradingPost, cell_of(4, 4)));
  Bytes our_hangar = built_structure_record(0, kHangar, kOurHangarCell);
  for (const u16 u : {kTradeKeeper, kTradeSoldiers[0], kTradeSoldiers[1], kTradeBuilder}) house_unit(our_hangar, u);
  s.structure(kTradeOurHangar, our_hangar);
  s.structure(kTradeTheirPost, built_structure_record(1, kTradingPost, cell_of(14, 6)));
  Bytes their_hangar = built_structure_record(1, kHangar, kTheirHangarCell);
  house_unit(their_hangar, kTradeTheirKeeper);
  s.structure(kTradeTheirHangar, their_hangar);

  s.unit(kTradeTrader, well_fed(stage_unit_record(0, kTrader, cell_of(12, 6))));
  s.unit(kTradeKeeper, well_fed(stage_unit_record(0, kColonist, kOurHangarCell, kLodged)));
  for (const u16 u : kTradeSoldiers) s.unit(u, well_fed(stage_unit_record(0, kSoldier, kOurHangarCell, kLodged)));
  s.unit(kTradeBuilder, well_fed(stage_unit_record(0, kBuilder, kOurHangarCell, kLodged)));
  s.unit(kTradeTheirKeeper, well_fed(stage_unit_record(1, kColonist, kTheirHangarCell, kLodged)));
  s.unit(kTradeTheirGuard, well_fed(stage_unit_record(1, kSoldier, cell_of(16, 4))));
  // Player 1's trader, on its way into player 0's trading post once its
  // hold ends, or idle beside its own.
  if (their_trader == TheirTrader::comes) {
    Bytes comes = well_fed(stage_unit_record(1, kTrader, cell_of(8, 4), kWalkingIn));
    put16(comes, kTargetStructure, kTradeOurPost);
    put16(comes, ov_core::unit::kDestination.offset, cell_of(5, 4));
    s.unit(kTradeTheirTrader, comes);
  } else {
    s.unit(kTradeTheirTrader, well_fed(stage_unit_record(1, kTrader, cell_of(16, 7))));
  }
  s.unit_filler(0x3C);
  return s;
}

void plant_market_tables(PeImage& pe) {
  using namespace trade_stage;
  for (u32 i = 0; i < std::size(kFirstKinds); ++i) pe.u16(mm::kFirstKindList + 2 * i, kFirstKinds[i]);
  for (u32 i = 0; i < std::size(kSecondKinds); ++i) pe.u16(mm::kSecondKindList + 2 * i, kSecondKinds[i]);
  pe.bytes(mm::kKindValues, kKindValues);
  pe.bytes(mm::kResourceValues, kResourceValues);
  for (u32 b = 0; b < ov_core::market_button::kCount; ++b) {
    namespace mb = ov_core::market_button;
    const u32 at = mb::at(mm::kMarketButtons, b);
    pe.u32(at + mb::kZone.offset, kFirstButtonZone + b);
    pe.u32(at + mb::kX.offset, kButtons[b].x).u32(at + mb::kY.offset, kButtons[b].y);
    pe.u32(at + mb::kWidth.offset, kButtons[b].w).u32(at + mb::kHeight.offset, kButtons[b].h);
  }
  pe.u16(mm::kMarketWidth, kTradeScreenWidth).u16(mm::kMarketHeight, kTradeScreenHeight);
  pe.u16(mm::kMarketX, kTradeScreenX).u16(mm::kMarketY, kTradeScreenY);
  pe.u8(mm::kHangarCapacity, kTradeHangarCapacity);
}

PeImage market_executable() {
  PeImage pe = synthetic_executable();
  plant_market_tables(pe);
  return pe;
}

IniFile market_ini(int from) {
  const TypeTableTexts texts = TypeTableTexts::standard();
  IniFile ini = standard_ostvar_ini(texts);
  // The market and proposal periods, in the order of the structure profile.
  constexpr std::size_t kMarketPeriodKey = 5;
  constexpr std::size_t kProposalPeriodKey = 6;
  ini.set(texts.structure_profile_sections[kMarketPeriodKey], texts.structure_profile_keys[kMarketPeriodKey],
          kTradeMarketPeriod);
  ini.set(texts.structure_profile_sections[kProposalPeriodKey], texts.structure_profile_keys[kProposalPeriodKey],
          kTradeProposalPeriod);
  // After the plain CD's six items of the first branch: the known kinds,
  // granted from mission `from` on.
  constexpr int kFirstItem = 6;
  constexpr int kItemGrantsUnit = 1;  // PARAM1 1: the item grants the unit kind of PARAM2
  for (std::size_t i = 0; i < std::size(kTradeKnownKinds); ++i) {
    const std::string item = texts.branch_prefixes[0] + std::to_string(kFirstItem + static_cast<int>(i));
    ini.set(item, "MISSION", from).set(item, "APPARITION", from).set(item, "EFFET", 0);
    ini.set(item, "PARAM1", kItemGrantsUnit).set(item, "PARAM2", kTradeKnownKinds[i]);
  }
  return ini;
}

Bytes market_events_ini() {
  Bytes ini = synthetic_events_ini();
  const std::string market =
      "[EVENEMENT]\r\n601=\r\n602=\r\n603=\r\n604=\r\n605=\r\n606=\r\n"
      "[TEXTE]\r\n601=NEGOCIO RECUSADO\r\n602=NEGOCIO ACEITO*ESPERANDO A ENTREGA\r\n603=ENTREGA FEITA\r\n"
      "604=ENTREGA ABANDONADA\r\n605=PROPOSTA DE NEGOCIO\r\n606=MERCADO ABERTO\r\n";
  ini.insert(ini.end(), market.begin(), market.end());
  return ini;
}

std::vector<ov_core::play_start::LastingEffect> trade_effects() {
  return {{kTradeTheirTrader, trade_stage::kHeld, kTradeTheirTraderHeld}};
}

bool write_market_files(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error) {
  const std::string held = ov_core::play_start::describe_effects(trade_effects());
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"INSTALHD/OSTVAR.EXE", market_executable().build()},
      {"INSTALHD/OSTVAR.INI", market_ini().bytes()},
      {"INSTALHD/EVENTS.INI", market_events_ini()},
      {std::string("WORLD/") + kTradeStageName, synthetic_stage_trade().bytes()},
      {std::string("EFFECTS/") + kTradeStageName, Bytes(held.begin(), held.end())},
  };
  return write_cd_files(dir, files, written, error);
}

}  // namespace ov_test
