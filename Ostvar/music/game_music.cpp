/*
 * Carries the engine's music requests to a CD music controller and the controller's notices to the
 * window's label. pump_requests() reads the frame events on the live queue and posts what it finds
 * to the main thread, where the controller and its player live. configure() builds that pair;
 * while there is no controller, requests and stage calls are dropped, but the music level is kept
 * for the next player. Posted work and the controller's callback reach the object through a weak
 * pointer to self_.
 */
#include "Ostvar/music/game_music.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "bridge/front_end_screens.hpp"

namespace ostvar::music {

namespace {

namespace cd = ov_audio::cd_music;
namespace fs = std::filesystem;

// The track files the import writes, by track.
std::map<int, std::string> track_files(const std::string& data_folder) {
  const fs::path music = fs::path(data_folder) / "music";
  return {{2, (music / "TRACK02.wav").string()}, {3, (music / "TRACK03.wav").string()}};
}

}  // namespace

std::vector<CdMusicRequest> cd_music_requests(const OvFrameEvent* events, std::uint32_t count) {
  std::vector<CdMusicRequest> out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const OvFrameEvent& e = events[i];
    // Other frame events share the buffer and are passed over. For a request, a second register of
    // 0x1234 gives loop 0x34, which is 52.
    if (e.kind != kCdMusicEventKind || e.id != kCdMusicEventId) continue;
    // The track is the call's first register word, the loop the low byte of
    // its second.
    out.push_back({e.site, static_cast<int>(e.registers[0]), static_cast<int>(e.registers[1] & 0xFFu)});
  }
  return out;
}

std::optional<std::string> cd_music_image_from_environment() {
  const char* value = std::getenv(kCdMusicImageVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

GameMusic::GameMusic(session::Session& session, session::Host& host, CdMusicSources sources)
    : session_(session), host_(host), sources_(std::move(sources)), self_(std::make_shared<GameMusic*>(this)) {}

// The pointer inside self_ is cleared first, because self_ itself lives until the members go: a
// callback fired while the controller is torn down can still lock it, and the null tells it to
// stop.
GameMusic::~GameMusic() {
  *self_ = nullptr;
  // The controller lets go of the player before the player goes.
  controller_.reset();
  player_.reset();
}

void GameMusic::show(std::string text) {
  label_ = std::move(text);
  host_.music_label(label_);
}

void GameMusic::configure(const std::optional<std::string>& image) {
  // The old controller, closed; a stage it was playing goes on on the new one.
  bool stage_active = false;
  if (controller_) {
    // Asked before close(), while the controller still holds the state of its stage.
    stage_active = controller_->stage_active();
    controller_->close();
  }
  controller_.reset();
  player_.reset();

  if (image) {
    player_ = cd::Player::from_image(*image, sources_.digests, sources_.bytes_output);
  } else {
    const std::map<int, std::string> files = track_files(sources_.data_folder);
    for (const auto& [track, path] : files) {
      // The error code form reports a failed lookup as false instead of throwing. The map runs in
      // track order, so with both files gone the label names track 2.
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) {
        show(cd::Error::missing(track, path).description());
        return;
      }
    }
    auto made = cd::Player::from_files(files, sources_.digests, sources_.file_output);
    if (!made) {
      show(made.error().description());
      return;
    }
    player_ = std::move(*made);
  }
  controller_ = std::make_unique<cd::Controller>(*player_);
  controller_->on_change = [weak = std::weak_ptr<GameMusic*>(self_)] {
    const auto self = weak.lock();
    if (!self || *self == nullptr) return;
    GameMusic& music = **self;
    // The controller can report a change while configure() is replacing it; with controller_
    // already empty the label text is empty too.
    music.show(music.controller_ ? music.controller_->notice() : std::string());
  };
  if (stage_active) controller_->begin_stage();
  // Needs controller_ in place, as apply_level() does nothing without one. This is where a new
  // player gets the level kept from earlier settings.
  apply_level();
  show(controller_->notice());
}

void GameMusic::apply_music_level(const settings::AudioSettings& audio) {
  audio_ = audio;
  apply_level();
}

void GameMusic::apply_level() {
  // player_ is set whenever controller_ is, since configure() makes the player first and resets
  // both together. A closed player is sent no commands.
  if (!controller_ || player_->state().kind == cd::StateKind::closed) return;
  // A level the player refuses leaves the one it has.
  (void)player_->execute(cd::Command::set_volume(audio_.music_volume));
  (void)player_->execute(cd::Command::set_muted(audio_.music_muted));
}

void GameMusic::close() {
  if (controller_) controller_->close();
}

void GameMusic::pump_requests() {
  if (!session_.open()) return;
  const session::Answer<std::uint32_t> taken =
      session_.cd_events(events_.data(), static_cast<std::uint32_t>(events_.size()));
  std::weak_ptr<GameMusic*> weak = self_;
  // The failure is handed to the controller on the main thread, because the controller must not be
  // touched from the live queue.
  if (!taken) {
    const int status = taken.error().code;
    host_.post([weak, status] {
      const auto self = weak.lock();
      if (self && *self != nullptr && (*self)->controller_) (*self)->controller_->transport_failed(status);
    });
    return;
  }
  // The count is capped at the buffer size, so an answer of 300 would still read only the 256
  // events held.
  auto requests = cd_music_requests(events_.data(), std::min(*taken, static_cast<std::uint32_t>(events_.size())));
  if (requests.empty()) return;
  host_.post([weak, requests = std::move(requests)] {
    for (const CdMusicRequest& r : requests) {
      // Looked up again for each request, so the loop stops if handling one of them leaves no
      // music object or no controller.
      const auto self = weak.lock();
      if (!self || *self == nullptr || !(*self)->controller_) return;
      (*self)->controller_->request(r.site, r.track, r.loop);
    }
  });
}

void GameMusic::begin_stage() {
  if (controller_) controller_->begin_stage();
}

void GameMusic::leave_stage() {
  if (controller_) controller_->leave_stage();
}

void GameMusic::result() {
  if (controller_) controller_->result();
}

nlohmann::json GameMusic::metrics() const {
  nlohmann::json out = nlohmann::json::object();
  if (!controller_) return out;
  for (const auto& [key, value] : controller_->metrics()) {
    // Parsed without exceptions: the text 12 becomes a number, while text that is not valid JSON
    // comes back discarded and is stored as a plain string below.
    out[key] = nlohmann::json::parse(value, nullptr, false);
    if (out[key].is_discarded()) out[key] = value;
  }
  return out;
}

}  // namespace ostvar::music
