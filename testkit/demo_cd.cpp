#include "testkit/demo_cd.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objectives/mission_end.hpp"
#include "render/render_assets.hpp"
#include "testkit/demo_movies.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_ai.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

// The stages' parts, in a namespace of their own (the test kit is built in
// unity batches).
namespace demo_cd {

using ov_core::u16;
using ov_core::u8;

// An objective record: "the player has at least `amount` of resource
// `resource`" (of the stock's resources 0 to 2), in any zone. The objective
// kinds 0, 1 and 2 ask for the stock's resources 1, 2 and 0.
std::array<u8, 10> resource_goal(u8 resource, u16 amount) {
  constexpr u8 kAnyZone = 255;
  const u8 kind = static_cast<u8>((resource + 2) % 3);
  return {kind, 0, static_cast<u8>(amount & 0xFF), static_cast<u8>(amount >> 8), kAnyZone, 0, kAnyZone, 0, kAnyZone, 0};
}

// An objective record: "the player has a structure of type `type`", in any
// zone; a structure is the player's once a colonist lives in it.
std::array<u8, 10> structure_goal(ov_core::StructureType type) {
  constexpr u8 kAnyZone = 255;
  return {
      ov_core::mission_end::kKindStructureInZone, 0, ov_core::to_u8(type), 0, kAnyZone, 0, kAnyZone, 0, kAnyZone, 0};
}

// Unit types, their states and the structure types of the stages.
constexpr u8 kFighter = 0;
constexpr u8 kFieldWorker = 5;
constexpr u8 kBuilder = 7;
constexpr u8 kColonist = 9;
constexpr u8 kLodged = 14;  // the state of a unit held in a structure
constexpr u8 kDwelling = 1;
constexpr u8 kCave = 3;
constexpr u16 kBuildable = 360;  // a terrain word of buildable ground

// The camp's field: crops of the four ages before the last (object codes 48
// to 51; a worker harvests a crop of any age) on ground crops grow on
// (terrain word 160). The game's field sweep lets each crop age, sow the
// free ground beside it and wither once ripe: a field of mixed ages on that
// ground renews itself, where a field all ripe on open ground would wither
// away in a few minutes.
constexpr u8 kOldestCrop = 48;
constexpr u8 kCropAges = 4;
constexpr u16 kCropGround = 160;

// Piles of food sacks beside the units a stage's briefing needs: with
// nothing to eat, a unit loses hit points and dies; a hungry unit walks to
// a food sack within 20 cells, eats one and walks back. Three piles of 30
// (a cell's drawing shows at most 31 sacks) hold meals for hours.
constexpr u8 kFoodSack = 67;
constexpr u8 kSacksPerPile = 30;
constexpr u32 kPiles = 3;

// Food piles on `kPiles` cells from (x, y) eastward.
void food_piles(StageFile& s, u32 x, u32 y) {
  for (u32 i = 0; i < kPiles; ++i)
    s.terrain_class(cell_of(x + i, y), kFoodSack).object(cell_of(x + i, y), kSacksPerPile);
}

// The briefing window shows 18 lines a page, in capitals of the legacy
// font; the texts keep to ASCII.
constexpr const char* kBriefings[] = {
    "MISSAO 01 - O ACAMPAMENTO\r\n"
    "\r\n"
    "Quatro trabalhadores (UNIDADE05)\r\n"
    "esperam ao lado da caverna; o campo,\r\n"
    "a esquerda dela, ja pode ser colhido.\r\n"
    "\r\n"
    "Clique numa unidade para escolhe-la;\r\n"
    "Shift e clique juntam mais uma.\r\n"
    "Arraste para escolher varias.\r\n"
    "Com os trabalhadores escolhidos,\r\n"
    "segure Ctrl, clique no campo e depois\r\n"
    "na caverna: eles colhem e levam a\r\n"
    "colheita para dentro.\r\n"
    "\r\n"
    "OBJETIVO: juntar 20 do recurso 1.\r\n"
    "\r\n"
    "Dados sinteticos do projeto: os\r\n"
    "desenhos mostram numeros.\r\n",
    "MISSAO 02 - O MERCADO\r\n"
    "\r\n"
    "Troque com o jogador 2, do computador.\r\n"
    "1. Clique no mercador (UNIDADE10) e no\r\n"
    "posto de troca do jogador 2\r\n"
    "(EDIFICIO16): o mercado se abre.\r\n"
    "2. Clique no botao do mercado, que se\r\n"
    "anima embaixo a esquerda (de 12029\r\n"
    "a 12060).\r\n"
    "3. Em cima, o que voce da: clique em\r\n"
    "11001 e 5 vezes no recurso 2 (10738).\r\n"
    "4. Embaixo, o que voce pede: clique em\r\n"
    "11001 e 3 vezes no recurso 0 (10736).\r\n"
    "5. Clique em 11025 para propor. O\r\n"
    "jogador 2 pensa um pouco e aceita.\r\n"
    "\r\n"
    "OBJETIVO: ter 303 do recurso 0.\r\n",
    "MISSAO 03 - AS CIDADES\r\n"
    "\r\n"
    "Tres jogadores do computador erguem\r\n"
    "suas cidades; monstros saem das tocas\r\n"
    "e atacam, e seus soldados defendem.\r\n"
    "1. Clique no construtor (UNIDADE07) e\r\n"
    "no icone 10685 do painel (EDIFICIO04).\r\n"
    "2. Clique no chao marcado 360, acima e\r\n"
    "a esquerda da cidade: ele ergue ali o\r\n"
    "edificio.\r\n"
    "3. Pronto o edificio, clique no colono\r\n"
    "(UNIDADE09) e no edificio: o colono se\r\n"
    "muda e o edificio passa a ser seu.\r\n"
    "\r\n"
    "OBJETIVO: ter um EDIFICIO04 com um\r\n"
    "colono morando nele.\r\n",
};

// The market's buttons as the demo draws them: each label on the part of
// its button that takes the click, where the engine's rules place it. The
// waiting market's button (12029 to 12060, one a frame) is drawn 15 pixels
// above the 32 x 32 square that opens the market screen; the button of a
// list showing units (11001) is drawn over the units button, and its label
// lies on the goods button 26 pixels below it, which turns the list to
// goods as the briefing asks.
constexpr u32 kWaitingFirst = 12029, kWaitingCount = 32;
constexpr u16 kWaitingWidth = 32, kWaitingHeight = 47, kWaitingZoneTop = 15;
constexpr u32 kUnitsListButton = 11001;
constexpr u16 kListButtonWidth = 31, kListButtonHeight = 49, kGoodsButtonTop = 26;
constexpr std::size_t kMarketBank = 5;  // the bank of these sprites

std::map<u32, CmpSprite> market_buttons() {
  const u8 face = numbered_background(kMarketBank);
  std::map<u32, CmpSprite> sprites;
  for (u32 f = 0; f < kWaitingCount; ++f) {
    sprites.emplace(kWaitingFirst + f, button_sprite(kWaitingFirst + f, face, kWaitingWidth, kWaitingHeight, 0,
                                                     kWaitingZoneTop, kWaitingWidth - 1, kWaitingHeight - 1));
  }
  sprites.emplace(kUnitsListButton, button_sprite(kUnitsListButton, face, kListButtonWidth, kListButtonHeight, 0,
                                                  kGoodsButtonTop, kListButtonWidth - 1, kListButtonHeight - 1));
  return sprites;
}

// The files of the render assets the demo draws otherwise: the market's bank
// and the manifest of the assets' digests.
std::vector<std::pair<std::string, Bytes>> market_asset_files() {
  namespace ra = ov_core::render_assets;
  RenderAssetSet assets = synthetic_render_assets();
  assets.assets[kMarketBank] = synthetic_bank(kMarketBank, market_buttons());
  const std::string manifest = assets.manifest();
  return {{std::string(kAssetFolder) + "/" + ra::asset_file_name(kMarketBank), assets.assets[kMarketBank]},
          {std::string(ra::kManifestPath), Bytes(manifest.begin(), manifest.end())}};
}

}  // namespace demo_cd

