// The modern assistance and the player's shortcuts as the live window serves
// them. A modern command from the keyboard becomes a job that plays
// synthetic input into the running game, at most one at a time, stepped
// once after every frame the loop advances; the markers of queued orders
// are refreshed every fourth frame and handed to the game view only when
// they changed; the two switches (modern shortcuts, better paths) are kept
// in the settings and turned into the engine's rules word. The shortcuts
// file is loaded into the key router, and the key-bindings editor installs
// its tables through the router while the window exists.
//
// Threads: start, the switches and the key bindings run on the main thread;
// the job, the planner, the markers and every session call on the live
// queue (the window's hooks are reached through the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"
#include "Ostvar/assistance/modern_commands.hpp"
#include "Ostvar/assistance/modern_job.hpp"
#include "Ostvar/input/bindings_draft.hpp"
#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/input/view_input.hpp"
#include "Ostvar/presentation/markers.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/settings/settings_store.hpp"

namespace ostvar::live {

// What the assistance asks of the running session, on the live queue. The
// window's answers come from the bridge (session_reads); tests may replace
// any of them.
struct AssistedSession {
  // Modern input may reach the session now: playing, not validating, not
  // stopped, no legacy screen open.
  std::function<bool()> allowed;
  // Hands one synthetic input event to the game; true when it took it.
  std::function<bool(const input::LiveInputEvent&)> deliver;
  std::function<std::uint32_t()> pending_input;
  std::function<std::uint64_t()> frames;
  // Spans of the engine's memory, one after another; none when refused.
  assistance::ConcatenatedReader peek;
  // The picture of the game the planner chooses targets in.
  std::function<std::optional<assistance::GameSnapshot>()> snapshot;
  // A unit's queued cells: the bridge's status, up to `capacity` cells in
  // `out` (none: only the count) and their count.
  std::function<int(std::uint32_t unit, std::uint16_t* out, std::uint32_t capacity, std::uint32_t* count)> order_queue;
  // The session's rules word (0 without a session).
  std::function<std::uint32_t()> rules;
};

// The bridge's answers for the context's current session.
AssistedSession session_reads(LiveContext& context);

// The router's command as the view carries it, and back (none for a group
// outside 1 to 9).
input::ModernCommand view_command(const hotkeys::ModernCommand& command);
std::optional<hotkeys::ModernCommand> router_command(const input::ModernCommand& command);

// The commands that move the pointer to a target they choose.
bool takes_pointer(const hotkeys::ModernCommand& command);

class AssistanceInWindow {
 public:
  // The window's side, called on the main thread; each may be left unset.
  struct Hooks {
    // The pointer is driven by the assistance until this uptime (0: given back).
    std::function<void(double until)> set_synthetic_until;
    // New order-queue markers for the map.
    std::function<void(const presentation::OrderQueueMarkers& markers)> show_markers;
    // Lets go of the mouse button and the keys held in the game view.
    std::function<void()> release_held_input;
    // Whether the key router sends modern commands.
    std::function<void(bool enabled)> set_modern_routing;
  };

  // How long a targeted command owns the pointer at most.
  static constexpr double kPointerSeconds = 3.0;
  // The markers are read on every this many steps of the frame loop.
  static constexpr std::uint64_t kMarkerPeriod = 4;
  // The units whose order queues are looked at.
  static constexpr std::uint32_t kUnitSlots = 800;
  // The cells of one unit's queue read at most.
  static constexpr std::uint32_t kQueueCells = 8;

  // `settings` (may be none) keeps the two switches; the context, its clock,
  // queue and main thread outlive this object's work.
  AssistanceInWindow(LiveContext& context, settings::SettingsStore* settings);
  ~AssistanceInWindow();
  AssistanceInWindow(const AssistanceInWindow&) = delete;
  AssistanceInWindow& operator=(const AssistanceInWindow&) = delete;

  Hooks& hooks();
  // Before the first command: the session's answers (default: the bridge's).
  void set_session(AssistedSession session);
  // Points the frame loop's two steps at this object (they do nothing once
  // it is gone).
  void attach(std::function<void()>& step_modern, std::function<void()>& step_order_queue_markers);
  // The player's pointer on the legacy screen, written by the game view.
  assistance::SharedPointer& pointer();

  // --- Main thread.
  // A modern command from the keyboard: played when no other one is and the
  // game runs, dropped otherwise (never queued).
  void start(const hotkeys::ModernCommand& command);
  void set_modern_hotkeys(bool on);
  void set_modern_paths(bool on);
  // The rules word of the switches (0 in validation mode): for sessions made
  // from now on, and for the running one.
  void apply_engine_rules();
  std::uint32_t engine_rules() const;

  // --- Live queue.
  void step_modern();
  void step_order_queue_markers();
  bool modern_allowed();
  std::optional<assistance::GameSnapshot> modern_snapshot();
  // The cells queued for a unit (empty outside 0 to 799 or when refused).
  std::vector<std::uint16_t> order_queue(std::uint32_t unit);
  bool any_order_queued();
  // The job being played (none between jobs).
  const assistance::ModernJob* job() const;
  const presentation::OrderQueueMarkers& shown_markers() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// --- The shortcuts file -------------------------------------------------------------------------

// Loads the bindings file into the router. A missing file is no error (the
// router keeps its table); an unreadable, invalid or conflicting one leaves
// the router's table as it was and answers the text to show the player.
std::optional<std::string> load_key_bindings(hotkeys::HotkeyRouter& router, const std::string& path);

// The editor's way to install a table: the router's installation while
// `window` is alive, and write_failed once it is gone.
hotkeys::BindingsDraft::Prepare editor_installation(std::weak_ptr<const void> window, hotkeys::HotkeyRouter* router);

}  // namespace ostvar::live
