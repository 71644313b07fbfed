// What the live game says of its play: the status line under the picture,
// and the snapshot's fields that the session and its status give (the
// stage, its phases, the proofs, the stop). The live game adds to the
// snapshot what its own loop and parts count.
#pragma once

#include <string>

#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/session/session.hpp"

namespace ostvar::game {

// The game's pace in words: the speed setting's label with its frames a
// second, the rate alone when no setting has it, "sem limite" for none.
std::string speed_text(double game_fps);

// The status line: the mode, the pace, the frame, whether the game runs, and
// what input, sound (`sound`: the effects' availability) and text it has.
std::string status_label(const session::Session& session, const session::Status& st, double game_fps,
                         const std::string& sound);

// Writes into `s` what the session and its status `st` say of the play.
void describe_play(const session::Session& session, const session::Status& st, session::LiveSnapshot& s);

// The stop panel's words.
inline constexpr const char* kStopTitle = "Jogo interrompido · copie o relatório para informar esta parada";
inline constexpr const char* kPreviewGuidance = "A simulação parou. Você pode inspecionar ou reiniciar esta fase.";
inline constexpr const char* kPlayerGuidance =
    "O jogo parou. Copie o relatório para informar esta parada; você pode carregar uma partida salva pelo menu Jogo.";
inline constexpr const char* kDamagedDataTitle = "Dados do CD danificados · importe o CD de novo para repará-los";
inline constexpr const char* kDamagedDataGuidance =
    "Um arquivo dos dados importados do CD está danificado ou falta; o relatório diz qual. Importar o CD de novo o "
    "repara; as partidas salvas não são alteradas.";

// What the stop panel shows of a stop: its title, the report (in the player
// edition as the player reads it, without the engine interface's codes,
// which the copied report keeps; in the preview edition whole, as its
// checks compare it with the copied report) and what the player can do. A stop over damaged or missing
// imported data says so and that importing the CD again mends it; any other
// asks for the report.
struct StopPanelText {
  std::string title;
  std::string report;
  std::string guidance;
};
StopPanelText stop_panel_text(const std::string& report, bool player_edition);

}  // namespace ostvar::game
