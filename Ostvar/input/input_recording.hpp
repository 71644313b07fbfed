// Recorded input: each input event the window hands to the session while it
// records, with the frame at which it takes effect, as the item
// {"frame": F, "event": E}. The recording collects the items, writes them out
// as JSON and reads them back; a replay hands each event to a new session
// just before the frame it is due at, so that the session runs the same
// frames as the one recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/input/view_input.hpp"

namespace ostvar::input {

// A recording starts only once the session has run this many frames (input
// before them is due at the frame after); stopping one is always possible.
inline constexpr std::uint64_t kRecordingFirstFrames = 128;
// The first frame whose input the legacy game sees outside play.
inline constexpr std::uint64_t kFirstInputFrame = 129;
inline constexpr const char* kRecordingLaterText = "Gravação disponível após o quadro 128";
inline constexpr const char* kRecordButtonTitle = "Nova gravação";
inline constexpr const char* kRecordingButtonTitle = "● Gravando entrada";
// The file an exported recording is written to, in the save folder.
inline constexpr const char* kRecordingFileName = "entrada-gravada.json";
// The format and version an exported recording carries.
inline constexpr const char* kRecordingFormat = "ostvar-entrada";
inline constexpr int kRecordingVersion = 1;

struct RecordedInput {
  std::uint64_t frame = 0;  // the frame at which the event takes effect
  nlohmann::json event;     // the live input event's keyed record
  nlohmann::json to_json() const { return {{"frame", frame}, {"event", event}}; }
  friend bool operator==(const RecordedInput&, const RecordedInput&) = default;
};

// The due frame of an input event arriving now: the status frames + 1, at
// least kFirstInputFrame.
std::uint64_t input_due_frame(std::uint64_t status_frames);

// Whether the record button, given the input barrier's frame, asks for a
// recording to start or stop (true) or shows kRecordingLaterText (false).
bool record_button_acts(std::uint64_t barrier_frame, bool recording);

// The items that open a recording for the keys already held: one key press
// per key at the input barrier's frame (at frame 129 when the barrier's is
// earlier: no input takes effect before it), in ascending key order, each
// key once.
std::vector<RecordedInput> held_key_items(std::vector<int> held_keys, std::uint64_t frame);

// The live input event of a keyed record as the game view makes them
// ("mouse" msg x y wParam [cancel], "key" vkey down, "page" next); none for a
// record that is not one (unknown kind, a missing field, a value out of range).
std::optional<LiveInputEvent> input_event_from_json(const nlohmann::json& event);

// The recording sink: collects items while it is on.
class InputRecording {
 public:
  // Begins a new recording (the previous items are dropped).
  void start();
  void stop();
  bool active() const { return active_; }
  // Kept only while active.
  void add(std::uint64_t frame, const nlohmann::json& event);
  const std::vector<RecordedInput>& items() const { return items_; }

  // {"format": kRecordingFormat, "version": 1, "items": [{"frame", "event"}...]}.
  nlohmann::json to_json() const;
  // Writes to_json() durably at `path`: the error text naming the file, or none.
  std::optional<std::string> export_to(const std::string& path) const;

 private:
  bool active_ = false;
  std::vector<RecordedInput> items_;
};

// A recording read back: its items, or the error naming the file and what
// is wrong with it (items empty).
struct ReadRecording {
  std::vector<RecordedInput> items;
  std::string error;
};
// The items of an exported recording: the format and version known, every
// event a live input event, the frames never going back and none before the
// first frame input can take effect at (129).
ReadRecording parse_recording(const nlohmann::json& recording, const std::string& name);
ReadRecording read_recording(const std::string& path);

// Hands a recording to a new session: before the session runs frame F, every
// event due at F (and any left behind) is taken, in recorded order.
class InputReplay {
 public:
  explicit InputReplay(std::vector<RecordedInput> items);
  // The events due at or before `next_frame`, each given once.
  std::vector<LiveInputEvent> due_by(std::uint64_t next_frame);
  bool finished() const { return next_ == items_.size(); }
  // The frame the last item is due at (0 without items).
  std::uint64_t last_frame() const { return items_.empty() ? 0 : items_.back().frame; }

 private:
  std::vector<RecordedInput> items_;
  std::size_t next_ = 0;
};

}  // namespace ostvar::input
