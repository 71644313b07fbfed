// The campaign at the seams where the front end hands a stage back to the
// window: a stage it started (with its stage-start autosave), the paused
// stage it resumed, a slot saved from the pause menu's save list or loaded
// from the main menu's load list, and the stop panel's continue button.
#include <filesystem>
#include <system_error>

#include "Ostvar/front_end/front_end_driver.hpp"
#include "Ostvar/saves/front_end_slots.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "common/front_end_screens.hpp"
#include "common/player_words.hpp"

namespace ostvar::front_end {

namespace {

inline constexpr const char* kAutosaveFailed = "Falha ao salvar automaticamente";
inline constexpr const char* kLoadFailed = "Não foi possível carregar a partida";
inline constexpr const char* kSaveFailed = "Não foi possível salvar a partida";

}  // namespace

void FrontEndDriver::finish_stage_start() {
  // A new stage: nothing of the old one goes on.
  session_.set_running(false);
  session_.set_stop_reason(std::nullopt);
  session_.set_campaign_end(std::nullopt);
  if (host_.presenter() != nullptr) host_.presenter()->clear();
  loop_.stage_begins();

  // The stage-start autosave, before the stage's first frame is paced:
  // taken now, and written on the save queue while the stage plays.
  std::optional<std::string> failure;
  std::error_code ec;
  if (saves_ != nullptr) {
    failure = saves_->autosaves().begin_stage_start();
  } else if (std::filesystem::create_directories(session_.save_folder(), ec); ec) {
    failure = session_.save_folder() + ": " + ov_common::player_words::system_error(ec.value());
  } else {
    const std::string path = saves::save_path(session_.save_folder(), saves::kStageStartStem);
    if (!session_.autosave(path)) failure = session_error();
  }

  std::weak_ptr<int> alive = alive_;
  if (failure) {
    // The stage stays loaded and paused until the player starts it.
    loop_.give_save_notice(kAutosaveFailed);
    loop_.deliver_now();
    on_main([&host = host_, alive, detail = *failure] {
      if (alive.lock()) host.show_sheet(kAutosaveFailed, detail, {});
    });
    return;
  }
  show_stage_begun();
  loop_.play();
}

void FrontEndDriver::show_stage_begun() {
  std::weak_ptr<int> alive = alive_;
  on_main([this, alive] {
    if (!alive.lock()) return;
    host_.release_input(true);
    loop_.stage_shown();
    host_.saves_changed();
  });
}

void FrontEndDriver::finish_resume() {
  run_.next();  // the pause menu's tick chain ends
  end_held_input();
  loop_.pump_music();
  show_picture();
  std::weak_ptr<int> alive = alive_;
  on_main([&host = host_, alive] {
    if (alive.lock()) host.release_input(true);
  });
  loop_.play();
}

void FrontEndDriver::continue_campaign() {
  std::weak_ptr<int> alive = alive_;
  session_.queue().post([this, alive] {
    if (!alive.lock()) return;
    auto input = screen_input();
    if (!input) return;
    input->flags = kKeyEnter;
    input->left_down = input->left_up = 0;
    send_input(*input, kKeyEnter);
  });
}

// --- Loading from the legacy load list ----------------------------------------------------------------

void FrontEndDriver::begin_slot_load(std::uint32_t slot) {
  host_request_ = true;
  run_.next();
  end_held_input();
  loop_.deliver_now();
  std::weak_ptr<int> alive = alive_;
  on_main([this, alive, slot] {
    if (!alive.lock()) return;
    host_.release_input(true);
    session_.queue().post([this, alive, slot] {
      if (alive.lock()) load_slot(slot);
    });
  });
}

void FrontEndDriver::load_slot(std::uint32_t slot) {
  const auto path = saves::named_slot_path(session_.save_folder(), static_cast<int>(slot) + 1);
  if (slot >= static_cast<std::uint32_t>(saves::kNamedPositions) || !path) {
    slot_load_failed("A lista de partidas pediu a posição " + std::to_string(slot + 1ULL) +
                     ", fora das posições 1 a 10.");
    return;
  }
  if (session_.validation()) {
    slot_load_failed("Carregue no modo Jogar, fora de uma gravação de entrada.");
    return;
  }
  if (saves_ != nullptr) saves_->wait_for_saves(*path);
  if (host_.presenter() != nullptr) host_.presenter()->stop();
  if (!session_.load(*path)) {
    slot_load_failed(session_error());
    return;
  }
  // The saved game is the session's: whatever ran before ends.
  run_.next();
  if (movies_ != nullptr) {
    movies_->end_movie();
    session::MoviesAndCredits* movies = movies_;
    std::weak_ptr<int> alive = alive_;
    on_main([movies, alive] {
      if (alive.lock()) movies->cancel_defeat_movie();
    });
  }
  session_.set_running(false);
  session_.set_stop_reason(std::nullopt);
  session_.set_campaign_end(std::nullopt);
  if (host_.presenter() != nullptr) host_.presenter()->clear();
  loop_.stage_begins();

  // A game saved at the pause menu leaves it through "Voltar ao jogo". A
  // failed resume is a failed load: the main menu is rebuilt.
  const std::optional<session::FrontEndScreen> campaign_screen = session_.campaign_screen();
  if (!session_.resume_loaded()) {
    slot_load_failed("Retomada da partida carregada: " + session_error());
    return;
  }
  if (campaign_screen == ov_common::FrontEndScreen::PauseMenu) {
    loop_.pump_music();
    if (saves_ != nullptr) saves_->note_loaded_from_pause();
  }
  loop_.give_save_notice("Partida carregada");
  show_picture();
  show_stage_begun();
  if (session_.stop_reason()) {
    loop_.deliver_now();
  } else {
    loop_.play();
  }
}

void FrontEndDriver::slot_load_failed(const std::string& error) {
  loop_.deliver_now();
  sheet_then_menu(kLoadFailed, error, false);
}

// --- Saving from the legacy save list ----------------------------------------------------------------

void FrontEndDriver::save_slot(std::uint32_t slot) {
  const auto path = saves::named_slot_path(session_.save_folder(), static_cast<int>(slot) + 1);
  if (slot >= static_cast<std::uint32_t>(saves::kNamedPositions) || !path) {
    stop_with("A lista de partidas pediu a posição " + std::to_string(slot + 1ULL) + ", fora das posições 1 a 10.");
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(session_.save_folder(), ignored);
  session::Answer<session::SlotSave> begun = session_.begin_slot_save(*path);
  if (!begun) {
    stop_with_session_error();
    return;
  }
  if (begun->refused) {
    report_slot_save(session_error());
  } else if (saves_ != nullptr) {
    // Written on the save queue while play goes on.
    std::weak_ptr<int> alive = alive_;
    saves_->commit_save(std::move(begun->job), *path, now(),
                        [this, alive](const std::optional<saves::SaveFailure>& error) {
                          if (alive.lock()) report_slot_save(error ? std::optional(error->description) : std::nullopt);
                        });
  } else {
    // Without a save queue the job is written here, before play resumes.
    std::optional<std::string> error;
    if (const auto written = begun->job.commit(); !written)
      error = written.error().text_or("Falha ao gravar a partida");
    begun->job = session::SaveJob();
    report_slot_save(error);
  }
  finish_resume();
}

void FrontEndDriver::report_slot_save(const std::optional<std::string>& error) {
  if (!error) loop_.give_save_notice("Partida salva");
  loop_.deliver_now();
  std::weak_ptr<int> alive = alive_;
  on_main([&host = host_, alive, error] {
    if (!alive.lock()) return;
    host.saves_changed();
    if (error) host.show_sheet(kSaveFailed, *error, {});
  });
}

}  // namespace ostvar::front_end
