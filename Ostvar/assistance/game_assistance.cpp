#include "Ostvar/assistance/game_assistance.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <numeric>
#include <set>
#include <system_error>
#include <utility>

#include "Ostvar/assistance/order_queue_reading.hpp"
#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "bridge/live_session.hpp"

namespace ostvar::live {

namespace {

constexpr int kFirstDigitKey = 49;  // the legacy key of 1
constexpr int kLastDigitKey = 57;   // of 9

}  // namespace

// --- The session's answers --------------------------------------------------------------------

AssistedSession session_reads(LiveContext& context) {
  LiveContext* c = &context;
  AssistedSession s;
  s.allowed = [c] { return c->modern_allowed ? c->modern_allowed() : false; };
  s.deliver = [c](const input::LiveInputEvent& event) {
    return c->deliver_synthetic ? c->deliver_synthetic(event) : false;
  };
  s.pending_input = [c] { return ov_bridge::live_pending_input(c->session); };
  s.frames = [c]() -> std::uint64_t {
    ov_bridge::LiveStatus st{};
    if (c->session != nullptr) ov_bridge::live_status(c->session, &st);
    return st.frames;
  };
  s.peek = [c](const std::vector<std::uint32_t>& addresses,
               const std::vector<std::uint32_t>& lengths) -> std::optional<std::vector<std::uint8_t>> {
    if (c->session == nullptr || addresses.size() != lengths.size()) return std::nullopt;
    const std::uint64_t total = std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
    if (total == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(total, 0);
    if (ov_bridge::live_peek(c->session, addresses.data(), lengths.data(), static_cast<std::uint32_t>(addresses.size()),
                             buffer.data()) != 0) {
      return std::nullopt;
    }
    return buffer;
  };
  s.snapshot = [peek = s.peek] { return assistance::GameSnapshot::read(peek); };
  s.order_queue = [c](std::uint32_t unit, std::uint16_t* out, std::uint32_t capacity, std::uint32_t* count) {
    if (c->session == nullptr) return ov_bridge::kRefused;
    return ov_bridge::live_order_queue(c->session, unit, out, capacity, count);
  };
  s.rules = [c] { return c->session != nullptr ? ov_bridge::live_rules(c->session) : 0u; };
  return s;
}

// --- Commands ---------------------------------------------------------------------------------

input::ModernCommand view_command(const hotkeys::ModernCommand& command) {
  using From = hotkeys::ModernCommand::Kind;
  using To = input::ModernCommand::Kind;
  switch (command.kind) {
    case From::center_group:
      return {To::center_group, command.group_key - kFirstDigitKey + 1};
    case From::last_alert:
      return {To::last_alert, 0};
    case From::next_idle_worker:
      return {To::next_idle_worker, 0};
    case From::next_idle_military:
      return {To::next_idle_military, 0};
    case From::main_structure:
      return {To::main_structure, 0};
  }
  return {To::last_alert, 0};
}

std::optional<hotkeys::ModernCommand> router_command(const input::ModernCommand& command) {
  using From = input::ModernCommand::Kind;
  using To = hotkeys::ModernCommand::Kind;
  switch (command.kind) {
    case From::center_group: {
      const int key = command.group + kFirstDigitKey - 1;
      if (key < kFirstDigitKey || key > kLastDigitKey) return std::nullopt;
      return hotkeys::ModernCommand{To::center_group, key};
    }
    case From::last_alert:
      return hotkeys::ModernCommand{To::last_alert, 0};
    case From::next_idle_worker:
      return hotkeys::ModernCommand{To::next_idle_worker, 0};
    case From::next_idle_military:
      return hotkeys::ModernCommand{To::next_idle_military, 0};
    case From::main_structure:
      return hotkeys::ModernCommand{To::main_structure, 0};
  }
  return std::nullopt;
}

bool takes_pointer(const hotkeys::ModernCommand& command) {
  using Kind = hotkeys::ModernCommand::Kind;
  return command.kind == Kind::next_idle_worker || command.kind == Kind::next_idle_military ||
         command.kind == Kind::main_structure;
}

// --- The assistance ---------------------------------------------------------------------------

struct AssistanceInWindow::State : std::enable_shared_from_this<State> {
  State(LiveContext& c, settings::SettingsStore* s) : ctx(c), settings(s), session(session_reads(c)) {}

  LiveContext& ctx;
  settings::SettingsStore* settings;  // main thread
  Hooks hooks;                        // main thread
  // Targeted commands holding the pointer: each press adds one, and its
  // refusal or the end of its job gives it back. The pointer is given back
  // when none is left, so a refused press never takes it from a job that
  // still drives it (main thread).
  int pointer_claims = 0;
  assistance::SharedPointer pointer;

  // Live queue.
  AssistedSession session;
  std::optional<assistance::ModernJob> job;
  bool job_claims_pointer = false;
  // Keys a dropped job still held in the game: let go as soon as input may
  // reach it again, so that no modifier stays down behind the player's back.
  std::set<int> held_by_dropped;
  assistance::Planner planner;
  std::uint64_t marker_tick = 0;
  presentation::OrderQueueMarkers shown_markers;

  std::weak_ptr<State> weak() { return weak_from_this(); }

  void on_main(std::function<void(State&)> work) {
    ctx.main->post([w = weak(), work = std::move(work)] {
      if (auto s = w.lock()) work(*s);
    });
  }

  // Main thread: one claim given back.
  void release_claim() {
    if (pointer_claims > 0) --pointer_claims;
    if (pointer_claims == 0 && hooks.set_synthetic_until) hooks.set_synthetic_until(0);
  }

  bool allowed() const { return session.allowed && session.allowed(); }

  assistance::ModernJob::Host host() {
    assistance::ModernJob::Host h;
    std::weak_ptr<State> w = weak();
    h.deliver = [w](const input::LiveInputEvent& event) {
      auto s = w.lock();
      return s && s->session.deliver && s->session.deliver(event);
    };
    h.pending_input = [w]() -> std::uint32_t {
      auto s = w.lock();
      return s && s->session.pending_input ? s->session.pending_input() : 0;
    };
    h.frames = [w]() -> std::uint64_t {
      auto s = w.lock();
      return s && s->session.frames ? s->session.frames() : 0;
    };
    h.snapshot = [w]() -> std::optional<assistance::GameSnapshot> {
      auto s = w.lock();
      return s ? s->snapshot() : std::nullopt;
    };
    h.pointer = [w]() -> assistance::ScreenPixel {
      auto s = w.lock();
      return s ? s->pointer.get() : assistance::ScreenPixel{400, 300};
    };
    return h;
  }

  std::optional<assistance::GameSnapshot> snapshot() { return session.snapshot ? session.snapshot() : std::nullopt; }

  // Live queue: the job of a command, or none when it is dropped.
  std::optional<assistance::ModernJob> job_for(const hotkeys::ModernCommand& command) {
    using Kind = hotkeys::ModernCommand::Kind;
    switch (command.kind) {
      case Kind::center_group:
        return assistance::ModernJob(assistance::center_group_steps(command.group_key));
      case Kind::last_alert:
        return assistance::ModernJob(assistance::last_alert_steps());
      case Kind::next_idle_worker:
      case Kind::next_idle_military:
      case Kind::main_structure:
        break;
    }
    const auto seen = snapshot();
    if (!seen) return std::nullopt;
    const auto target = planner.choose(command, *seen);
    if (!target) return std::nullopt;
    return assistance::ModernJob(*target);
  }

  // Live queue: plays the command when nothing else plays and the game runs.
  bool begin(const hotkeys::ModernCommand& command, bool claimed) {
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
      if (session.deliver && session.deliver(input::LiveInputEvent::key(*key, false))) {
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
      job->pump(host());
      if (job->state() == assistance::ModernJob::State::running) return;
    }
    // A job ended on its own lets go of its keys; one dropped may not have.
    held_by_dropped.insert(job->held().begin(), job->held().end());
    const bool claimed = job_claims_pointer;
    job.reset();
    job_claims_pointer = false;
    if (claimed) on_main([](State& s) { s.release_claim(); });
  }

  std::vector<std::uint16_t> order_queue(std::uint32_t unit) {
    if (unit >= kUnitSlots || !session.order_queue) return {};
    std::array<std::uint16_t, kQueueCells> cells{};
    std::uint32_t count = 0;
    if (session.order_queue(unit, cells.data(), kQueueCells, &count) != 0) return {};
    return {cells.begin(), cells.begin() + std::min(count, kQueueCells)};
  }

  bool any_order_queued() {
    if (!session.order_queue) return false;
    for (std::uint32_t unit = 0; unit < kUnitSlots; ++unit) {
      std::uint32_t count = 0;
      if (session.order_queue(unit, nullptr, 0, &count) == 0 && count > 0) return true;
    }
    return false;
  }

  void step_order_queue_markers() {
    ++marker_tick;
    if (marker_tick % kMarkerPeriod != 0) return;
    presentation::OrderQueueMarkers markers;
    const bool order_queue_on = session.rules && (session.rules() & settings::kOrderQueueRule) != 0;
    if (allowed() && order_queue_on && any_order_queued() && session.peek) {
      const auto read =
          assistance::read_order_queue_markers(session.peek, [this](std::uint16_t unit) { return order_queue(unit); });
      if (read) markers = *read;
    }
    if (markers == shown_markers) return;
    shown_markers = markers;
    on_main([markers = std::move(markers)](State& s) {
      if (s.hooks.show_markers) s.hooks.show_markers(markers);
    });
  }

  std::uint32_t engine_rules() const {
    return settings != nullptr ? settings::engine_rules_for_run(*settings, ctx.validation) : 0;
  }
};

AssistanceInWindow::AssistanceInWindow(LiveContext& context, settings::SettingsStore* settings)
    : state_(std::make_shared<State>(context, settings)) {}

AssistanceInWindow::~AssistanceInWindow() = default;

AssistanceInWindow::Hooks& AssistanceInWindow::hooks() { return state_->hooks; }

void AssistanceInWindow::set_session(AssistedSession session) { state_->session = std::move(session); }

void AssistanceInWindow::attach(std::function<void()>& step_modern, std::function<void()>& step_order_queue_markers) {
  std::weak_ptr<State> w = state_;
  step_modern = [w] {
    if (auto s = w.lock()) s->step_modern();
  };
  step_order_queue_markers = [w] {
    if (auto s = w.lock()) s->step_order_queue_markers();
  };
}

assistance::SharedPointer& AssistanceInWindow::pointer() { return state_->pointer; }

void AssistanceInWindow::start(const hotkeys::ModernCommand& command) {
  State& s = *state_;
  const bool claimed = takes_pointer(command);
  if (claimed) {
    ++s.pointer_claims;
    if (s.hooks.set_synthetic_until) s.hooks.set_synthetic_until(s.ctx.clock->uptime_seconds() + kPointerSeconds);
  }
  s.ctx.queue->post([w = s.weak(), command, claimed] {
    auto live = w.lock();
    if (!live) return;
    if (!live->begin(command, claimed) && claimed) live->on_main([](State& m) { m.release_claim(); });
  });
}

void AssistanceInWindow::set_modern_hotkeys(bool on) {
  State& s = *state_;
  // Kept in every run, a diagnostic one included.
  if (s.settings != nullptr) settings::store_modern_hotkeys(*s.settings, on);
  if (s.hooks.release_held_input) s.hooks.release_held_input();
  if (s.hooks.set_modern_routing) s.hooks.set_modern_routing(on);
  apply_engine_rules();
}

void AssistanceInWindow::set_modern_paths(bool on) {
  State& s = *state_;
  if (s.settings != nullptr) settings::store_modern_paths(*s.settings, on);
  apply_engine_rules();
}

std::uint32_t AssistanceInWindow::engine_rules() const { return state_->engine_rules(); }

void AssistanceInWindow::apply_engine_rules() {
  State& s = *state_;
  const std::uint32_t rules = s.engine_rules();
  // Sessions made from now on start with it; the running one takes it on
  // its queue (refused without a world, which then starts with the default).
  ov_bridge::live_default_rules(rules);
  s.ctx.queue->post([w = s.weak(), rules] {
    auto live = w.lock();
    if (live && live->ctx.session != nullptr) ov_bridge::live_set_rules(live->ctx.session, rules);
  });
}

void AssistanceInWindow::step_modern() { state_->step_modern(); }

void AssistanceInWindow::step_order_queue_markers() { state_->step_order_queue_markers(); }

bool AssistanceInWindow::modern_allowed() { return state_->allowed(); }

std::optional<assistance::GameSnapshot> AssistanceInWindow::modern_snapshot() { return state_->snapshot(); }

std::vector<std::uint16_t> AssistanceInWindow::order_queue(std::uint32_t unit) { return state_->order_queue(unit); }

bool AssistanceInWindow::any_order_queued() { return state_->any_order_queued(); }

const assistance::ModernJob* AssistanceInWindow::job() const { return state_->job ? &*state_->job : nullptr; }

const presentation::OrderQueueMarkers& AssistanceInWindow::shown_markers() const { return state_->shown_markers; }

// --- The shortcuts file -------------------------------------------------------------------------

std::optional<std::string> load_key_bindings(hotkeys::HotkeyRouter& router, const std::string& path) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return std::nullopt;
  hotkeys::KeyBindings bindings;
  if (auto loaded = hotkeys::load_bindings(bindings, path); !loaded) return loaded.error().full_text();
  auto installer = router.prepare_installation(std::move(bindings));
  if (!installer) return installer.error().full_text();
  (*installer)();
  return std::nullopt;
}

hotkeys::BindingsDraft::Prepare editor_installation(std::weak_ptr<const void> window, hotkeys::HotkeyRouter* router) {
  return [window = std::move(window), router](const hotkeys::KeyBindings& table)
             -> hotkeys::Result<hotkeys::HotkeyRouter::Installer, hotkeys::BindingError> {
    if (window.expired() || router == nullptr) {
      return hotkeys::fail(hotkeys::BindingError::of(hotkeys::BindingError::Kind::write_failed));
    }
    return router->prepare_installation(table);
  };
}

}  // namespace ostvar::live