StageFile demo_harvest_stage() {
  // A field left of the cave and the field workers standing idle below
  // them: they harvest only when the player sends them. The field renews
  // itself, so that it holds a harvest whenever the player starts.
  StageFile s;
  s.size(40, 40).view_origin(0, 0, 0).view_origin(1, 20, 20).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 0).resource(2, 0, 100).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  for (u32 y = kDemoCampFieldTop; y <= kDemoCampFieldBottom; ++y) {
    for (u32 x = kDemoCampFieldLeft; x <= kDemoCampFieldRight; ++x) {
      const u16 cell = cell_of(x, y);
      s.tile(cell, demo_cd::kCropGround)
          .terrain_class(cell, static_cast<u8>(demo_cd::kOldestCrop + (x + 2 * y) % demo_cd::kCropAges));
    }
  }
  demo_cd::food_piles(s, 19, 9);
  // The cave the harvest goes into, a colonist living in it (its entrance opens).
  Bytes cave = built_structure_record(0, demo_cd::kCave, kDemoCampCave);
  house_unit(cave, kDemoCampColonist);
  s.structure(0, cave);
  s.unit(kDemoCampColonist, well_fed(stage_unit_record(0, demo_cd::kColonist, kDemoCampCave, demo_cd::kLodged)));
  for (u16 i = 0; i < kDemoCampWorkers; ++i) {
    s.unit(i, well_fed(stage_unit_record(0, demo_cd::kFieldWorker, cell_of(14u + 2u * i, 12))));
  }
  // Player 1 owns a structure but no unit: out of the game from the load.
  s.structure(999, stage_structure_record(1, 1, cell_of(38, 38)));
  s.unit_filler(0x5A);
  s.end_condition(demo_cd::resource_goal(1, kDemoHarvestGoal));
  return s;
}

