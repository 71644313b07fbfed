#include "testkit/demo_cd.hpp"

#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "testkit/front_end_cd.hpp"
#include "testkit/stage_ai.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace {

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

// The briefing window shows 18 lines a page, in capitals of the legacy
// font; the texts keep to ASCII.
constexpr const char* kBriefings[] = {
    "MISSAO 01 - O ACAMPAMENTO\r\n"
    "\r\n"
    "Seus trabalhadores ja estao no campo,\r\n"
    "na mina e nas pilhas de sacos: colhem,\r\n"
    "cavam e levam a carga as cavernas e\r\n"
    "ao deposito.\r\n"
    "\r\n"
    "Clique numa unidade para escolhe-la e\r\n"
    "num lugar do mapa para mandar que va\r\n"
    "ate la. Arraste para escolher varias.\r\n"
    "\r\n"
    "OBJETIVO: juntar 230 do recurso 1.\r\n"
    "\r\n"
    "Esta e a demonstracao do Ostvar: os\r\n"
    "dados sao sinteticos, feitos pelo\r\n"
    "proprio projeto, e os desenhos mostram\r\n"
    "numeros no lugar das figuras do jogo.\r\n",
    "MISSAO 02 - O MERCADO\r\n"
    "\r\n"
    "Seu mercador esta perto do posto de\r\n"
    "troca do jogador 2, um jogador do\r\n"
    "computador. Mande-o entrar no posto\r\n"
    "para abrir uma troca; o botao do\r\n"
    "mercado no painel abre a tela do\r\n"
    "mercado: em cima o que voce oferece,\r\n"
    "embaixo o que voce pede.\r\n"
    "\r\n"
    "Os hangares guardam as unidades que\r\n"
    "mudam de dono.\r\n"
    "\r\n"
    "OBJETIVO: ter 303 do recurso 0, que so\r\n"
    "uma troca pode trazer.\r\n",
    "MISSAO 03 - AS CIDADES\r\n"
    "\r\n"
    "Tres jogadores do computador erguem\r\n"
    "suas cidades ao lado da sua: seus\r\n"
    "construtores, lavradores e colonos\r\n"
    "trabalham sem parar.\r\n"
    "\r\n"
    "Monstros saem de suas tocas, se juntam\r\n"
    "e atacam as cidades.\r\n"
    "\r\n"
    "OBJETIVO: manter a sua cidade de pe\r\n"
    "enquanto quiser jogar.\r\n",
};

}  // namespace

StageFile demo_harvest_stage() {
  StageFile s = synthetic_stage_harvest();
  s.end_condition(resource_goal(1, kDemoHarvestGoal));
  return s;
}

StageFile demo_market_stage() {
  StageFile s = synthetic_stage_trade();
  s.end_condition(resource_goal(0, kDemoTradeGoal));
  return s;
}

StageFile demo_towns_stage() {
  // The player's view opens over its town.
  StageFile s = synthetic_stage_towns();
  s.view_origin(0, 10, 14);
  return s;
}

ov_core::Bytes demo_briefing(u8 mission) {
  const std::string text = mission >= 1 && mission <= std::size(kBriefings) ? kBriefings[mission - 1] : "";
  return ov_core::Bytes(text.begin(), text.end());
}

bool write_demo_cd(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error) {
  if (!write_synthetic_cd(dir, error)) return false;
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
  for (u8 m = 1; m <= std::size(kBriefings); ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "WORLD/MONDE%02u.TXT", static_cast<unsigned>(m));
    files.emplace_back(name, demo_briefing(m));
  }
  return write_cd_files(dir, files, written, error);
}

}  // namespace ov_test
