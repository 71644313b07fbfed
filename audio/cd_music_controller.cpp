/*
 * Decides which music commands reach the player, and turns what comes back into a notice, counters
 * and a set of rejected tracks. The game's requests are filtered by request, while the music
 * menu's actions go to the player more directly. Failures arrive in two ways, as errors returned
 * by execute and as events, which can come in the middle of a command. begin_stage has to run
 * before a request or an audition can play anything.
 */
#include "audio/cd_music_controller.hpp"

#include <nlohmann/json.hpp>

namespace ov_audio::cd_music {

// The handler holds only a weak pointer to a cell with this controller's address. The destructor
// empties the cell, so a player that lives longer calls nothing that is gone.
Controller::Controller(Player& player) : player_(player), self_(std::make_shared<Controller*>(this)) {
  player_.on_event = [weak = std::weak_ptr<Controller*>(self_)](const Event& e) {
    const auto alive = weak.lock();
    if (alive && *alive != nullptr) (*alive)->on_event(e);
  };
}

Controller::~Controller() { *self_ = nullptr; }

void Controller::tell(std::string notice) {
  notice_ = std::move(notice);
  if (on_change) on_change();
}

void Controller::report(const Error& e) {
  ++failures_;
  tell(e.description());
}

void Controller::send(const Command& c) {
  if (auto done = player_.execute(c); !done) report(done.error());
}

// Gives each rejected track a new chance and turns automatic music on again after stop_automatic
// or a transport failure. With a closed player nothing changes, and the stage stays inactive.
void Controller::begin_stage() {
  if (player_.state().kind == StateKind::closed) return;
  send(Command::stop());
  rejected_.clear();
  transport_error_.reset();
  automatic_ = true;
  stage_active_ = true;
}

// The flag falls before the stop, so a request made from on_change during the stop is already
// ignored.
void Controller::leave_stage() {
  stage_active_ = false;
  send(Command::stop());
}

// Nothing is stopped here: the current track plays on, but new requests are ignored.
void Controller::result() { stage_active_ = false; }

void Controller::close() {
  stage_active_ = false;
  send(Command::close());
}

// The stage stays active, so the menu can still audition tracks.
void Controller::stop_automatic() {
  automatic_ = false;
  send(Command::stop());
}

void Controller::mute(bool muted) { send(Command::set_muted(muted)); }

void Controller::audition(int track) {
  if (stage_active_) {
    send(Command::play(track));
  } else {
    tell("Inicie uma fase no modo Jogar para ouvir o CD.");
  }
}

void Controller::request(std::uint32_t site, int track, int loop) {
  if (!stage_active_ || !automatic_) return;
  ++requests_;
  // An unexpected site or a loop value other than 0 turns automatic music off until the next
  // stage.
  if ((site != kStageMusicSite && site != kIdleMusicSite) || loop != 0) {
    transport_failed(-1);
    return;
  }
  // A request from the idle site only fills silence: with track 2 playing, its request for track 3
  // is counted and dropped. The stage site replaces what plays.
  if (site == kIdleMusicSite && player_.state().kind == StateKind::playing) {
    ++suppressed_;
    return;
  }
  if (rejected_.count(track) != 0) return;
  // This bypasses send because a failed track must also be remembered; otherwise each repeated
  // request would try it and report it again.
  if (auto done = player_.execute(Command::play(track)); !done) {
    rejected_.insert(track);
    report(done.error());
  }
}

void Controller::transport_failed(std::int32_t code) {
  // The same code twice in a row counts as one failure and gives one notice.
  if (transport_error_ == code) return;
  transport_error_ = code;
  automatic_ = false;
  ++failures_;
  tell("Pedidos de música indisponíveis (" + std::to_string(code) + ").");
}

void Controller::on_event(const Event& e) {
  switch (e.kind) {
    case EventKind::started:
      ++starts_;
      notice_ = "Música do CD · faixa " + std::to_string(e.track);
      break;
    case EventKind::finished:
      ++finishes_;
      notice_ = "Música do CD encerrada.";
      break;
    case EventKind::failed:
      // The track is taken from the error, because the player leaves the event's own track at 0
      // for a failure.
      if (e.error.kind == ErrorKind::missing_original || e.error.kind == ErrorKind::invalid_original ||
          e.error.kind == ErrorKind::playback_failed)
        rejected_.insert(e.error.track);
      ++failures_;
      notice_ = e.error.description();
      break;
    case EventKind::stopped:
      notice_ = "Música do CD parada.";
      break;
    case EventKind::closed:
      notice_ = "Música do CD encerrada.";
      break;
  }
  if (on_change) on_change();
}

// Each value is JSON text, so a string such as the notice comes with its quotation marks. The
// track is 0 unless one is playing.
std::vector<std::pair<std::string, std::string>> Controller::metrics() const {
  const auto& state = player_.state();
  nlohmann::json device = nlohmann::json::object();
  for (const auto& [key, value] : player_.device_evidence()) device[key] = value;
  const auto j = [](const nlohmann::json& v) { return v.dump(); };
  return {{"automaticSelectionWired", j(true)},
          {"selectionPolicy", j("first original request while idle; no-CD simulation unchanged")},
          {"exactInitializedCDSchedule", j(false)},
          {"requests", j(requests_)},
          {"suppressedWhilePlaying", j(suppressed_)},
          {"rejectedTracks", j(rejected_)},
          {"track", j(state.kind == StateKind::playing ? state.track : 0)},
          {"stageActive", j(stage_active_)},
          {"starts", j(starts_)},
          {"finishes", j(finishes_)},
          {"failures", j(failures_)},
          {"muted", j(player_.muted())},
          {"notice", j(notice_)},
          {"device", device.dump()}};
}

}  // namespace ov_audio::cd_music
