/*
 * Parses an input script into events by frame, and replays them as the messages, cursor and held
 * keys of each frame. The parser checks each line in turn and stops at the first error, so the
 * replay works on frames in order and positions within range. ScriptReplay folds the frames
 * already passed into its own state and applies the asked frame to copies of it. The result owns
 * its lists, and the host record made from it only points into them, so it must outlive the
 * record.
 */
#include "input_script.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <functional>
#include <iterator>
#include <utility>

#include "common/input_codes.hpp"
#include "common/shown_text.hpp"

namespace ovtool {

namespace {

using ov_core::u32;
namespace hi = ov_core::host_input;
using ov_common::code;
using ov_common::VirtualKey;
using ov_common::WindowMessage;

// The words are views into the line, so the text behind it must stay alive while they are used.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) ++i;
    std::size_t j = i;
    while (j < line.size() && std::isspace(static_cast<unsigned char>(line[j])) == 0) ++j;
    // Spaces at the end of a line leave j equal to i, and no empty word is added.
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<u32> number(std::string_view s) {
  u32 v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be digits: "12a" stops early and is refused, as are a sign and a value too
  // large for 32 bits, while "007" reads as 7.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for a negative char, which a
  // byte above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The keys known by name.
constexpr std::array<std::pair<const char*, VirtualKey>, 14> kKeyNames = {{{"tab", VirtualKey::Tab},
                                                                           {"enter", VirtualKey::Enter},
                                                                           {"shift", VirtualKey::Shift},
                                                                           {"ctrl", VirtualKey::Control},
                                                                           {"alt", VirtualKey::Alt},
                                                                           {"escape", VirtualKey::Escape},
                                                                           {"space", VirtualKey::Space},
                                                                           {"left", VirtualKey::Left},
                                                                           {"up", VirtualKey::Up},
                                                                           {"right", VirtualKey::Right},
                                                                           {"down", VirtualKey::Down},
                                                                           {"delete", VirtualKey::Delete},
                                                                           {"plus", VirtualKey::KeypadPlus},
                                                                           {"minus", VirtualKey::KeypadMinus}}};

// A virtual key by name (a name of kKeyNames, f1 to f12, a single letter or
// digit: the digit's key) or by its number 0 to 255 written in two digits
// or more (08 for 8), a single digit being the digit's key.
std::optional<u32> key_of(std::string_view word) {
  const std::string w = lower(word);
  for (const auto& [name, key] : kKeyNames) {
    if (w == name) return code(key);
  }
  if (w.size() == 1 && std::isalnum(static_cast<unsigned char>(w[0])) != 0) {
    // Letters and digits have their upper-case character as key code: "a" gives 65 and "1" gives
    // 49, not key 1.
    return static_cast<u32>(std::toupper(static_cast<unsigned char>(w[0])));
  }
  if (w.size() >= 2 && w[0] == 'f') {
    const auto n = number(std::string_view(w).substr(1));
    // The test for '0' refuses "f01", so each function key has one spelling; "f12" gives F1 + 11.
    if (n && *n >= 1 && *n <= 12 && w[1] != '0') return code(VirtualKey::F1) + *n - 1;
  }
  // A single digit has already returned above as the digit's key, so a number here has two or
  // three digits: "08" is key 8 and "049" is key 49.
  if (const auto n = number(word); n && w.size() <= 3 && *n <= hi::kMaxKey) return n;
  return std::nullopt;
}

}  // namespace

std::string key_name(u32 key) {
  for (const auto& [name, named] : kKeyNames) {
    if (code(named) == key) return name;
  }
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    return std::string(1, static_cast<char>(std::tolower(static_cast<int>(key))));
  }
  if (key >= code(VirtualKey::F1) && key < code(VirtualKey::F1) + 12)
    return "f" + std::to_string(key - code(VirtualKey::F1) + 1);
  // The leading zero keeps the name readable by key_of as the same key: key 8 becomes "08", since
  // "8" would be read as the digit's key, 56.
  return (key < 10 ? "0" : "") + std::to_string(key);
}

namespace {

// The keys `takes` takes, as a script names them.
std::string keys_taken(const std::function<bool(u32)>& takes) {
  std::string out;
  for (u32 key = 0; key <= hi::kMaxKey; ++key) {
    if (!takes(key)) continue;
    if (!out.empty()) out += ", ";
    out += key_name(key);
  }
  return out;
}

ScriptError error(std::size_t line, std::string text) { return ScriptError{line, std::move(text)}; }

// The host messages an event gives: a button also gives the move to its position.
std::size_t message_count(const ScriptEvent& e) {
  using K = ScriptEvent::Kind;
  // This count must match what ScriptReplay::at pushes for the same event, or the parser's limit
  // on a frame's messages would no longer hold for the replay.
  return e.kind == K::Move || e.kind == K::KeyDown || e.kind == K::KeyUp ? 1 : 2;
}

}  // namespace

u32 InputScript::capture_flags() const {
  return (capture_texts ? hi::kFlagTexts : 0) | (capture_sounds ? hi::kFlagSounds : 0);
}

hi::Record FrameHostInput::record(u32 phase, u32 capture) const {
  hi::Record r;
  r.flags = capture | (cursor ? hi::kFlagCursor : 0);
  r.x = x;
  r.y = y;
  // Only phase 2 gets the messages, so they are not delivered twice in a frame; the cursor and the
  // keys go into the record whatever the phase.
  if (phase == 2 && !messages.empty()) {
    // The record borrows this storage: the lists must not be changed or destroyed while it is in
    // use.
    r.messages = messages.data();
    r.message_count = static_cast<u32>(messages.size());
  }
  if (!keys.empty()) {
    r.keys = keys.data();
    r.key_count = static_cast<u32>(keys.size());
  }
  return r;
}

std::optional<u32> mouse_message_of(ScriptEvent::Kind kind) {
  using K = ScriptEvent::Kind;
  switch (kind) {
    case K::Move:
      return code(WindowMessage::MouseMove);
    case K::LeftDown:
      return code(WindowMessage::LeftDown);
    case K::LeftUp:
      return code(WindowMessage::LeftUp);
    case K::LeftDouble:
      return code(WindowMessage::LeftDoubleClick);
    case K::RightDown:
      return code(WindowMessage::RightDown);
    case K::RightUp:
      return code(WindowMessage::RightUp);
    case K::KeyDown:
    case K::KeyUp:
      break;
  }
  return std::nullopt;
}

namespace {

// The message of an event, and what it leaves: the keys held, the cursor.
ov_core::player::InputMessage apply(const ScriptEvent& e, std::map<u32, bool>& held, bool& cursor, u32& x, u32& y) {
  using K = ScriptEvent::Kind;
  // Y goes in the high 16 bits and X in the low 16: X 10 and Y 2 give 0x0002000A. The parser's
  // range check on positions keeps X out of Y's half.
  const u32 position = (e.y << 16) | e.x;
  switch (e.kind) {
    case K::KeyDown:
      held[e.key] = true;
      return {code(WindowMessage::KeyDown), e.key, 0};
    case K::KeyUp:
      // Erasing, not storing false, keeps only held keys in the map; a key that goes up without
      // having gone down changes nothing here but still gives its message.
      held.erase(e.key);
      return {code(WindowMessage::KeyUp), e.key, 0};
    default:
      // Any mouse event, a button included, makes the cursor known, and it stays so for later
      // frames.
      cursor = true;
      x = e.x;
      y = e.y;
      return {mouse_message_of(e.kind).value_or(0), 0, position};
  }
}

}  // namespace

// Builds a new replay and walks the script from its first frame on each call; for a run of frames,
// one ScriptReplay kept by the caller avoids the repeated walk.
FrameHostInput InputScript::at(u32 frame) const { return ScriptReplay(*this).at(frame); }

// Holds a pointer and an iterator into the script, which must outlive the replay.
ScriptReplay::ScriptReplay(const InputScript& script) : script_(&script), next_(script.frames.begin()) {}

FrameHostInput ScriptReplay::at(u32 frame) {
  // Asked for an earlier frame than the state holds: start over.
  if (next_ != script_->frames.begin() && std::prev(next_)->first >= frame) {
    // Frames before next_ are already in the state and cannot be taken out. With script frames 2,
    // 5 and 9 and next_ at 9, asking for 5 starts over, while 6 or 9 carries on.
    next_ = script_->frames.begin();
    held_.clear();
    cursor_ = false;
    x_ = 0;
    y_ = 0;
  }
  // The frames before this one leave their keys and cursor.
  for (; next_ != script_->frames.end() && next_->first < frame; ++next_) {
    // Only the effect on keys and cursor counts here; the messages belong to frames already passed
    // and are dropped.
    for (const ScriptEvent& e : next_->second) (void)apply(e, held_, cursor_, x_, y_);
  }
  FrameHostInput out;
  out.cursor = cursor_;
  out.x = x_;
  out.y = y_;
  // The asked frame works on copies of the keys and cursor and does not move next_, so asking for
  // it again gives the same result.
  std::map<u32, bool> held = held_;
  if (next_ != script_->frames.end() && next_->first == frame) {
    for (const ScriptEvent& e : next_->second) {
      using K = ScriptEvent::Kind;
      const ov_core::player::InputMessage m = apply(e, held, out.cursor, out.x, out.y);
      // A button at a position is preceded by the move there, as the host sends it.
      if (e.kind != K::Move && e.kind != K::KeyDown && e.kind != K::KeyUp) {
        out.messages.push_back({code(WindowMessage::MouseMove), 0, (e.y << 16) | e.x});
      }
      out.messages.push_back(m);
    }
  }
  for (const auto& [key, down] : held) {
    // The table shows the keys as the whole frame leaves them: a key that goes down and up within
    // one frame gives both messages but no entry here. The map's order makes the entries ascend by
    // key.
    if (down) out.keys.push_back({key, 0x8000});
  }
  return out;
}

ov_core::Expected<InputScript, ScriptError> parse_input_script(std::string_view text, const KeyFilter& keys) {
  InputScript script;
  std::size_t line_number = 0;
  u32 last_frame = 0;
  u32 counted_frame = 0;
  std::size_t frame_messages = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so an error names the line as an editor shows it.
    ++line_number;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline: find then gives npos, the line is the whole rest, and the
    // text becomes empty, which ends the loop. A carriage return before the newline is dropped as
    // white space by words_of.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto w = words_of(line);
    if (w.empty()) continue;
    using Unexpected = ov_core::Unexpected<ScriptError>;
    if (lower(w[0]) == "capture") {
      if (w.size() == 2 && lower(w[1]) == "texts") {
        script.capture_texts = true;
      } else if (w.size() == 2 && lower(w[1]) == "sounds") {
        script.capture_sounds = true;
      } else {
        return Unexpected(error(line_number, "capture takes texts or sounds"));
      }
      // A capture line holds for the whole script and leaves last_frame alone, so it may stand
      // anywhere among the events.
      continue;
    }
    const auto frame = number(w[0]);
    if (!frame || *frame == 0) {
      return Unexpected(error(line_number, "a line starts with a frame number from 1, or with capture"));
    }
    // An equal frame number is accepted, which is how one frame gets several events.
    if (*frame < last_frame) {
      return Unexpected(
          error(line_number, "frame " + std::to_string(*frame) + " comes after frame " + std::to_string(last_frame)));
    }
    last_frame = *frame;
    if (w.size() < 2) return Unexpected(error(line_number, "frame " + std::to_string(*frame) + " has no event"));
    const std::string what = lower(w[1]);
    ScriptEvent e;
    // 0 can stand for no position because word 0 is the frame number.
    std::size_t position_at = 0;  // index of X when the event takes a position
    using K = ScriptEvent::Kind;
    if (what == "move") {
      e.kind = K::Move;
      position_at = 2;
    } else if (what == "left" || what == "right") {
      // A missing action becomes an empty string, which matches no case below and so gets the
      // usual refusal instead of a read past the words.
      const std::string action = w.size() > 2 ? lower(w[2]) : "";
      const bool left = what == "left";
      if (action == "down") {
        e.kind = left ? K::LeftDown : K::RightDown;
      } else if (action == "up") {
        e.kind = left ? K::LeftUp : K::RightUp;
      } else if (action == "double" && left) {
        e.kind = K::LeftDouble;
      } else {
        return Unexpected(error(line_number, left ? "left takes down, up or double" : "right takes down or up"));
      }
      position_at = 3;
    } else if (what == "key") {
      const std::string action = w.size() > 2 ? lower(w[2]) : "";
      if (action != "down" && action != "up") return Unexpected(error(line_number, "key takes down or up"));
      if (w.size() != 4) return Unexpected(error(line_number, "key " + action + " takes one key"));
      const auto key = key_of(w[3]);
      if (!key) {
        return Unexpected(
            error(line_number, "unknown key " + ov_common::shown_text::quoted(w[3]) +
                                   " (a name, a letter, a digit, or a virtual key 0 to 255 in two digits or more)"));
      }
      // The filter function is tested before the call because calling an empty std::function
      // throws; an empty one lets every key through.
      if (keys.takes && !keys.takes(*key)) {
        return Unexpected(error(line_number, "key " + key_name(*key) + " is not one " + keys.taker +
                                                 " takes (it takes " + keys_taken(keys.takes) + ")"));
      }
      e.kind = action == "down" ? K::KeyDown : K::KeyUp;
      e.key = *key;
    } else {
      return Unexpected(error(line_number, "unknown event " + ov_common::shown_text::quoted(w[1])));
    }
    if (position_at != 0) {
      // The count must be exact, so extra words are refused too: move takes 4 words in all, and
      // left down takes 5.
      if (w.size() != position_at + 2) return Unexpected(error(line_number, what + " takes a position X Y"));
      const auto x = number(w[position_at]);
      const auto y = number(w[position_at + 1]);
      if (!x || !y || *x > hi::kMaxX || *y > hi::kMaxY) {
        return Unexpected(error(line_number, "the position must lie in the 800 x 600 picture"));
      }
      e.x = *x;
      e.y = *y;
    }
    // A frame's messages must fit one host record: a button counts twice,
    // for the move to its position before it.
    if (*frame != counted_frame) frame_messages = 0;
    // Since frame numbers cannot go back, one running count is enough. A left down and a key down
    // in the same frame make 2 + 1 = 3 messages.
    counted_frame = *frame;
    frame_messages += message_count(e);
    if (frame_messages > hi::kMaxMessages) {
      return Unexpected(error(line_number, "frame " + std::to_string(*frame) + " holds more than " +
                                               std::to_string(hi::kMaxMessages) + " input messages"));
    }
    // Events are appended in file order, which the replay keeps as the order of the messages.
    script.frames[*frame].push_back(e);
  }
  return script;
}

}  // namespace ovtool
