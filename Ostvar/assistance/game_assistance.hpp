// The modern assistance and the player's shortcuts in the game in play. A
// modern command from the keyboard becomes a job that plays synthetic input
// into the running game, at most one at a time, stepped once after every
// frame the loop advances; the markers of queued orders are refreshed every
// fourth frame and handed to the host only when they changed; the two
// switches (modern shortcuts, better paths) are kept in the settings and
// turned into the engine's rules word. The shortcuts file is loaded into the
// key router, and the key-bindings editor installs its tables through the
// router while the window exists.
//
// Threads: start, the switches and the key bindings run on the main thread;
// the job, the planner, the markers and every session call on the live
// queue (the host is reached through the main thread).
#pragma once

#include <cstdint>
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
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/settings/settings_store.hpp"

namespace ostvar::assistance {

// What the assistance asks of the running game, on the live queue.
class AssistedGame {
 public:
  virtual ~AssistedGame() = default;
  // Modern input may reach the game now: playing, not validating, not
  // stopped, no legacy screen open.
  virtual bool allowed() = 0;
  // Hands one synthetic input event to the game; true when it took it.
  virtual bool deliver(const input::LiveInputEvent& event) = 0;
  virtual std::uint32_t pending_input() = 0;
  virtual std::uint64_t frames() = 0;
  // Spans of the engine's memory, one after another; none when refused.
  virtual std::optional<std::vector<std::uint8_t>> peek(const std::vector<std::uint32_t>& addresses,
                                                        const std::vector<std::uint32_t>& lengths) = 0;
  // The picture of the game the planner chooses targets in (by default
  // read through peek).
  virtual std::optional<GameSnapshot> snapshot();
  // A unit's queued cells: up to `capacity` of them into `out` (none: only
  // the count); how many the unit has, or the session's failure.
  virtual session::Answer<std::uint32_t> order_queue(std::uint32_t unit, std::uint16_t* out,
                                                     std::uint32_t capacity) = 0;
  // The session's rules word (0 without a session).
  virtual std::uint32_t rules() = 0;
};

// The session's answers; the live game delivers input through its door (see
// LiveGame::program_input).
class SessionReads : public AssistedGame {
 public:
  explicit SessionReads(session::Session& session) : session_(session) {}
  bool allowed() override { return session_.accepts(session::InputSource::program) == session::InputRoute::game; }
  std::uint32_t pending_input() override { return session_.pending_input(); }
  std::uint64_t frames() override { return session_.frames(); }
  std::optional<std::vector<std::uint8_t>> peek(const std::vector<std::uint32_t>& addresses,
                                                const std::vector<std::uint32_t>& lengths) override;
  session::Answer<std::uint32_t> order_queue(std::uint32_t unit, std::uint16_t* out, std::uint32_t capacity) override {
    return session_.order_queue(unit, out, capacity);
  }
  std::uint32_t rules() override { return session_.rules(); }

 protected:
  session::Session& session_;
};

// Whether the assistance plays the command: every one but a group's centring
// whose key is not one of the digits 1 to 9.
bool is_command(const input::ModernCommand& command);

// The commands that move the pointer to a target they choose.
bool takes_pointer(const input::ModernCommand& command);

class GameAssistance {
 public:
  // How long a targeted command owns the pointer at most.
  static constexpr double kPointerSeconds = 3.0;
  // The markers are read on every this many steps of the frame loop.
  static constexpr std::uint64_t kMarkerPeriod = 4;
  // The units whose order queues are looked at.
  static constexpr std::uint32_t kUnitSlots = 800;
  // The cells of one unit's queue read at most.
  static constexpr std::uint32_t kQueueCells = 8;

  // `game` answers for the running game (it outlives this object's work);
  // `settings` (may be none) keeps the two switches; the session, its clock
  // and queue and the host outlive this object's work.
  GameAssistance(session::Session& session, session::Host& host, AssistedGame& game, settings::SettingsStore* settings);
  ~GameAssistance();
  GameAssistance(const GameAssistance&) = delete;
  GameAssistance& operator=(const GameAssistance&) = delete;

  // Before the first command: another game's answers (the tests' own).
  void set_game(AssistedGame& game);
  // The player's pointer on the legacy screen, written by the game view.
  SharedPointer& pointer();

  // --- Main thread.
  // A modern command from the keyboard or the view: played when no other
  // one is and the game runs, dropped otherwise (never queued), and at once
  // when it is no command (is_command).
  void start(const input::ModernCommand& command);
  void set_modern_hotkeys(bool on);
  void set_modern_paths(bool on);
  // The rules word of the switches (0 in validation mode): for sessions made
  // from now on, and for the running one.
  void apply_engine_rules();
  std::uint32_t engine_rules() const;

  // --- Live queue: the frame loop's two steps, and what the checks read.
  void step_modern();
  void step_order_queue_markers();
  bool modern_allowed();
  std::optional<GameSnapshot> modern_snapshot();
  // The cells queued for a unit (empty outside 0 to 799 or when refused).
  std::vector<std::uint16_t> order_queue(std::uint32_t unit);
  bool any_order_queued();
  // The job being played (none between jobs).
  const ModernJob* job() const;
  const presentation::OrderQueueMarkers& shown_markers() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// --- The shortcuts file -------------------------------------------------------------------------

// Loads the bindings file into the router. A missing file is no error (the
// router keeps its table); an unreadable, invalid or conflicting one leaves
// the router's table as it was and answers the text to show the player.
std::optional<std::string> load_key_bindings(input::HotkeyRouter& router, const std::string& path);

// The editor's way to install a table: the router's installation while
// `window` is alive, and write_failed once it is gone.
input::BindingsDraft::Prepare editor_installation(std::weak_ptr<const void> window, input::HotkeyRouter* router);

}  // namespace ostvar::assistance
