// The live window's CD music: the CD music controller over the two CD tracks (the
// track files the import wrote into the data folder, or a raw CD image the
// player chose), fed with the engine's music requests of every frame, told
// when a stage begins, is left or ends, given the music level of the audio
// settings, and shown in the window's music label.
//
// The controller and its player live on the main thread; only pump_requests runs
// on the live queue, and it posts the requests to the main thread in order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/session/host.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "audio/cd_music_controller.hpp"
#include "audio/cd_music_player.hpp"

namespace ostvar::music {

// The environment variable that names a raw CD image to play the music from.
inline constexpr const char* kCdMusicImageVariable = "OSTVAR_CD_MUSIC_BIN";
// The engine's frame event of a CD music request.
inline constexpr std::uint32_t kCdMusicEventKind = 2;
inline constexpr std::uint32_t kCdMusicEventId = 102;
// Frame events read after each step.
inline constexpr std::uint32_t kCdEventCapacity = 256;

// What the music is made from: the data folder (music/TRACK02.wav and
// music/TRACK03.wav), the tracks' digests from the import manifest, and the
// sound output for a track file or a track cut from an image.
struct CdMusicSources {
  std::string data_folder;
  ov_media::cd_music::Digests digests;
  ov_audio::cd_music::FileBackendFactory file_output;
  ov_audio::cd_music::BytesBackendFactory bytes_output;
};

// One music request of the engine: the legacy call site, the track and the
// loop value (0 to 255).
struct CdMusicRequest {
  std::uint32_t site = 0;
  int track = 0;
  int loop = 0;
  friend bool operator==(const CdMusicRequest&, const CdMusicRequest&) = default;
};

// The music requests among a step's frame events, in order.
std::vector<CdMusicRequest> cd_music_requests(const OvFrameEvent* events, std::uint32_t count);

// The raw CD image OSTVAR_CD_MUSIC_BIN names; none when unset or empty.
std::optional<std::string> cd_music_image_from_environment();

class GameMusic final : public session::CdMusic {
 public:
  GameMusic(session::Session& session, session::Host& host, CdMusicSources sources);
  ~GameMusic() override;
  GameMusic(const GameMusic&) = delete;
  GameMusic& operator=(const GameMusic&) = delete;

  // Main thread: replaces the controller with one over the track files (no
  // `image`) or over a raw CD image; a running stage goes on on the new
  // controller. Track files that cannot be used leave no controller, and the label says
  // why.
  void configure(const std::optional<std::string>& image);
  // Main thread: the music volume and mute of the audio settings, kept for
  // the next controller and given to the player now.
  void apply_music_level(const settings::AudioSettings& audio);
  // Main thread: closes the controller for good; it stays, closed, until replaced.
  void close();

  // Main thread: the music label's text (the host is told each change).
  const std::string& music_label() const { return label_; }
  ov_audio::cd_music::Controller* controller() { return controller_.get(); }

  // CdMusic.
  void pump_requests() override;
  void begin_stage() override;
  void leave_stage() override;
  void result() override;
  nlohmann::json metrics() const override;

 private:
  void apply_level();
  void show(std::string text);

  session::Session& session_;
  session::Host& host_;
  CdMusicSources sources_;
  settings::AudioSettings audio_;
  std::unique_ptr<ov_audio::cd_music::Player> player_;
  std::unique_ptr<ov_audio::cd_music::Controller> controller_;
  std::string label_;
  std::vector<OvFrameEvent> events_ = std::vector<OvFrameEvent>(kCdEventCapacity);
  // Work posted to the main thread checks that this still exists.
  std::shared_ptr<GameMusic*> self_;
};

}  // namespace ostvar::music
