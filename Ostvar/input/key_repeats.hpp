// A held key's repeats told apart from its presses and releases. The window
// system repeats a held key as a release followed by a press, both stamped
// with the same time, and the platform marks most such pairs as repeats but
// not all (it misses the pair when the press reaches the program after the
// release is handled). An unmarked pair would let the key go and press it
// again: a screen acts on the release and the next screen sees a new press.
// A release with a time is therefore held back until the next key event
// shows whether a press of that key with the same time follows it (then the
// two are one repeat and the key stays down), or the view's short wait for
// that press ends (then it is the key's real release).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Ostvar/input/key_bindings.hpp"

namespace ostvar::input {

// A key going down (or repeating) or up, as the game view hands it on.
struct ViewKey {
  std::uint16_t code = 0;  // the key-bindings file's key code
  Modifiers modifiers = 0;
  bool down = false;
  bool repeat = false;  // a repeat of a key already down
  friend bool operator==(const ViewKey&, const ViewKey&) = default;
};

class KeyRepeats {
 public:
  // One key event of the platform: its repeat mark and its time in the
  // window system's milliseconds (0 when the event carries none, as a
  // program's own events: such a release is never held back). What goes on
  // to the view's input, in order: a release held back before it, then the
  // event itself, unless the event is a repeat's release (dropped) or a
  // release now held back.
  std::vector<ViewKey> take(const ViewKey& key, std::uint64_t time);
  // Whether a release waits for the press that may follow it.
  bool holding() const { return held_.has_value(); }
  // The wait ended with no press of the key: the release goes on.
  std::optional<ViewKey> flush();

 private:
  struct Held {
    ViewKey key;
    std::uint64_t time = 0;
  };
  std::optional<Held> held_;
  // The last release handed on, with its time: a press of that key stamped
  // with the same time is the second half of a repeat whose release came
  // too late to be held back.
  std::optional<Held> last_release_;
};

}  // namespace ostvar::input
