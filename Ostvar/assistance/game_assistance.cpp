#include "Ostvar/assistance/game_assistance.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <set>
#include <utility>

#include "Ostvar/assistance/order_queue_reading.hpp"
#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "common/input_codes.hpp"

namespace ostvar::assistance {

namespace {

constexpr int kFirstDigitKey = ov_common::as_int(ov_common::VirtualKey::Digit1);
constexpr int kLastDigitKey = ov_common::as_int(ov_common::VirtualKey::Digit9);

}  // namespace

// --- The game's answers -----------------------------------------------------------------------

std::optional<GameSnapshot> AssistedGame::snapshot() {
  return GameSnapshot::read([this](const std::vector<std::uint32_t>& addresses,
                                   const std::vector<std::uint32_t>& lengths) { return peek(addresses, lengths); });
}

std::optional<std::vector<std::uint8_t>> SessionReads::peek(const std::vector<std::uint32_t>& addresses,
                                                            const std::vector<std::uint32_t>& lengths) {
  if (!session_.open() || addresses.size() != lengths.size()) return std::nullopt;
  const std::uint64_t total = std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
  if (total == 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(total, 0);
  if (!session_.peek(addresses.data(), lengths.data(), static_cast<std::uint32_t>(addresses.size()), buffer.data()))
    return std::nullopt;
  return buffer;
}

// --- Commands ---------------------------------------------------------------------------------

bool is_command(const input::ModernCommand& command) {
  if (command.kind != input::ModernCommand::Kind::center_group) return true;
  return command.group_key >= kFirstDigitKey && command.group_key <= kLastDigitKey;
}

bool takes_pointer(const input::ModernCommand& command) {
  using Kind = input::ModernCommand::Kind;
  return command.kind == Kind::next_idle_worker || command.kind == Kind::next_idle_military ||
         command.kind == Kind::main_structure;
}

// --- The assistance ---------------------------------------------------------------------------

struct GameAssistance::State : std::enable_shared_from_this<State>, ModernJob::GamePort {
  State(session::Session& live, session::Host& h, AssistedGame& g, settings::SettingsStore* s)
      : session(live), host(h), game(&g), settings(s) {}

  session::Session& session;
  session::Host& host;
  AssistedGame* game;                 // live queue
  settings::SettingsStore* settings;  // main thread
  // Targeted commands holding the pointer: each press adds one, and its
  // refusal or the end of its job gives it back. The pointer is given back
  // when none is left, so a refused press never takes it from a job that
  // still drives it (main thread).
  int pointer_claims = 0;
  SharedPointer shared_pointer;

  // Live queue.
  std::optional<ModernJob> job;
  bool job_claims_pointer = false;
  // Keys a dropped job still held in the game: let go as soon as input may
  // reach it again, so that no modifier stays down behind the player's back.
  std::set<int> held_by_dropped;
  Planner planner;
  std::uint64_t marker_tick = 0;
  presentation::OrderQueueMarkers shown_markers;

  std::weak_ptr<State> weak() { return weak_from_this(); }

  void on_main(std::function<void(State&)> work) {
    host.post([w = weak(), work = std::move(work)] {
      if (auto s = w.lock()) work(*s);
    });
  }

  // Main thread: one claim given back.
  void release_claim() {
    if (pointer_claims > 0) --pointer_claims;
    if (pointer_claims == 0) host.pointer_driven_until(0);
  }

  bool allowed() const { return game->allowed(); }

  // The job's host: the game's answers and the player's pointer.
  bool deliver(const input::LiveInputEvent& event) override { return game->deliver(event); }
  std::uint32_t pending_input() override { return game->pending_input(); }
  std::uint64_t frames() override { return game->frames(); }
  std::optional<GameSnapshot> snapshot() override { return game->snapshot(); }
  ScreenPixel pointer() override { return shared_pointer.get(); }

  // Live queue: the job of a command, or none when it is dropped.
  std::optional<ModernJob> job_for(const input::ModernCommand& command) {
    using Kind = input::ModernCommand::Kind;
    switch (command.kind) {
      case Kind::center_group:
        return ModernJob(center_group_steps(command.group_key));
      case Kind::last_alert:
        return ModernJob(last_alert_steps());
      case Kind::next_idle_worker:
      case Kind::next_idle_military:
      case Kind::main_structure:
        break;
    }
    const auto seen = snapshot();
    if (!seen) return std::nullopt;
    const auto target = planner.choose(command, *seen);
    if (!target) return std::nullopt;
    return ModernJob(*target);
  }

  // Live queue: plays the command when nothing else plays and the game runs.
  bool begin(const input::ModernCommand& command, bool claimed) {
    if (job || !allowed()) return false;
    release_dropped_keys();
    auto made = job_for(command);
    if (!made) return false;
    job = std::move(made);
    job_claims_pointer = claimed;
    step_modern();
    return true;
  }

  void release_dropped_keys() {
    for (auto key = held_by_dropped.begin(); key != held_by_dropped.end();) {
      if (game->deliver(input::LiveInputEvent::key(*key, false))) {
        key = held_by_dropped.erase(key);
      } else {
        ++key;
      }
    }
  }

  void step_modern() {
    if (!held_by_dropped.empty() && allowed()) release_dropped_keys();
    if (!job) return;
    if (allowed()) {
      job->pump(*this);
      if (job->state() == ModernJob::State::running) return;
    }
    // A job ended on its own lets go of its keys; one dropped may not have.
    held_by_dropped.insert(job->held().begin(), job->held().end());
    const bool claimed = job_claims_pointer;
    job.reset();
    job_claims_pointer = false;
    if (claimed) on_main([](State& s) { s.release_claim(); });
  }

  std::vector<std::uint16_t> order_queue(std::uint32_t unit) {
    if (unit >= kUnitSlots) return {};
    std::array<std::uint16_t, kQueueCells> cells{};
    const session::Answer<std::uint32_t> count = game->order_queue(unit, cells.data(), kQueueCells);
    if (!count) return {};
    return {cells.begin(), cells.begin() + std::min(*count, kQueueCells)};
  }

  bool any_order_queued() {
    for (std::uint32_t unit = 0; unit < kUnitSlots; ++unit) {
      if (game->order_queue(unit, nullptr, 0).value_or(0) > 0) return true;
    }
    return false;
  }

  void step_order_queue_markers() {
    ++marker_tick;
    if (marker_tick % kMarkerPeriod != 0) return;
    presentation::OrderQueueMarkers markers;
    const bool order_queue_on = (game->rules() & settings::kOrderQueueRule) != 0;
    if (allowed() && order_queue_on && any_order_queued()) {
      const auto read = read_order_queue_markers(
          [this](const std::vector<std::uint32_t>& addresses, const std::vector<std::uint32_t>& lengths) {
            return game->peek(addresses, lengths);
          },
          [this](std::uint16_t unit) { return order_queue(unit); });
      if (read) markers = *read;
    }
    if (markers == shown_markers) return;
    shown_markers = markers;
    on_main([markers = std::move(markers)](State& s) { s.host.show_markers(markers); });
  }

  std::uint32_t engine_rules() const {
    return settings != nullptr ? settings::engine_rules_for_run(*settings, session.validation()) : 0;
  }
};

GameAssistance::GameAssistance(session::Session& session, session::Host& host, AssistedGame& game,
                               settings::SettingsStore* settings)
    : state_(std::make_shared<State>(session, host, game, settings)) {}

GameAssistance::~GameAssistance() = default;

void GameAssistance::set_game(AssistedGame& game) { state_->game = &game; }

SharedPointer& GameAssistance::pointer() { return state_->shared_pointer; }

void GameAssistance::start(const input::ModernCommand& command) {
  if (!is_command(command)) return;
  State& s = *state_;
  const bool claimed = takes_pointer(command);
  if (claimed) {
    ++s.pointer_claims;
    s.host.pointer_driven_until(s.session.now() + kPointerSeconds);
  }
  s.session.queue().post([w = s.weak(), command, claimed] {
    auto live = w.lock();
    if (!live) return;
    if (!live->begin(command, claimed) && claimed) live->on_main([](State& m) { m.release_claim(); });
  });
}

void GameAssistance::set_modern_hotkeys(bool on) {
  State& s = *state_;
  // Kept in every run, a diagnostic one included.
  if (s.settings != nullptr) settings::store_modern_hotkeys(*s.settings, on);
  s.host.release_input(false);
  s.host.set_modern_routing(on);
  apply_engine_rules();
}

void GameAssistance::set_modern_paths(bool on) {
  State& s = *state_;
  if (s.settings != nullptr) settings::store_modern_paths(*s.settings, on);
  apply_engine_rules();
}

std::uint32_t GameAssistance::engine_rules() const { return state_->engine_rules(); }

void GameAssistance::apply_engine_rules() {
  State& s = *state_;
  const std::uint32_t rules = s.engine_rules();
  // Sessions made from now on start with it; the running one takes it on
  // its queue (refused without a world, which then starts with the default).
  session::Session::set_default_rules(rules);
  s.session.queue().post([w = s.weak(), rules] {
    if (auto live = w.lock(); live && live->session.open()) (void)live->session.set_rules(rules);
  });
}

void GameAssistance::step_modern() { state_->step_modern(); }

void GameAssistance::step_order_queue_markers() { state_->step_order_queue_markers(); }

bool GameAssistance::modern_allowed() { return state_->allowed(); }

std::optional<GameSnapshot> GameAssistance::modern_snapshot() { return state_->snapshot(); }

std::vector<std::uint16_t> GameAssistance::order_queue(std::uint32_t unit) { return state_->order_queue(unit); }

bool GameAssistance::any_order_queued() { return state_->any_order_queued(); }

const ModernJob* GameAssistance::job() const { return state_->job ? &*state_->job : nullptr; }

const presentation::OrderQueueMarkers& GameAssistance::shown_markers() const { return state_->shown_markers; }

// --- The shortcuts file -------------------------------------------------------------------------

std::optional<std::string> load_key_bindings(input::HotkeyRouter& router, const std::string& path) {
  // A file that cannot be read or used (a link to itself, a damaged text)
  // is named; only one that is not there reads as none.
  auto file = input::load_bindings_for_play(path);
  if (!file.read) return file.notice;
  input::KeyBindings bindings = std::move(*file.read);
  auto installer = router.prepare_installation(std::move(bindings));
  if (!installer) return installer.error().full_text();
  (*installer)();
  return std::nullopt;
}

input::BindingsDraft::Prepare editor_installation(std::weak_ptr<const void> window, input::HotkeyRouter* router) {
  return [window = std::move(window), router](
             const input::KeyBindings& table) -> input::Result<input::HotkeyRouter::Installer, input::BindingError> {
    if (window.expired() || router == nullptr) {
      return input::fail(input::BindingError::of(input::BindingError::Kind::write_failed));
    }
    return router->prepare_installation(table);
  };
}

}  // namespace ostvar::assistance
