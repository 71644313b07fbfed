/*
 * Turns live input events into frame-stamped JSON items, writes them to a file, and feeds them
 * back to a session from such a file. While recording is on, items pile up in order in
 * InputRecording, and export_to() serialises them. In the other direction read_recording() loads
 * the text, parse_recording() checks every item, and InputReplay releases the events frame by
 * frame. input_event_from_json() serves both the check and the replay, so the two agree on what an
 * event is. Frames must not go backwards, because the replay walks the items with a single cursor.
 */
#include "Ostvar/input/input_recording.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"

namespace ostvar::input {

namespace {

// An exported recording is read whole; far more than hours of input.
constexpr std::uint64_t kRecordingLimit = 64ull << 20;

// Gives none for an absent key, a non-integer such as 1.0, or a value outside [low, high]. The
// bounds must fit in an int, since the result is narrowed without another check, and high must not
// be negative, since it is cast to unsigned below.
std::optional<int> integer(const nlohmann::json& record, const char* key, std::int64_t low, std::int64_t high) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number_integer()) return std::nullopt;
  std::int64_t value = 0;
  // nlohmann counts unsigned values as integers too. They are compared while still unsigned,
  // because 18446744073709551615 read as signed would become -1 and could pass a range that allows
  // negatives.
  if (found->is_number_unsigned()) {
    const auto u = found->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(high)) return std::nullopt;
    value = static_cast<std::int64_t>(u);
  } else {
    value = found->get<std::int64_t>();
  }
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// Numbers and strings are not converted: 1 or "true" gives none.
std::optional<bool> boolean(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// The items stay empty, so a fault in a late item discards the good ones before it as well.
ReadRecording failed(const std::string& name, const std::string& what) {
  ReadRecording r;
  r.error = name + ": " + what;
  return r;
}

}  // namespace

// Status 0 and status 128 both give 129; status 129 gives 130.
std::uint64_t input_due_frame(std::uint64_t status_frames) {
  return std::max<std::uint64_t>(status_frames + 1, kFirstInputFrame);
}

// With no recording running, a barrier at frame 128 gives false and one at 129 gives true.
bool record_button_acts(std::uint64_t barrier_frame, bool recording) {
  return recording || barrier_frame > kRecordingFirstFrames;
}

std::vector<RecordedInput> held_key_items(std::vector<int> held_keys, std::uint64_t frame) {
  // std::unique removes only neighbouring duplicates, so the sort must come first. Keys {65, 16,
  // 65} at frame 40 become presses of 16 and then 65, both due at 129.
  std::sort(held_keys.begin(), held_keys.end());
  held_keys.erase(std::unique(held_keys.begin(), held_keys.end()), held_keys.end());
  std::vector<RecordedInput> items;
  items.reserve(held_keys.size());
  const std::uint64_t due = std::max(frame, input_due_frame(0));
  for (const int key : held_keys) items.push_back({due, LiveInputEvent::key(key, true).to_json()});
  return items;
}

// Any missing or badly typed field rejects the whole record instead of being given a default.
// Members it does not look for are ignored.
std::optional<LiveInputEvent> input_event_from_json(const nlohmann::json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto kind = event.find("kind");
  if (kind == event.end() || !kind->is_string()) return std::nullopt;
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  const std::string k = kind->get<std::string>();
  if (k == "mouse") {
    // The message must lie between MouseMove and RightUp, both included.
    const auto msg = integer(event, "msg", static_cast<int>(Message::MouseMove), static_cast<int>(Message::RightUp));
    const auto x = integer(event, "x", kLow, kHigh);
    const auto y = integer(event, "y", kLow, kHigh);
    const auto wparam = integer(event, "wParam", 0, kHigh);
    if (!msg || !x || !y || !wparam) return std::nullopt;
    bool cancel = false;
    // This is the one optional field: absent means false, but if it is present and not a boolean
    // the event is refused.
    if (event.contains("cancel")) {
      const auto c = boolean(event, "cancel");
      if (!c) return std::nullopt;
      cancel = *c;
    }
    LiveInputEvent e;
    e.kind = LiveInputEvent::Kind::mouse;
    e.msg = *msg;
    e.x = *x;
    e.y = *y;
    e.wparam = *wparam;
    e.cancel = cancel;
    return e;
  }
  if (k == "key") {
    const auto vkey = integer(event, "vkey", 0, 255);
    const auto down = boolean(event, "down");
    if (!vkey || !down) return std::nullopt;
    return LiveInputEvent::key(*vkey, *down);
  }
  if (k == "page") {
    const auto next = boolean(event, "next");
    if (!next) return std::nullopt;
    return LiveInputEvent::page(*next);
  }
  return std::nullopt;
}

