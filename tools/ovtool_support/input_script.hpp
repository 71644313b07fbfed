// Host input for `ovtool step|census|save|resume --input SCRIPT`: a text file
// of mouse and key events by frame, turned into the host input record of each
// input step and checked by the engine exactly as the host's input is.
//
// One event per line, `#` starts a comment, blank lines are ignored:
//
//   FRAME move X Y                   the mouse moves to pixel (X, Y)
//   FRAME left|right down|up X Y     a button goes down or up at (X, Y)
//   FRAME left double X Y            a double click at (X, Y)
//   FRAME key down|up KEY            a key: a name (shift, ctrl, alt, escape,
//                                    enter, space, tab, delete, up, down, left,
//                                    right, f1 to f12, plus, minus), a single
//                                    letter or digit (its key: 1 is the key
//                                    of the digit 1), or a virtual key by its
//                                    number 0 to 255 in two digits or more
//                                    (49, the key of 1; 09, Tab)
//   capture texts | capture sounds   text or sound requests are only logged
//
// Frames run from 1 (frame 0 is the start phase) and may not go back. The
// events of a frame reach the window procedure in phase 2 in the order given;
// a key stays held (in the key-state table of phases 2 and 3) from its frame
// down to the frame it goes up; the cursor stays where the last event put it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/host_input.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"
#include "util/expected.hpp"

namespace ovtool {

struct ScriptEvent {
  enum class Kind { Move, LeftDown, LeftUp, LeftDouble, RightDown, RightUp, KeyDown, KeyUp };
  Kind kind = Kind::Move;
  ov_core::u32 x = 0;
  ov_core::u32 y = 0;
  ov_core::u32 key = 0;
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

// The window message of a mouse event (`host_input`'s numbers); none for a
// key event or a kind this does not know.
std::optional<ov_core::u32> mouse_message_of(ScriptEvent::Kind kind);

struct ScriptError {
  std::size_t line = 0;  // 1-based
  std::string text;
  friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

// The input of one frame: the messages of phase 2, and the cursor and key
// states of both phases.
struct FrameHostInput {
  std::vector<ov_core::player::InputMessage> messages;
  std::vector<ov_core::host_input::KeyState> keys;
  bool cursor = false;
  ov_core::u32 x = 0;
  ov_core::u32 y = 0;
  // The host record of phase 2 or 3 over these lists.
  ov_core::host_input::Record record(ov_core::u32 phase, ov_core::u32 capture_flags) const;
};

struct InputScript {
  std::map<ov_core::u32, std::vector<ScriptEvent>> frames;
  bool capture_texts = false;
  bool capture_sounds = false;

  ov_core::u32 capture_flags() const;
  // What the host gives in frame `frame`, with the keys and the cursor the
  // earlier frames left.
  FrameHostInput at(ov_core::u32 frame) const;
  friend bool operator==(const InputScript&, const InputScript&) = default;
};

// Replays a script frame after frame: each call gives what `at` gives, and
// frames asked in increasing order (or the same frame again) visit each event
// of the script once, so a replay costs what the script holds. An earlier
// frame starts the replay over.
class ScriptReplay {
 public:
  explicit ScriptReplay(const InputScript& script);
  FrameHostInput at(ov_core::u32 frame);

 private:
  using Frames = std::map<ov_core::u32, std::vector<ScriptEvent>>;
  const InputScript* script_;
  Frames::const_iterator next_;  // the first frame not folded into the state below
  std::map<ov_core::u32, bool> held_;
  bool cursor_ = false;
  ov_core::u32 x_ = 0;
  ov_core::u32 y_ = 0;
};

// A virtual key as a script writes it: its name ("escape", "f1", "a", "1"),
// else its number in two digits or more ("08"); read back, the same key.
std::string key_name(ov_core::u32 key);

// The keys a script may hold beyond every virtual key the engine's input
// step takes: those its reader takes, such as a session of the live game
// (`ovtool live`); a key it does not take is refused with its line when the
// script is read, not at its frame.
struct KeyFilter {
  std::function<bool(ov_core::u32)> takes;  // empty: every key
  std::string taker;                        // "the live game", as a refusal names the reader
};

ov_core::Expected<InputScript, ScriptError> parse_input_script(std::string_view text, const KeyFilter& keys = {});

}  // namespace ovtool
