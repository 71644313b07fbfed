// The game tick ("CalculGame" in play): the fixed order in which the legacy
// routines of one frame run, and the end-of-mission count that follows the
// mission-end test.
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::frame {

namespace {

using memory::MemoriaJogo;

// Player types answered by "PlayerGetType".
constexpr u8 kHuman = 1;
constexpr u8 kComputer = 2;

// Unreproduced paths of the tick.
constexpr u32 kInputReceive = 0x45ED03;
constexpr u32 kNextAnimVegetFullMap = 0x472C55;

// Mission end.
constexpr u8 kMissionWithEndMessage = 6;
constexpr u32 kEndMessageKind = 10;
constexpr u32 kEndMessageNumber = 500;
constexpr u32 kTicksToResultScreen = 100;

Status call_void(const Routines& r, MemoriaJogo& image, std::string_view name, std::span<const u32> args = {}) {
  OV_TRY(r.call(image, name, args));
  return {};
}

// The input pass of the local player: the runtime's InputGame, or the plain one.
Status local_input(const Routines& r, MemoriaJogo& image, EventLog& log, u8 local) {
  if (image.runtime()) return r.runtime_input(image, local);
  return r.input_game(image, local, log);
}

// Asks the host for the CD music track.
Status music_request(MemoriaJogo& image, EventLog& log, u32 value) {
  OV_ASSIGN(const u8 audio, image.u8(memory_map::kCdAudio0));
  if (audio != 0) return {};
  OV_ASSIGN(const u8 i, image.u8(memory_map::kPermutationIndex));
  OV_ASSIGN(const u8 k, image.u8(memory_map::kPermutation + i));
  const u8 next = static_cast<u8>(i + 1);
  OV_TRY(image.set_u8(memory_map::kPermutationIndex, next));
  const std::array<u32, 4> registers = {2u + (k & 1u), 0, (value & 0xFFFFFF00u) | next, 2};
  return boundary(image, log, kCodeMusic, site::kMusic, registers, {}, 0);
}

// Each player's turn by its type.
Status player_loop(const Routines& r, MemoriaJogo& image, EventLog& log, u8 network, u8 local) {
  const u32 players = network == 0 ? 5 : 4;
  for (u32 p = 0; p < players; ++p) {
    const u32 player[1] = {p};
    OV_ASSIGN(const u32 type_word, r.call(image, "PlayerGetType", player));
    const u8 type = static_cast<u8>(type_word & 0xFF);
    if (type == kHuman) {
      // Input of another human arrives over the network only.
      if (p != local) return unported("InputReceive", kInputReceive);
      OV_TRY(local_input(r, image, log, local));
      const u32 sender[1] = {local};
      OV_TRY(call_void(r, image, "InputSend", sender));
    } else if (type == kComputer) {
      OV_ASSIGN(const u32 mission_word, r.call(image, "MissionGetNum", {}));
      const u32 reflect[2] = {p, mission_word};
      OV_TRY(call_void(r, image, "CalculNextReflect", reflect));
      if (p == local) OV_TRY(local_input(r, image, log, local));
    }
  }
  return {};
}

// The played part of the tick, routine by routine in the legacy order.
Status played(const Routines& r, MemoriaJogo& image, u8 network) {
  OV_TRY(call_void(r, image, "MessageBoxCalcul"));
  OV_ASSIGN(const u32 ticks, image.u32(memory_map::kGameTick));
  OV_TRY(image.set_u32(memory_map::kGameTick, ticks + 1));
  if (image.runtime()) {
    OV_TRY(r.runtime_icons(image));
  } else {
    OV_TRY(call_void(r, image, "CalculIconeAction"));
  }
  OV_TRY(call_void(r, image, "ProjectileCalcul"));
  OV_TRY(call_void(r, image, "CalculEnginNextEtape"));
  OV_TRY(call_void(r, image, "CalculBatimentNextEtape"));
  OV_TRY(call_void(r, image, "RechercheCalcul"));
  OV_TRY(call_void(r, image, "PlayerInitAllianceCompteur"));
  OV_TRY(call_void(r, image, "SetUpdateChamp"));
  OV_TRY(call_void(r, image, "UpdateChamp"));
  OV_TRY(call_void(r, image, "CalculMatiere"));
  OV_TRY(r.order_queue_tick(image));
  OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));  // the local player read again
  const u32 market[1] = {local};
  OV_TRY(call_void(r, image, "CalculCompteurMarche", market));
  const u32 proposal[2] = {local, 0};
  OV_TRY(call_void(r, image, "CalculCompteurProposition", proposal));
  {
    OV_ASSIGN(const u16 vx, image.u16(memory_map::kOriginX));
    OV_ASSIGN(const u16 vy, image.u16(memory_map::kOriginY));
    const u32 view[2] = {vx, vy};
    OV_TRY(call_void(r, image, "NextAnimTerrain", view));
  }
  // The whole-map vegetation of a network game is not reproduced.
  if (network != 0) return unported("NextAnimVegetFullMap", kNextAnimVegetFullMap);
  {
    OV_ASSIGN(const u16 vx, image.u16(memory_map::kOriginX));
    OV_ASSIGN(const u16 vy, image.u16(memory_map::kOriginY));
    const u32 view[2] = {vx, vy};
    OV_TRY(call_void(r, image, "NextAnimVeget", view));
  }
  OV_TRY(call_void(r, image, "PlayerAttaqueCalculSympa"));
  const u32 tested[1] = {local};
  OV_ASSIGN(const u32 result, r.call(image, "TestFinDeMission", tested));
  return mission_end(image, static_cast<u8>(result & 0xFF), r);
}

}  // namespace

