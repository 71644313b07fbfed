// The movies of the live window: the AVI movies the legacy front end asks
// for (the introduction, the defeat movie and the other movie screens),
// played over the game view and reported back to the session; the credits
// movie decoded here and pasted into the credits screen at the pace the
// engine asks for; and the in-game event movies composited over play.
//
// The AVI plays on the main thread through a MovieOverView the window gives;
// everything that touches the session runs on the live queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/movies/event_movie.hpp"
#include "Ostvar/movies/movie_over_view.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/session/session.hpp"
#include "media/flc.hpp"

namespace ostvar::movies {

// The folder of the AVI movies in the data folder, and the credits movie.
inline constexpr const char* kMovieFolder = "movies";
inline constexpr const char* kCreditsMovie = "EVENTS/CREDITS.FLC";
// The introduction movie, as "live-menu" reports it when it cuts a movie short.
inline constexpr const char* kIntroductionMovieName = "INTROFR.AVI";
// The movie status while a movie starts, and once "live-menu" ended it.
inline constexpr const char* kMoviePending = "Pedido original pendente";
inline constexpr const char* kMovieInterrupted = "Reprodução interrompida";

// The file name a legacy movie path names: its last non-empty component
// between "\" and "/", upper-cased; none for an empty name, "." or "..".
std::optional<std::string> movie_file_name(const std::string& legacy_path);

// The credits movie of a data folder: none when the folder holds none, else
// its decoder, or why it cannot be opened ("CREDITS.FLC: ...").
struct CreditsMovie {
  std::optional<ov_media::flc::Decoder> movie;
  std::string error;
};
CreditsMovie open_credits_movie(const std::string& data_folder);

// A frame of the credits the session asks for (its record, state 1): the
// movie decoded up to that frame (then `decoded` is told) and the frame
// handed to the session.
struct CreditsStep {
  session::Answer<> presented;  // the session's, once a frame was handed over
  bool shown = false;           // a new frame was handed over
  std::string stop;             // why the movie cannot give the frame ("CREDITS.FLC: ...")
};
CreditsStep show_credits_frame(session::Session& session, ov_media::flc::Decoder* movie, const OvShellCredits& record,
                               const std::function<void()>& decoded = {});

class GameMovies final : public session::MoviesAndCredits {
 public:
  // `front_end_run` is the front end's: a movie that starts or is cut short
  // ends the work of its generation.
  GameMovies(session::Session& session, session::Host& host, session::GameLoop& loop, MovieOverView& view,
             session::FrontEndRun& front_end_run);
  ~GameMovies() override;
  GameMovies(const GameMovies&) = delete;
  GameMovies& operator=(const GameMovies&) = delete;

  // The window's other parts this one calls; each may stay unset.
  void set_front_end(session::FrontEndScreens* front_end) { front_end_ = front_end; }
  void set_cd_music(session::CdMusic* music) { cd_music_ = music; }

  // MoviesAndCredits.
  bool active() const override { return active_; }
  void end_movie() override;
  bool interrupt_movie() override;
  void cancel_defeat_movie() override;
  void skip_movie() override;
  bool publish_event_movie(std::uint64_t frame) override;
  void begin_movie(const OvShellEvent& event) override;
  session::Answer<> begin_credits() override;
  session::Answer<bool> credits_frame() override;

  // The movie that plays is the introduction (live queue).
  bool introduction() const { return introduction_; }
  // Live queue.
  const std::string& movie_status() const { return movie_status_; }
  const std::string& movie_path() const { return movie_path_; }
  bool credits_open() const { return credits_.has_value(); }
  // Any thread: the frames of the credits movie shown since the credits
  // screen opened; 0 once it is over (or before it opens).
  int credits_shown() const { return credits_shown_.load(std::memory_order_relaxed); }
  // The event-movie player, made on first use over the data folder's EVENTS.
  EventMoviePlayback& event_movie();
  // What the movies add to the live window snapshot.
  session::MovieCounters counters() const;

 private:
  void movie_ended(std::uint64_t run, const std::string& name, MovieOverView::Completion completion,
                   const std::string& status);
  // What the engine is told of a movie that ended: 1 shown, 0 not. An
  // introduction that could not be played still counts as shown when its
  // file is in the movie folder.
  std::uint32_t movie_completion(bool finished, const std::string& file);
  std::string movie_file(const std::string& name) const;
  void stop_with(std::string reason);

  session::Session& session_;
  session::Host& host_;
  session::GameLoop& loop_;
  MovieOverView& view_;
  session::FrontEndRun& front_end_run_;
  session::FrontEndScreens* front_end_ = nullptr;
  session::CdMusic* cd_music_ = nullptr;
  // A movie plays, and whether it is the introduction.
  bool active_ = false;
  bool introduction_ = false;
  std::string movie_status_;
  std::string movie_path_;
  std::optional<ov_media::flc::Decoder> credits_;
  double credits_read_ = 0;
  std::atomic<int> credits_shown_{0};
  std::unique_ptr<EventMoviePlayback> event_movie_;
  // Work brought back from another thread checks that this still exists.
  std::shared_ptr<GameMovies*> self_;
};

}  // namespace ostvar::movies
