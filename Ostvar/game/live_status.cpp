/*
 * Turns a session and a status read from it into words and snapshot fields, keeping no state
 * between calls. Mode, selection and whether the game runs come from the session; frames, phase,
 * stop and comparison counts come from the status, so both must describe the same moment. The stop
 * panel works from the finished report text alone.
 */
#include "Ostvar/game/live_status.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "Ostvar/session/session_creation.hpp"
#include "Ostvar/settings/game_pacing.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "common/front_end_screens.hpp"
#include "common/player_words.hpp"
#include "common/sha256.hpp"

namespace ostvar::game {

namespace {

using session::Status;

// Validation proves the phases up to this one; the surfaces are compared
// with the native run's up to this frame.
constexpr std::int32_t kLastProvedPhase = 256;
constexpr std::uint64_t kLastComparedFrame = 9200;

std::string phase_label(const Status& status) {
  if (status.phase_index == -1) return "state_s0";
  if (status.phase_index == 0) return "load_tail";
  return "frame" + std::to_string(status.frames);
}

std::string difficulty_title(std::uint32_t difficulty) {
  // A raw value that is no known difficulty gets the title of normal, while the snapshot's
  // difficulty field keeps the raw number.
  return std::string(settings::title(settings::difficulty_from_raw(difficulty).value_or(settings::Difficulty::normal)));
}

}  // namespace

std::string speed_text(double game_fps) {
  if (game_fps == 0) return "sem limite";
  if (const auto speed = settings::game_speed_from_frame_rate(game_fps)) {
    // A rate that matches a setting is cut to a whole number here; any other is rounded below, so
    // 37.6 would read "38 q/s".
    return std::string(settings::label(*speed)) + " (" + std::to_string(static_cast<long long>(game_fps)) + " q/s)";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.0f q/s", game_fps);
  return text;
}

std::string status_label(const session::Session& session, const Status& st, double game_fps, const std::string& sound) {
  const bool validation = session.validation();
  std::string text = validation ? "Validar" : "Jogar · " + speed_text(game_fps);
  text += " · Quadro " + std::to_string(st.frames) + " · ";
  // The stop reason is tested before running(), so a stopped game reads "interrompido" whatever
  // the session answers.
  text += st.stop_reason ? "interrompido" : session.running() ? "executando" : "pausado";
  if (st.stop_reason) {
    text += " · relatório abaixo";
  } else if (validation) {
    text += " · sem entrada aplicada";
  } else {
    text += " · ordens após q128 · som: " + sound + " · texto: PT-BR";
  }
  return text;
}

// `s` must come in fresh: phases are appended and live_stop is written only on a stop, so a reused
// snapshot would keep old entries.
void describe_play(const session::Session& session, const Status& st, session::LiveSnapshot& s) {
  const bool validation = session.validation();
  const session::CampaignSelection& selection = session.selection();
  s.mission = selection.mission;
  s.difficulty = selection.difficulty;
  s.campaign_outcome = session.campaign_end() ? session.campaign_end()->outcome : 0u;
  s.front_end_screen = ov_common::screen_number(st.front_end_screen);
  s.scenario = validation ? std::string("MONDE01 · validação sem entrada")
                          : selection.mission + " · " + difficulty_title(selection.difficulty) + " · ordens ao vivo";
  s.phase = phase_label(st);
  s.phase_index = st.phase_index;
  if (validation) {
    s.phases.push_back("load_tail");
    s.phases.push_back("between_frames");
    s.phases.push_back("frame1");
    // Frame n lands at index 2n of the list, its between_frames entry just before it: frame128 is
    // at 256, the same number as kLastProvedPhase.
    for (int i = 2; i <= 128; ++i) {
      s.phases.push_back("between_frames" + std::to_string(i));
      s.phases.push_back("frame" + std::to_string(i));
    }
  }
  if (st.frames > 128) s.phases.push_back(phase_label(st));
  const bool proved = validation && st.phase_index >= 0 && st.phase_index <= kLastProvedPhase;
  s.summary_sha256 = proved ? ov_common::sha256::hex_of(std::span<const std::uint8_t>(st.state_sha)) : "";
  // The hash is still given once the engine has stopped, but it no longer counts as verified.
  s.summary_verified = proved && !st.engine_stopped;
  s.verified_phases = st.phases_equal;
  s.verified_checkpoints = st.checkpoints_equal;
  s.verified_surfaces = st.surfaces_equal;
  s.counter = st.counter;
  s.validation = validation;
  // The stop is placed one past the frame count: with 40 frames run it is reported at 41.
  if (st.stop_reason) s.live_stop = session::LiveStop{st.frames + 1, *st.stop_reason};
  s.engine_linked = session::Session::engine_linked();
  s.running = session.running();
  s.render_status = st.disposition == 2 ? "partial" : st.frames != 0 ? "full" : "undrawn";
  // One unequal surface is enough to fail: 500 frames with 499 equal gives false.
  s.equals_native_phase_end =
      !st.stop_reason && st.frames >= 1 && st.frames <= kLastComparedFrame && st.surfaces_equal >= st.frames;
}

StopPanelText stop_panel_text(const std::string& report, bool player_edition) {
  StopPanelText text{kStopTitle, player_edition ? ov_common::player_words::without_codes(report) : report,
                     player_edition ? kPlayerGuidance : kPreviewGuidance};
  // The search uses the report as passed in, not the shortened player text, so both editions
  // recognise damaged data alike.
  if (report.find(session::kReimportAdvice) != std::string::npos) {
    text.title = kDamagedDataTitle;
    text.guidance = kDamagedDataGuidance;
  }
  return text;
}

}  // namespace ostvar::game
