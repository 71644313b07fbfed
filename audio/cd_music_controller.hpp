// The CD music controller: connects the game's music requests and the music menu
// to the CD music player. While a stage is played it starts the track the
// game asks for (a request from the second call site only when nothing
// plays), remembers tracks that cannot be played, keeps a one-line notice for
// the window's music label, and counts what happened. Nothing fails out of
// it: failures become notices.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/cd_music_player.hpp"
#include "common/sound_addresses.hpp"

namespace ov_audio::cd_music {

// The two legacy call sites that ask for CD music.
inline constexpr std::uint32_t kStageMusicSite = ov_common::sound_addresses::kStageMusicSite;
inline constexpr std::uint32_t kIdleMusicSite = ov_common::sound_addresses::kIdleMusicSite;

class Controller {
 public:
  explicit Controller(Player& player);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  void begin_stage();
  void leave_stage();
  void result();
  void close();
  void stop_automatic();
  void audition(int track);
  void request(std::uint32_t site, int track, int loop);
  void transport_failed(std::int32_t code);
  void mute(bool muted);

  // The status entries, in order (key, value as JSON text).
  std::vector<std::pair<std::string, std::string>> metrics() const;

  Player& player() { return player_; }
  const std::string& notice() const { return notice_; }
  std::uint64_t requests() const { return requests_; }
  std::uint64_t suppressed() const { return suppressed_; }
  std::uint64_t starts() const { return starts_; }
  std::uint64_t finishes() const { return finishes_; }
  std::uint64_t failures() const { return failures_; }
  bool stage_active() const { return stage_active_; }
  bool automatic() const { return automatic_; }
  const std::set<int>& rejected_tracks() const { return rejected_; }
  std::function<void()> on_change;

 private:
  void report(const Error& e);
  void tell(std::string notice);
  void send(const Command& c);
  void on_event(const Event& e);

  Player& player_;
  bool stage_active_ = false;
  std::string notice_ = "Música do CD · aguardando pedido do jogo.";
  std::set<int> rejected_;
  bool automatic_ = true;
  std::optional<std::int32_t> transport_error_;
  std::uint64_t requests_ = 0;
  std::uint64_t suppressed_ = 0;
  std::uint64_t starts_ = 0;
  std::uint64_t finishes_ = 0;
  std::uint64_t failures_ = 0;
  std::shared_ptr<Controller*> self_;
};

}  // namespace ov_audio::cd_music
