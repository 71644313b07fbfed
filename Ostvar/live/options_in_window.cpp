// The options screen the engine draws over the legacy main menu and pause
// menu: its values kept equal to the application's settings, the shell's
// input offered to it first (its button under the menu, then the screen),
// each change the player makes
// there applied to the settings, and its opening on the application menu's
// request, during play through the pause menu.
#include <algorithm>

#include "Ostvar/live/front_end_host.hpp"
#include "bridge/options_screen.hpp"

namespace ostvar::live {

namespace {

constexpr std::uint32_t kAllRows = 63;
constexpr std::uint32_t kRowHotkeys = 0, kRowPaths = 2, kRowDifficulty = 3, kRowSpeed = 4;
constexpr std::uint32_t kEventOpened = 1, kEventChanged = 2, kEventKeySetup = 3, kEventClosed = 4;
constexpr std::uint32_t kHardest = 2, kFastest = 3;
constexpr std::uint64_t kPauseWaitFrames = 30;
constexpr double kWaitSeconds = 0.1;

}  // namespace

OvOpcoesValores FrontEndHost::options_values() const {
  const LiveContext::OptionsSettings settings =
      context_.options_settings ? context_.options_settings() : LiveContext::OptionsSettings{};
  OvOpcoesValores values{};
  values.version = 1;
  values.atalhos = settings.modern_hotkeys ? 1 : 0;
  values.caminhos = settings.better_paths ? 1 : 0;
  values.dificuldade = std::min(context_.selection.difficulty, kHardest);
  values.velocidade = settings.speed;
  values.disponivel = kAllRows;
  values.idioma = 0;
  values.reserved = 0;
  return values;
}

void FrontEndHost::sync_options() {
  if (context_.validation || context_.session == nullptr || options_applying_ > 0) return;
  const OvOpcoesValores values = options_values();
  const std::array<std::uint32_t, 4> list{values.atalhos, values.caminhos, values.dificuldade, values.velocidade};
  if (options_synced_ == list) return;
  // A refused synchronisation is tried again at the next occasion.
  if (ov_bridge::live_options_sync(context_.session, &values) == 0) options_synced_ = list;
}

bool FrontEndHost::send_options(const OvShellInput& input, std::uint32_t keys) {
  if (context_.validation) return false;
  sync_options();
  // The options screen takes the clicks on its button under the menu while
  // it is closed, and every input while it is open; the bridge leaves the
  // input to the menu when there is no options screen.
  OvOpcoesEvento event{};
  if (ov_bridge::live_options_input(context_.session, &input, keys, &event) != 0) {
    stop_with_session_error();
    return true;
  }
  if (event.consumed == 0) return false;
  if (event.kind == kEventOpened || event.kind == kEventClosed) {
    end_held_input();
    zones_.clear();
  }
  options_apply(event);
  show_shell_picture();
  return true;
}

void FrontEndHost::options_apply(const OvOpcoesEvento& event) {
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  if (event.kind == kEventKeySetup) {
    on_main([&context, alive] {
      if (alive.lock() && context.show_hotkeys) context.show_hotkeys();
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
  if (context_.main == nullptr) return;
  ++options_applying_;
  on_main([this, &context, alive, row, value] {
    if (!alive.lock()) return;
    if (context.apply_option) context.apply_option(row, value);
    if (context.queue == nullptr) return;
    context.queue->post([this, alive] {
      if (alive.lock()) --options_applying_;
    });
  });
}

void FrontEndHost::refuse_options() {
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive] {
    if (alive.lock() && context.refuse_options) context.refuse_options();
  });
}

void FrontEndHost::open_options() {
  if (context_.queue == nullptr) return;
  std::weak_ptr<int> alive = alive_;
  context_.queue->post([this, alive] {
    if (!alive.lock()) return;
    if (context_.validation || context_.stopped_reason || context_.movie_active || context_.host_request ||
        context_.session == nullptr) {
      refuse_options();
      return;
    }
    if (original_shell_mode() != 0) {
      show_options_now();
      return;
    }
    // During play: Escape opens the pause menu, over which the options
    // screen then opens.
    if (!context_.options_after_pause && context_.modern_allowed && context_.modern_allowed() &&
        context_.deliver_synthetic) {
      ov_bridge::LiveStatus status{};
      ov_bridge::live_status(context_.session, &status);
      if (context_.deliver_synthetic(display::LiveInputEvent::key(27, true)))
        context_.options_after_pause = status.frames + kPauseWaitFrames;
      return;
    }
    refuse_options();
  });
}

void FrontEndHost::show_options_now() {
  sync_options();
  if (ov_bridge::live_options_show(context_.session) != 0) {
    refuse_options();
    return;
  }
  end_held_input();
  zones_.clear();
  show_shell_picture();
}

void FrontEndHost::wait_options(bool open, int tries, std::function<void(bool)> completion) {
  if (context_.queue == nullptr) {
    if (completion) completion(false);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  context_.queue->post([this, alive, open, tries, completion = std::move(completion)]() mutable {
    // A host that is gone counts as the opposite of what is awaited.
    const bool state = alive.lock() ? ov_bridge::live_options_open(context_.session) == 1 : !open;
    const bool done = state == open;
    auto report = [this, alive, open, tries, done, completion = std::move(completion)]() mutable {
      if (!done && tries > 0 && alive.lock() && context_.queue != nullptr) {
        context_.queue->post_after(kWaitSeconds, [this, alive, open, tries, completion]() mutable {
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
    if (context_.main != nullptr) {
      context_.main->post(std::move(report));
    } else {
      report();
    }
  });
}

}  // namespace ostvar::live