// Calling this during a recording also starts over with no items. stop() leaves the items in
// place, so they can still be exported afterwards.
void InputRecording::start() {
  items_.clear();
  active_ = true;
}

void InputRecording::stop() { active_ = false; }

// Neither the frame order nor the event is checked here. Callers must pass frames from 129 on that
// never decrease, or parse_recording() will refuse the exported file.
void InputRecording::add(std::uint64_t frame, const nlohmann::json& event) {
  if (active_) items_.push_back({frame, event});
}

nlohmann::json InputRecording::to_json() const {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& item : items_) items.push_back(item.to_json());
  return {{"format", kRecordingFormat}, {"version", kRecordingVersion}, {"items", std::move(items)}};
}

std::optional<std::string> InputRecording::export_to(const std::string& path) const {
  const std::string text = to_json().dump(1) + "\n";
  // The bytes are a view into `text`, which has to live until the write returns.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const int error = ov_common::file_io::write(path, std::span<const std::uint8_t>(bytes, text.size()));
  if (error != 0) return ov_common::file_io::write_error(path, error);
  return std::nullopt;
}

// Checks run from the outside in and stop at the first fault, so the error names a single place,
// counting items from 0.
ReadRecording parse_recording(const nlohmann::json& recording, const std::string& name) {
  if (!recording.is_object()) return failed(name, "not a recording (a JSON object is expected)");
  const auto format = recording.find("format");
  // Comparing JSON values also covers the type: a "format" that is a number is simply unequal, as
  // is a "version" given as the string "1".
  if (format == recording.end() || *format != kRecordingFormat)
    return failed(name, std::string("not a recording (\"format\" is not \"") + kRecordingFormat + "\")");
  const auto version = recording.find("version");
  if (version == recording.end() || *version != kRecordingVersion)
    return failed(name, "recording version " + (version == recording.end() ? std::string("missing") : version->dump()) +
                            ", only " + std::to_string(kRecordingVersion) + " is read");
  const auto items = recording.find("items");
  if (items == recording.end() || !items->is_array()) return failed(name, "\"items\" is not a list");
  ReadRecording r;
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const auto& item = (*items)[i];
    const std::string where = "item " + std::to_string(i) + ": ";
    if (!item.is_object()) return failed(name, where + "not an object");
    const auto frame = item.find("frame");
    // The sign is tested on the signed reading, so a number too large for it, such as
    // 9223372036854775808, comes out negative and is refused as well.
    if (frame == item.end() || !frame->is_number_integer() || frame->get<std::int64_t>() < 0)
      return failed(name, where + "\"frame\" is not a frame number");
    const auto f = frame->get<std::uint64_t>();
    if (f < input_due_frame(0)) return failed(name, where + "frame " + std::to_string(f) + " is before frame 129");
    // Equal frames are allowed, since several events may be due at once: 200, 200, 201 passes,
    // while 200, 199 fails.
    if (f < previous)
      return failed(name, where + "frame " + std::to_string(f) + " comes after frame " + std::to_string(previous));
    const auto event = item.find("event");
    if (event == item.end() || !input_event_from_json(*event))
      return failed(name, where + "\"event\" is not an input event");
    previous = f;
    // The decoded event served only as a check; the JSON itself is kept, and due_by() decodes it
    // again.
    r.items.push_back({f, *event});
  }
  return r;
}

ReadRecording read_recording(const std::string& path) {
  const auto parsed = ov_common::json_reader::read(path, kRecordingLimit, "a recording");
  if (!parsed.ok()) {
    ReadRecording r;
    r.error = parsed.problem;
    return r;
  }
  return parse_recording(parsed.value, path);
}

// The items must be in ascending frame order, as parse_recording() ensures for those it returns.
InputReplay::InputReplay(std::vector<RecordedInput> items) : items_(std::move(items)) {}

// The cursor moves forward only. With items at 129, 129 and 131, due_by(130) returns the first
// two, and due_by(131) then returns the third. An item that does not decode is skipped, but the
// cursor still passes it, so finished() can become true.
std::vector<LiveInputEvent> InputReplay::due_by(std::uint64_t next_frame) {
  std::vector<LiveInputEvent> due;
  while (next_ < items_.size() && items_[next_].frame <= next_frame) {
    if (auto event = input_event_from_json(items_[next_].event)) due.push_back(*event);
    ++next_;
  }
  return due;
}

}  // namespace ostvar::input
