/*
 * Plays one stream at a time. For a play command, execute has the stored Prepare function make a
 * backend, releases the old stream, installs the new one and starts it. The two factory functions
 * differ in the Prepare they build, one checking track files and the other cutting tracks from an
 * image. A generation number ties each completion to its stream, so a late one is ignored. A
 * command that cannot be carried out returns its error, while a failure during playback arrives as
 * an event.
 */
#include "audio/cd_music_player.hpp"

#include <cmath>

namespace ov_audio::cd_music {

namespace media = ov_media::cd_music;
using ov_common::fail;

namespace {

bool valid_volume(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

}  // namespace

ov_common::Expected<std::unique_ptr<Player>, Error> Player::from_files(std::map<int, std::string> files,
                                                                       media::Digests digests,
                                                                       FileBackendFactory factory, float volume,
                                                                       bool muted) {
  if (!valid_volume(volume)) return fail(Error::volume());
  for (const auto& [track, path] : files)
    if (track != 2 && track != 3) return fail(Error::unsupported(track));
  // This has to come before the closure is built, since files and digests are moved into it.
  media::prewarm(files, digests);
  Prepare prepare = [files = std::move(files), digests = std::move(digests),
                     factory = std::move(factory)](int track) -> ov_common::Expected<std::unique_ptr<Backend>, Error> {
    const auto it = files.find(track);
    // A track with no entry goes on as an empty optional, which leaves the answer for an absent
    // file to validate.
    const std::optional<std::string> file = it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    auto checked = media::validate(track, file, digests);
    if (!checked) return fail(checked.error());
    // An empty factory and one that returns null end alike in a playback error, so execute never
    // gets a null backend from here.
    std::unique_ptr<Backend> backend = factory ? factory(*checked) : nullptr;
    if (!backend) return fail(Error::playback(track));
    return backend;
  };
  return std::make_unique<Player>(std::move(prepare), volume, muted);
}

std::unique_ptr<Player> Player::from_image(std::string image, media::Digests digests, BytesBackendFactory factory) {
  Prepare prepare = [image = std::move(image), digests = std::move(digests),
                     factory = std::move(factory)](int track) -> ov_common::Expected<std::unique_ptr<Backend>, Error> {
    auto wav = media::wav(track, image, digests);
    if (!wav) return fail(wav.error());
    std::unique_ptr<Backend> backend = factory ? factory(track, std::move(*wav)) : nullptr;
    if (!backend) return fail(Error::playback(track));
    return backend;
  };
  return std::make_unique<Player>(std::move(prepare));
}

Player::Player(Prepare prepare, float volume, bool muted)
    : volume_(volume), muted_(muted), prepare_(std::move(prepare)), self_(std::make_shared<Player*>(this)) {}

// The shared cell is emptied first, so a completion fired during the stop finds no player. No
// event is sent.
Player::~Player() {
  *self_ = nullptr;
  if (backend_) {
    backend_->on_completion = nullptr;
    backend_->stop();
  }
}

// The backend is moved out and the generation raised before the stop. A completion fired from
// within stop, for stream 4 say, then meets generation 5 and does nothing.
void Player::release_stream() {
  std::unique_ptr<Backend> old = std::move(backend_);
  ++generation_;
  state_ = {StateKind::idle, 0};
  if (old) {
    old->on_completion = nullptr;
    old->stop();
    // Kept until the next release: its completion may be what runs now.
    retired_ = std::move(old);
  }
}

ov_common::Expected<void, Error> Player::execute(const Command& command) {
  if (command.kind == CommandKind::close) {
    if (state_.kind == StateKind::closed) return {};
    release_stream();
    state_ = {StateKind::closed, 0};
    // The handler is taken out before it is called, which makes closed the last event. A second
    // close succeeds silently.
    auto handler = std::move(on_event);
    on_event = nullptr;
    if (handler) handler(Event{EventKind::closed});
    return {};
  }
  if (state_.kind == StateKind::closed) return fail(Error::player_closed());
  switch (command.kind) {
    case CommandKind::set_muted:
      muted_ = command.muted;
      // Muting leaves volume_ alone: at 0.5 the backend gets 0, and 0.5 again once unmuted.
      if (backend_) backend_->set_volume(muted_ ? 0.0f : volume_);
      return {};
    case CommandKind::stop:
      // The stopped event is sent even when nothing was playing.
      release_stream();
      send(Event{EventKind::stopped});
      return {};
    case CommandKind::set_volume:
      if (!valid_volume(command.volume)) return fail(Error::volume());
      volume_ = command.volume;
      if (backend_) backend_->set_volume(muted_ ? 0.0f : volume_);
      return {};
    case CommandKind::play: {
      const int track = command.track;
      // A track that cannot be prepared leaves the playing one alone.
      auto prepared = prepare_(track);
      if (!prepared) return fail(prepared.error());
      std::unique_ptr<Backend> backend = std::move(*prepared);
      // The volume is set before playback starts, so that the first sound already has the right
      // level.
      backend->set_volume(muted_ ? 0.0f : volume_);
      // A replaced track gives no stopped event. The generation must be read after this release,
      // which raises it; an earlier value would make the new stream's completion look outdated.
      release_stream();
      const std::uint64_t generation = generation_;
      backend_ = std::move(backend);
      state_ = {StateKind::playing, track};
      backend_->on_completion = [weak = std::weak_ptr<Player*>(self_), track, generation](Completion how) {
        // The handler is dropped by the release below: copy what it needs first.
        const std::weak_ptr<Player*> self = weak;
        const int ended_track = track;
        const std::uint64_t stream = generation;
        const auto alive = self.lock();
        Player* player = alive ? *alive : nullptr;
        if (player == nullptr || player->generation_ != stream || !player->backend_) return;
        // The release comes before the event, so a listener sees an idle player and may start the
        // next track from inside its handler.
        player->release_stream();
        if (how == Completion::ended) {
          player->send(Event{EventKind::finished, ended_track});
        } else {
          player->send(Event{EventKind::failed, 0, Error::playback(ended_track)});
        }
      };
      // By now the earlier track is released, so a refusal leaves silence. The generation is
      // compared because a handler may have started another stream during play, and that one must
      // be kept.
      if (!backend_->play()) {
        if (generation_ == generation) release_stream();
        return fail(Error::playback(track));
      }
      // If the stream already ended inside play, no started event follows its finished one.
      if (generation_ == generation && backend_) send(Event{EventKind::started, track});
      return {};
    }
    case CommandKind::close:
      break;
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> Player::device_evidence() const {
  return backend_ ? backend_->evidence() : std::vector<std::pair<std::string, std::string>>{};
}

}  // namespace ov_audio::cd_music
