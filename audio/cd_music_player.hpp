// The CD music player: plays one of the game's two CD music tracks at a time
// and reports what happens as events. A small state machine driven by
// commands; the sound itself comes out of a backend the application supplies
// (the system's audio player). Tracks come from the verified track files or,
// when a raw CD image is named, are cut from the image for every play.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/expected.hpp"
#include "media/cd_music.hpp"

namespace ov_audio::cd_music {

using Error = ov_media::cd_music::Error;
using ErrorKind = ov_media::cd_music::ErrorKind;

// How a backend's playback came to its end.
enum class Completion { ended, failed };

// The sound output of one stream: the application's audio player.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual float volume() const = 0;
  virtual void set_volume(float v) = 0;
  // Called once the playback ends; the application calls it on the player's thread.
  std::function<void(Completion)> on_completion;
  // Starts playback; false when the device refuses.
  virtual bool play() = 0;
  virtual void stop() = 0;
  // What the output reports about itself, for status reports.
  virtual std::vector<std::pair<std::string, std::string>> evidence() const { return {}; }
};

// Makes a backend for a verified track file (its path), or for a track's
// WAV bytes cut from the image; none when it cannot.
using FileBackendFactory = std::function<std::unique_ptr<Backend>(const std::string& path)>;
using BytesBackendFactory = std::function<std::unique_ptr<Backend>(int track, std::vector<std::uint8_t> wav)>;

enum class StateKind { playing, idle, closed };
struct State {
  StateKind kind = StateKind::idle;
  int track = 0;  // playing only
  friend bool operator==(const State&, const State&) = default;
};

enum class EventKind { started, finished, failed, stopped, closed };
struct Event {
  EventKind kind;
  int track = 0;  // started, finished
  Error error{};  // failed
  friend bool operator==(const Event&, const Event&) = default;
};

enum class CommandKind { play, set_volume, set_muted, stop, close };
struct Command {
  CommandKind kind;
  int track = 0;
  float volume = 0.0f;
  bool muted = false;
  static Command play(int t) { return {CommandKind::play, t, 0.0f, false}; }
  static Command set_volume(float v) { return {CommandKind::set_volume, 0, v, false}; }
  static Command set_muted(bool m) { return {CommandKind::set_muted, 0, 0.0f, m}; }
  static Command stop() { return {CommandKind::stop, 0, 0.0f, false}; }
  static Command close() { return {CommandKind::close, 0, 0.0f, false}; }
};

class Player {
 public:
  using Prepare = std::function<ov_common::Expected<std::unique_ptr<Backend>, Error>(int track)>;

  // From the track files (track number -> path), checked against the
  // manifest's digests; starts checking them in the background.
  static ov_common::Expected<std::unique_ptr<Player>, Error> from_files(std::map<int, std::string> files,
                                                                        ov_media::cd_music::Digests digests,
                                                                        FileBackendFactory factory, float volume = 1.0f,
                                                                        bool muted = false);
  // From a raw CD image: every play cuts and checks the track again.
  static std::unique_ptr<Player> from_image(std::string image, ov_media::cd_music::Digests digests,
                                            BytesBackendFactory factory);

  explicit Player(Prepare prepare, float volume = 1.0f, bool muted = false);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  ov_common::Expected<void, Error> execute(const Command& command);

  const State& state() const { return state_; }
  float volume() const { return volume_; }
  bool muted() const { return muted_; }
  std::function<void(const Event&)> on_event;
  std::vector<std::pair<std::string, std::string>> device_evidence() const;

 private:
  void release_stream();
  void send(const Event& e) {
    if (on_event) on_event(e);
  }

  State state_{};
  float volume_ = 1.0f;
  bool muted_ = false;
  Prepare prepare_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Backend> retired_;
  std::uint64_t generation_ = 0;
  // Lets a completion that arrives after the player is gone do nothing.
  std::shared_ptr<Player*> self_;
};

}  // namespace ov_audio::cd_music