Status body(memory::MemoriaJogo& image, EventLog& log, u32 value, const Routines& r) {
  // While an event is in progress the tick does nothing.
  OV_ASSIGN(const u32 pending, r.call(image, "EvenementEnCours", {}));
  if ((pending & 0xFF) != 0) return {};
  // The CD music request.
  OV_TRY(music_request(image, log, value));
  // The players' turns.
  OV_ASSIGN(const u8 network, image.u8(memory_map::kNetworkByte));
  OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));
  OV_TRY(player_loop(r, image, log, network, local));
  OV_TRY(image.set_u8(memory_map::kCurrentPlayer, local));
  // The order slots of players 0 to 3.
  for (u8 p = 0; p < 4; ++p) {
    if (image.runtime()) {
      OV_TRY(r.runtime_process(image, p));
    } else {
      const u32 player[1] = {p};
      OV_TRY(call_void(r, image, "ProcessInputGame", player));
    }
  }
  // Play runs in mode 18, and in mode 16 of a network game.
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  if (mode == game_mode::kPlay || (mode == game_mode::kPauseMenu && network != 0)) {
    OV_TRY(played(r, image, network));
  }
  // No double click carries over.
  return image.set_u8(memory_map::kDoubleClick, 0);
}

Status mission_end(memory::MemoriaJogo& image, u8 result, const Routines& r) {
  OV_TRY(image.set_u8(memory_map::kMissionResult, result));
  if (result == 0) return {};
  // Mission 6 shows its closing event once.
  OV_ASSIGN(const u8 mission, image.u8(memory_map::kMissionNumber));
  OV_ASSIGN(const u32 since, image.u32(memory_map::kTicksSinceEnd));
  if (mission == kMissionWithEndMessage && since == 0) {
    OV_TRY(r.message_box_set(image, kEndMessageKind, kEndMessageNumber));
  }
  // The result screen from the hundredth decided tick on.
  const u32 count = since + 1;
  OV_TRY(image.set_u32(memory_map::kTicksSinceEnd, count));
  if (count >= kTicksToResultScreen) OV_TRY(r.result_screen(image));
  return {};
}

}  // namespace ov_core::frame
