// The options screen the engine draws over the legacy main menu and pause
// menu: its values kept equal to the application's settings, the front end's
// input offered to it first (its button under the menu, then the screen),
// each change the player makes
// there applied to the settings, and its opening on the application menu's
// request, during play through the pause menu.
#include <algorithm>

#include "Ostvar/front_end/front_end_driver.hpp"
#include "bridge/options_screen.hpp"
#include "common/input_codes.hpp"

namespace ostvar::front_end {

namespace {

using ov_common::as_int;
using ov_common::VirtualKey;

constexpr std::uint32_t kAllRows = 63;
constexpr std::uint32_t kRowHotkeys = 0, kRowPaths = 2, kRowDifficulty = 3, kRowSpeed = 4;
constexpr std::uint32_t kEventOpened = 1, kEventChanged = 2, kEventKeySetup = 3, kEventClosed = 4;
constexpr std::uint32_t kHardest = 2, kFastest = 3;
constexpr std::uint64_t kPauseWaitFrames = 30;
constexpr double kWaitSeconds = 0.1;

}  // namespace

OvOpcoesValores FrontEndDriver::options_values() const {
  const session::OptionsSettings settings = loop_.options_settings();
  OvOpcoesValores values{};
  values.version = 1;
  values.atalhos = settings.modern_hotkeys ? 1 : 0;
  values.caminhos = settings.better_paths ? 1 : 0;
  values.dificuldade = std::min(session_.selection().difficulty, kHardest);
  values.velocidade = settings.speed;
  values.disponivel = kAllRows;
  values.idioma = 0;
  values.reserved = 0;
  return values;
}

void FrontEndDriver::sync_options() {
  if (session_.validation() || !session_.open() || options_applying_ > 0) return;
  const OvOpcoesValores values = options_values();
  const std::array<std::uint32_t, 4> list{values.atalhos, values.caminhos, values.dificuldade, values.velocidade};
  if (options_synced_ == list) return;
  // A refused synchronisation is tried again at the next occasion.
  if (session_.sync_options(values)) options_synced_ = list;
}

bool FrontEndDriver::send_options(const OvShellInput& input, std::uint32_t keys) {
  if (session_.validation()) return false;
  sync_options();
  // The options screen takes the clicks on its button under the menu while
  // it is closed, and every input while it is open; the bridge leaves the
  // input to the menu when there is no options screen.
  const session::Answer<OvOpcoesEvento> answered = session_.send_options(input, keys);
  if (!answered) {
    stop_with_session_error();
    return true;
  }
  const OvOpcoesEvento& event = *answered;
  if (event.consumed == 0) return false;
  if (event.kind == kEventOpened || event.kind == kEventClosed) {
    end_held_input();
    zones_.clear();
  }
  options_apply(event);
  show_picture();
  return true;
}

void FrontEndDriver::options_apply(const OvOpcoesEvento& event) {
  std::weak_ptr<int> alive = alive_;
  if (event.kind == kEventKeySetup) {
    on_main([&host = host_, alive] {
      if (alive.lock()) host.open_key_bindings();
    });
    return;
  }
  if (event.kind != kEventChanged) return;
  const OvOpcoesValores& v = event.values;
  options_synced_ = std::array<std::uint32_t, 4>{v.atalhos, v.caminhos, v.dificuldade, v.velocidade};
  std::uint32_t value = 0;
  switch (event.item) {
    case kRowHotkeys:
      value = v.atalhos;
      break;
    case kRowPaths:
      value = v.caminhos;
      break;
    case kRowDifficulty:
      if (v.dificuldade > kHardest) return;
      value = v.dificuldade;
      break;
    case kRowSpeed:
      if (v.velocidade > kFastest) return;
      value = v.velocidade;
      break;
    default:
      return;
  }
  const std::uint32_t row = event.item;
  ++options_applying_;
  on_main([this, alive, row, value] {
    if (!alive.lock()) return;
    host_.option_changed(static_cast<session::OptionRow>(row), value);
    session_.queue().post([this, alive] {
      if (alive.lock()) --options_applying_;
    });
  });
}

void FrontEndDriver::refuse_options() {
  std::weak_ptr<int> alive = alive_;
  on_main([&host = host_, alive] {
    if (alive.lock()) host.refuse();
  });
}

void FrontEndDriver::open_options() {
  std::weak_ptr<int> alive = alive_;
  session_.queue().post([this, alive] {
    if (!alive.lock()) return;
    if (session_.validation() || session_.stop_reason() || movie_playing() || host_request_ || !session_.open()) {
      refuse_options();
      return;
    }
    if (screen() != session::FrontEndScreen::None) {
      show_options_now();
      return;
    }
    // During play: Escape opens the pause menu, over which the options
    // screen then opens.
    if (!options_after_pause_) {
      const std::uint64_t frames = session_.frames();
      if (loop_.program_input(input::LiveInputEvent::key(as_int(VirtualKey::Escape), true))) {
        options_after_pause_ = frames + kPauseWaitFrames;
        return;
      }
    }
    refuse_options();
  });
}

void FrontEndDriver::pause_menu_opened() {
  if (!options_after_pause_) return;
  options_after_pause_.reset();
  show_options_now();
}

void FrontEndDriver::frame_advanced(const session::Status& status) {
  if (!options_after_pause_ || status.frames < *options_after_pause_ ||
      session_.accepts(session::InputSource::program) != session::InputRoute::game)
    return;
  options_after_pause_.reset();
  (void)loop_.program_input(input::LiveInputEvent::key(as_int(VirtualKey::Escape), false));
}

void FrontEndDriver::show_options_now() {
  sync_options();
  if (!session_.show_options()) {
    refuse_options();
    return;
  }
  end_held_input();
  zones_.clear();
  show_picture();
}

void FrontEndDriver::wait_options(bool open, int tries, std::function<void(bool)> completion) {
  std::weak_ptr<int> alive = alive_;
  session_.queue().post([this, alive, open, tries, completion = std::move(completion)]() mutable {
    // A host that is gone counts as the opposite of what is awaited.
    const bool state = alive.lock() ? session_.options_open() : !open;
    const bool done = state == open;
    auto report = [this, alive, open, tries, done, completion = std::move(completion)]() mutable {
      if (!done && tries > 0 && alive.lock()) {
        session_.queue().post_after(kWaitSeconds, [this, alive, open, tries, completion]() mutable {
          if (alive.lock()) {
            wait_options(open, tries - 1, std::move(completion));
          } else if (completion) {
            completion(false);
          }
        });
        return;
      }
      if (completion) completion(done);
    };
    host_.post(std::move(report));
  });
}

}  // namespace ostvar::front_end