StageFile demo_market_stage() {
  // The traders and player 2's guard find food below the trading posts.
  StageFile s = synthetic_stage_trade(TheirTrader::stays_home);
  demo_cd::food_piles(s, 9, 10);
  s.end_condition(demo_cd::resource_goal(0, kDemoTradeGoal));
  return s;
}

StageFile demo_towns_stage() {
  // The plain CD's towns with the player's town of the demo: its view opens
  // over the town, whose builder and colonist (the units the briefing
  // needs) are fed for a long while, with food sacks beside them for when
  // they are hungry again; a patch of buildable ground lies up and left of
  // the town. The monsters' raids and the computer players' soldiers may
  // pull down the town's dwelling and cave; the builder, the colonist and
  // the ground stay, so that the stage can be won whenever the player
  // starts.
  StageFile s;
  s.size(256, 256).view_origin(0, 10, 14).view_origin(1, 200, 10).view_origin(2, 200, 200).view_origin(3, 10, 200);
  for (u32 p = 0; p < 4; ++p) s.resource(1, p, 450).resource(2, p, 350).resource(0, p, 250);
  s.structure(0, stage_structure_record(0, demo_cd::kDwelling, cell_of(20, 20)));
  s.structure(1, stage_structure_record(0, demo_cd::kCave, cell_of(24, 20)));
  s.unit(0, stage_unit_record(0, demo_cd::kFighter, cell_of(20, 26)));
  s.unit(1, stage_unit_record(0, demo_cd::kFighter, cell_of(22, 26)));
  s.unit(kDemoTownColonist, well_fed(stage_unit_record(0, demo_cd::kColonist, cell_of(24, 26))));
  s.unit(kDemoTownBuilder, well_fed(stage_unit_record(0, demo_cd::kBuilder, cell_of(18, 25))));
  demo_cd::food_piles(s, 27, 24);
  for (u32 y = 17; y < 23; ++y) {
    for (u32 x = 12; x < 18; ++x) s.tile(cell_of(x, y), demo_cd::kBuildable);
  }
  // The computer players' towns and the monster spots, as on the plain CD.
  plant_rival_towns_and_monster_spots(s);
  s.unit_filler(0x4B);
  s.end_condition(demo_cd::structure_goal(kDemoHomeType));
  return s;
}

ov_core::Bytes demo_briefing(u8 mission) {
  const std::string text =
      mission >= 1 && mission <= std::size(demo_cd::kBriefings) ? demo_cd::kBriefings[mission - 1] : "";
  return ov_core::Bytes(text.begin(), text.end());
}

bool write_demo_cd(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error) {
  if (!write_synthetic_cd(dir, error, CdStages::none)) return false;
  PeImage exe = synthetic_executable();
  plant_front_end_strings(exe);
  plant_market_tables(exe);
  // The market's research makes its unit kinds known from the market's
  // stage on.
  constexpr int kMarketMission = 2;
  std::vector<std::pair<std::string, Bytes>> files = {
      {"INSTALHD/OSTVAR.EXE", exe.build()},
      {"INSTALHD/OSTVAR.INI", market_ini(kMarketMission).bytes()},
      {"INSTALHD/EVENTS.INI", market_events_ini()},
      {"WORLD/MONDE01.ETA", demo_harvest_stage().bytes()},
      {"WORLD/MONDE02.ETA", demo_market_stage().bytes()},
      {"WORLD/MONDE03.ETA", demo_towns_stage().bytes()},
  };
  // The front end's movies last a fifth of a second: the demo's say what
  // they are, the campaign's end for some five seconds.
  for (auto& movie : demo_movie_files()) files.push_back(std::move(movie));
  for (auto& asset : demo_cd::market_asset_files()) files.push_back(std::move(asset));
  constexpr auto kMissions = static_cast<u8>(std::size(demo_cd::kBriefings));
  for (u8 m = 1; m <= kMissions; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "WORLD/MONDE%02u.TXT", static_cast<unsigned>(m));
    files.emplace_back(name, demo_briefing(m));
  }
  return write_cd_files(dir, files, written, error);
}

}  // namespace ov_test
