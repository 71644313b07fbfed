// The campaign at the seams where the front end hands a stage back to the
// window: a stage it started (with its stage-start autosave), the paused
// stage it resumed, a slot saved from the pause menu's save list or loaded
// from the main menu's load list, and the stop panel's continue button.
#include <filesystem>
#include <system_error>

#include "Ostvar/front_end/front_end_host.hpp"
#include "Ostvar/saves/front_end_slots.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/saved_games.hpp"

namespace ostvar::live {

namespace {

inline constexpr const char* kAutosaveFailed = "Falha ao salvar automaticamente";
inline constexpr const char* kLoadFailed = "Não foi possível carregar a partida";
inline constexpr const char* kSaveFailed = "Não foi possível salvar a partida";

}  // namespace

void FrontEndHost::finish_shell_campaign() {
  // A new stage: nothing of the old one goes on.
  context_.running = false;
  context_.stopped_reason.reset();
  context_.campaign_end.reset();
  if (context_.presenter != nullptr) context_.presenter->clear();
  if (context_.stage_begins) context_.stage_begins();

  // The stage-start autosave, before the stage's first frame is paced.
  std::optional<std::string> failure;
  std::error_code ec;
  std::filesystem::create_directories(context_.save_folder, ec);
  if (ec) {
    failure = ec.message();
  } else {
    const std::string path = save_path(context_.save_folder, kStageStartStem);
    if (ov_bridge::live_autosave(context_.session, path.c_str()) != 0) failure = session_error();
  }

  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  if (failure) {
    // The stage stays loaded and paused until the player starts it.
    context_.save_notice = kAutosaveFailed;
    if (context_.deliver_now) context_.deliver_now();
    on_main([&context, alive, detail = *failure] {
      if (alive.lock() && context.show_sheet) context.show_sheet(kAutosaveFailed, detail, {});
    });
    return;
  }
  on_main([&context, alive] {
    if (!alive.lock()) return;
    if (context.release_view_input) context.release_view_input();
    if (context.show_play) context.show_play();
    if (context.saves_changed) context.saves_changed();
  });
  if (context_.begin_play) context_.begin_play();
}

void FrontEndHost::finish_shell_resume() {
  ++context_.shell_run;  // the pause menu's tick chain ends
  end_held_input();
  if (context_.pump_cd_music) context_.pump_cd_music();
  show_shell_picture();
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive] {
    if (alive.lock() && context.release_view_input) context.release_view_input();
  });
  if (context_.begin_play) context_.begin_play();
}

void FrontEndHost::continue_campaign() {
  if (context_.queue == nullptr) return;
  std::weak_ptr<int> alive = alive_;
  context_.queue->post([this, alive] {
    if (!alive.lock()) return;
    auto input = shell_state();
    if (!input) return;
    input->flags = kKeyEnter;
    input->left_down = input->left_up = 0;
    send_shell(*input, kKeyEnter);
  });
}

// --- Loading from the legacy load list ----------------------------------------------------------------

void FrontEndHost::begin_slot_load(std::uint32_t slot) {
  context_.host_request = true;
  ++context_.shell_run;
  end_held_input();
  if (context_.deliver_now) context_.deliver_now();
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([this, &context, alive, slot] {
    if (!alive.lock()) return;
    if (context.release_view_input) context.release_view_input();
    if (context.queue == nullptr) return;
    context.queue->post([this, alive, slot] {
      if (alive.lock()) load_slot(slot);
    });
  });
}

