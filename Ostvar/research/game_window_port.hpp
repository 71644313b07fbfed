// What the research page's message bridge needs of the game window: the
// window is created on demand, driven by the live commands whose answer is
// the window's status table, and serves the self-checks and test-B sessions (input
// recording, the input barrier, synthetic gestures with the input focus
// taken, a picture of the game, legacy memory in validation mode). Every
// answer comes on the main thread, and never once the window is gone.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Ostvar/research/message_forms.hpp"
#include "Ostvar/session/commands.hpp"

namespace ostvar::research {

// A test-B plan's gesture: a click at a point of the 800 x 600 picture, else
// a key going down or up, else a change of the modifier keys; with the
// Control key held when `control` is set.
struct Gesture {
  bool control = false;
  std::optional<double> x;
  std::optional<double> y;
  bool right = false;
  bool double_click = false;
  std::optional<std::uint16_t> key_code;
  std::optional<bool> down;
};
// A "gesture" table as a Gesture; none when its "keyCode" is an integer
// outside 0 to 65535 (no key event can carry it).
std::optional<Gesture> read_gesture(const nlohmann::json& gesture);

class GameWindowPort {
 public:
  using Answer = std::function<void(const nlohmann::json& value)>;
  virtual ~GameWindowPort() = default;

  virtual GameWindowState state() const = 0;
  // Creates the window when there is none, for the first stage at normal
  // difficulty; the description of why it could not be made.
  virtual std::optional<std::string> open(bool validation, bool benchmark_input) = 0;
  virtual void bring_to_front() = 0;
  // A live command; the answer is the window's status table.
  virtual void perform(session::Command command, Answer status) = 0;
  virtual void set_recording(bool on) = 0;
  // The first frame at which input given after this call takes effect.
  virtual void input_barrier(std::function<void(std::uint64_t frame)> done) = 0;
  // The gesture with the input focus taken first: the barrier frame, or
  // none when the window could not take the focus.
  virtual void gesture(const Gesture& gesture, std::function<void(std::optional<std::uint64_t> frame)> done) = 0;
  // The self-check's input routine for `stage` ("press" or another): the
  // table {"frame", "recordingIndicator", "inputFocus"}, or an error text.
  virtual void record_native_smoke(
      const std::string& stage, std::function<void(nlohmann::json value, std::optional<std::string> error)> done) = 0;
  // The game picture as a PNG at `path`: {"path", "sha256", ...} or {"error"}.
  virtual void capture(const std::string& path, Answer answer) = 0;
  // Legacy memory: {"read_hex"} or {"error"}.
  virtual void read(std::uint32_t address, std::uint32_t size, Answer answer) = 0;
  // Pauses the game (no answer) and hides the window.
  virtual void pause_and_hide() = 0;
};

}  // namespace ostvar::research