void FrontEndHost::load_slot(std::uint32_t slot) {
  const auto path = named_slot_path(context_.save_folder, static_cast<int>(slot) + 1);
  if (slot >= static_cast<std::uint32_t>(kNamedPositions) || !path) {
    slot_load_failed("A lista de partidas pediu a posição " + std::to_string(slot + 1ULL) +
                     ", fora das posições 1 a 10.");
    return;
  }
  if (context_.validation) {
    slot_load_failed("Carregue no modo Jogar, fora de uma gravação de entrada.");
    return;
  }
  if (saves_ != nullptr) saves_->wait_for_saves(*path);
  if (context_.presenter != nullptr) context_.presenter->stop();
  if (ov_bridge::live_load(context_.session, path->c_str()) != 0) {
    slot_load_failed(session_error());
    return;
  }
  // The saved game is the session's: whatever ran before ends.
  ++context_.shell_run;
  context_.movie_active = false;
  context_.introduction_movie = false;
  if (movies_ != nullptr) {
    MoviesAndCredits* movies = movies_;
    std::weak_ptr<int> alive = alive_;
    on_main([movies, alive] {
      if (alive.lock()) movies->cancel_defeat_movie();
    });
  }
  context_.running = false;
  context_.stopped_reason.reset();
  context_.campaign_end.reset();
  if (context_.presenter != nullptr) context_.presenter->clear();
  if (context_.stage_begins) context_.stage_begins();

  // A game saved at the pause menu leaves it through "Voltar ao jogo". A
  // failed resume is a failed load: the main menu is rebuilt.
  ov_bridge::u32 screen = 0;
  const bool screen_read = ov_bridge::live_campaign_screen(context_.session, &screen) == 0;
  if (ov_bridge::live_load_resume(context_.session) != 0) {
    slot_load_failed("Retomada da partida carregada: " + session_error());
    return;
  }
  if (screen_read && screen == ov_bridge::kScreenPauseMenu && context_.pump_cd_music) context_.pump_cd_music();
  context_.save_notice = "Partida carregada";
  show_shell_picture();
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive] {
    if (!alive.lock()) return;
    if (context.release_view_input) context.release_view_input();
    if (context.show_play) context.show_play();
    if (context.saves_changed) context.saves_changed();
  });
  if (context_.stopped_reason) {
    if (context_.deliver_now) context_.deliver_now();
  } else if (context_.begin_play) {
    context_.begin_play();
  }
}

void FrontEndHost::slot_load_failed(const std::string& error) {
  if (context_.deliver_now) context_.deliver_now();
  sheet_then_menu(kLoadFailed, error, false);
}

// --- Saving from the legacy save list ----------------------------------------------------------------

void FrontEndHost::save_slot(std::uint32_t slot) {
  const auto path = named_slot_path(context_.save_folder, static_cast<int>(slot) + 1);
  if (slot >= static_cast<std::uint32_t>(kNamedPositions) || !path) {
    stop_with("A lista de partidas pediu a posição " + std::to_string(slot + 1ULL) + ", fora das posições 1 a 10.");
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(context_.save_folder, ignored);
  int result = 0;
  ov_bridge::SaveJob* job = nullptr;
  if (ov_bridge::live_shell_save_slot_begin(context_.session, path->c_str(), &result, &job) != 0) {
    ov_bridge::live_save_job_free(job);
    stop_with_session_error();
    return;
  }
  if (result != 0 || job == nullptr) {
    ov_bridge::live_save_job_free(job);
    report_slot_save(session_error());
  } else if (saves_ != nullptr) {
    // Written on the save queue while play goes on.
    std::weak_ptr<int> alive = alive_;
    saves_->commit_save(job, *path, now(), [this, alive](const std::optional<std::string>& error) {
      if (alive.lock()) report_slot_save(error);
    });
  } else {
    // Without a save queue the job is written here, before play resumes.
    std::optional<std::string> error;
    if (ov_bridge::live_save_commit(job) != 0) {
      char text[512] = "";
      ov_bridge::live_save_job_error(job, text, sizeof text);
      error = text[0] != '\0' ? std::string(text) : std::string("Falha ao gravar a partida");
    }
    ov_bridge::live_save_job_free(job);
    report_slot_save(error);
  }
  finish_shell_resume();
}

void FrontEndHost::report_slot_save(const std::optional<std::string>& error) {
  if (!error) context_.save_notice = "Partida salva";
  if (context_.deliver_now) context_.deliver_now();
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive, error] {
    if (!alive.lock()) return;
    if (context.saves_changed) context.saves_changed();
    if (error && context.show_sheet) context.show_sheet(kSaveFailed, *error, {});
  });
}

}  // namespace ostvar::live
