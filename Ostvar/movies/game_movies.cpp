#include "Ostvar/movies/game_movies.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "bridge/event_movie_table.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/expected.hpp"
#include "common/text_encoding.hpp"

namespace ostvar::movies {

namespace {

namespace fs = std::filesystem;

// The longest legacy movie path a request carries.
constexpr std::size_t kPayloadLimit = 512;

// The session's last error text, or `fallback` when it holds none.
std::string session_error(const session::Session& session, const char* fallback) {
  std::string text = session.open() ? session.error_text() : std::string();
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::optional<std::string> movie_file_name(const std::string& legacy_path) {
  std::string name;
  std::size_t start = 0;
  while (start <= legacy_path.size()) {
    const std::size_t end = legacy_path.find_first_of("\\/", start);
    const std::size_t stop = end == std::string::npos ? legacy_path.size() : end;
    if (stop > start) name = legacy_path.substr(start, stop - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Only ASCII letters change case: the rest of a UTF-8 name stays as it is.
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

GameMovies::GameMovies(session::Session& session, session::Host& host, session::GameLoop& loop, MovieOverView& view,
                       session::FrontEndRun& front_end_run)
    : session_(session),
      host_(host),
      loop_(loop),
      view_(view),
      front_end_run_(front_end_run),
      self_(std::make_shared<GameMovies*>(this)) {}

GameMovies::~GameMovies() { *self_ = nullptr; }

std::string GameMovies::movie_file(const std::string& name) const {
  return (fs::path(session_.data_folder()) / kMovieFolder / name).string();
}

void GameMovies::stop_with(std::string reason) { session_.set_stop_reason(std::move(reason)); }

// --- AVI movies -------------------------------------------------------------------------------------

void GameMovies::begin_movie(const OvShellEvent& event) {
  // The legacy path the request carries.
  const std::size_t length = std::min<std::size_t>(event.length, kPayloadLimit);
  movie_path_ =
      ov_common::text::from_windows_1252(std::string_view(reinterpret_cast<const char*>(event.payload), length))
          .value_or(std::string());

  // The movie holds off the front end's input, ticks and options.
  active_ = true;
  introduction_ = event.kind == 7;
  movie_status_ = kMoviePending;

  // A new front-end generation: the front end's ticks of the screen before end.
  const std::uint64_t run = front_end_run_.next();
  if (front_end_ != nullptr) {
    front_end_->input_cancelled();
    front_end_->show_picture();
  }
  loop_.deliver_now();

  // The file: the path's last component in the movie folder. A name that
  // could leave the folder, or a file that resolves outside it, is not
  // played: the movie ends at once as unavailable.
  const std::optional<std::string> name = movie_file_name(movie_path_);
  std::optional<std::string> path;
  std::string refusal;
  if (!name) {
    refusal = "Filme original recusado: nome \"" + movie_path_ + "\" inválido";
  } else {
    std::error_code folder_error, file_error;
    const fs::path folder = fs::weakly_canonical(fs::path(session_.data_folder()) / kMovieFolder, folder_error);
    const fs::path file = fs::weakly_canonical(movie_file(*name), file_error);
    if (folder_error || file_error || file.parent_path() != folder) {
      refusal = "Filme original recusado: " + *name + " fica fora da pasta dos filmes";
    } else {
      path = movie_file(*name);
    }
  }

  std::weak_ptr<GameMovies*> weak = self_;
  session::LiveQueue* queue = &session_.queue();
  // A refused movie is reported for no file: it was not shown.
  auto done = [weak, queue, run, file = path ? *name : std::string()](MovieOverView::Completion completion,
                                                                      const std::string& status) {
    // The end is handled on the live queue, where the session lives.
    queue->post([weak, run, file, completion, status] {
      if (const auto self = weak.lock(); self && *self != nullptr) (*self)->movie_ended(run, file, completion, status);
    });
  };
  session::CdMusic* music = cd_music_;
  host_.post([weak, music, path, refusal, done] {
    const auto self = weak.lock();
    if (!self || *self == nullptr) return;
    MovieOverView& view = (*self)->view_;
    (*self)->host_.release_input(false);
    if (music != nullptr) music->leave_stage();
    if (path) {
      view.play(*path, done);
    } else {
      done(MovieOverView::Completion::unavailable, refusal);
    }
  });
}

void GameMovies::movie_ended(std::uint64_t run, const std::string& name, MovieOverView::Completion completion,
                             const std::string& status) {
  // A movie cut short by a newer front-end generation ("live-menu") is over.
  if (front_end_run_.current() != run || !active_) return;
  active_ = false;
  movie_status_ = status;
  const std::uint32_t played = movie_completion(completion == MovieOverView::Completion::finished, name);
  if (!session_.open()) {
    stop_with("Filme original sem sessão");
  } else if (!session_.finish_movie(played)) {
    stop_with(session_error(session_, "Retorno original após o filme recusado"));
  } else if (front_end_ != nullptr) {
    // Front-end mode on the screen that follows the movie.
    front_end_->start();
  }
  if (front_end_ != nullptr) front_end_->show_picture();
  loop_.deliver_now();
}

std::uint32_t GameMovies::movie_completion(bool finished, const std::string& file) {
  if (!introduction_) return finished ? 1 : 0;
  introduction_ = false;
  if (finished) return 1;
  // An introduction the player could not be shown still counts as shown
  // when its file is there: the engine then does not ask for it again.
  const std::optional<std::string> name = movie_file_name(file);
  std::error_code ec;
  return name && fs::exists(movie_file(*name), ec) ? 1 : 0;
}

void GameMovies::cancel_defeat_movie() { view_.cancel(); }

void GameMovies::end_movie() {
  active_ = false;
  introduction_ = false;
}

bool GameMovies::interrupt_movie() {
  if (!active_) return false;
  // Its end, if it still comes, belongs to an older generation.
  front_end_run_.next();
  active_ = false;
  movie_status_ = kMovieInterrupted;
  std::weak_ptr<GameMovies*> weak = self_;
  host_.post([weak] {
    if (const auto self = weak.lock(); self && *self != nullptr) (*self)->cancel_defeat_movie();
  });
  const std::uint32_t played = movie_completion(false, kIntroductionMovieName);
  if (!session_.open() || !session_.finish_movie(played))
    stop_with(session_error(session_, "Retorno original após o filme recusado"));
  return true;
}

void GameMovies::skip_movie() { view_.skip(); }

// --- Credits --------------------------------------------------------------------------------------

CreditsMovie open_credits_movie(const std::string& data_folder) {
  CreditsMovie out;
  const fs::path file = fs::path(data_folder) / kCreditsMovie;
  std::error_code ec;
  if (!fs::exists(file, ec)) return out;
  auto opened = ov_media::flc::Decoder::open_file(file.string());
  if (!opened) {
    out.error = "CREDITS.FLC: " + opened.error().description;
  } else {
    out.movie.emplace(std::move(*opened));
  }
  return out;
}

CreditsStep show_credits_frame(session::Session& session, ov_media::flc::Decoder* movie, const OvShellCredits& record,
                               const std::function<void()>& decoded) {
  CreditsStep step;
  // The frame asked for must be one of the movie's, at the size the screen declared.
  if (movie == nullptr || static_cast<std::uint32_t>(movie->width()) != record.width ||
      static_cast<std::uint32_t>(movie->height()) != record.height ||
      record.frame >= static_cast<std::uint32_t>(std::max(movie->frames(), 0))) {
    step.stop = "CREDITS.FLC: cabeçalho diferente do declarado";
    return step;
  }
  if (static_cast<std::uint32_t>(movie->shown()) > record.frame) return step;
  while (static_cast<std::uint32_t>(movie->shown()) <= record.frame) {
    if (auto next = movie->next(); !next) {
      step.stop = "CREDITS.FLC: " + next.error().description;
      return step;
    }
  }
  step.shown = true;
  if (decoded) decoded();
  step.presented = session.present_credits(record, movie->pixels().data(), movie->palette().data());
  return step;
}

session::Answer<> GameMovies::begin_credits() {
  CreditsMovie opened = open_credits_movie(session_.data_folder());
  if (!opened.error.empty()) {
    stop_with(opened.error);
    return {};
  }
  credits_ = std::move(opened.movie);
  credits_shown_.store(0, std::memory_order_relaxed);
  if (!session_.open()) return ov_common::fail(session::Failure{ov_bridge::kRefused, {}});
  session::Answer<> shown = session_.show_screen();
  credits_read_ = session_.now();
  if (shown && cd_music_ != nullptr) {
    std::weak_ptr<GameMovies*> weak = self_;
    session::CdMusic* music = cd_music_;
    host_.post([weak, music] {
      if (const auto self = weak.lock(); self && *self != nullptr) music->leave_stage();
    });
  }
  return shown;
}

session::Answer<bool> GameMovies::credits_frame() {
  if (!session_.open()) return ov_common::fail(session::Failure{ov_bridge::kRefused, {}});
  // The milliseconds since the last decoded frame, never below 0; a gap
  // past the u32 range (about 49 days) counts as the largest one.
  const double seconds = std::max(0.0, session_.now() - credits_read_);
  // Whole milliseconds; a difference of uptimes that falls a hair short of
  // a whole millisecond (0.07 s read as 69.99999 ms) counts as that millisecond.
  const double ms = std::floor(seconds * 1000.0 + 1e-6);
  const auto elapsed = ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                           ? std::numeric_limits<std::uint32_t>::max()
                           : static_cast<std::uint32_t>(ms);
  const session::Answer<OvShellCredits> stepped = session_.credits_frame(elapsed);
  if (!stepped) return ov_common::fail(stepped.error());
  const OvShellCredits& record = *stepped;

  if (record.state == 0) {
    // The credits are over; the bridge is back at the main menu.
    credits_.reset();
    credits_shown_.store(0, std::memory_order_relaxed);
    return true;
  }
  if (record.state != 1) return false;

  // A frame is due.
  CreditsStep step = show_credits_frame(session_, credits_ ? &*credits_ : nullptr, record, [this] {
    credits_read_ = session_.now();
    credits_shown_.store(credits_->shown(), std::memory_order_relaxed);
  });
  if (!step.stop.empty()) {
    stop_with(std::move(step.stop));
    return true;
  }
  if (!step.shown) return false;
  if (!step.presented) return ov_common::fail(step.presented.error());
  return true;
}

// --- Event movies -----------------------------------------------------------------------------------

EventMoviePlayback& GameMovies::event_movie() {
  if (!event_movie_) {
    event_movie_ = std::make_unique<EventMoviePlayback>(
        (fs::path(session_.data_folder()) / ov_bridge::kEventMovieFolder).string());
  }
  return *event_movie_;
}

bool GameMovies::publish_event_movie(std::uint64_t frame) {
  if (!session_.open()) return false;
  const session::Answer<OvEventFlcState> read = session_.event_movie_state();
  if (!read) return false;
  const OvEventFlcState& raw = *read;
  const auto picture = session_.picture();
  if (!picture) return false;
  const EventMovieState state{raw.active, raw.mode22, raw.index, raw.frames, raw.width, raw.height, raw.speed};
  session::Session& live = session_;
  const EventMoviePlayback::NameOf name = [&live](std::uint32_t index) -> std::optional<std::string> {
    session::Answer<std::string> named = live.event_movie_name(index);
    if (!named) return std::nullopt;
    return std::move(*named);
  };
  const EventMoviePlayback::Finish finish = [&live] {
    const session::Answer<> finished = live.finish_event_movie();
    return finished ? 0 : finished.error().code;
  };
  const std::function<void()> tick = [this, frame] { loop_.event_movie_tick(static_cast<std::uint32_t>(frame)); };
  EventMoviePlayback& movie = event_movie();
  if (!movie.update(state, session_.now(), name, picture->pixels, finish, tick)) return false;
  if (presentation::Presenter* presenter = host_.presenter(); presenter != nullptr) {
    presenter->publish(presentation::SurfaceView(movie.surface().data(), presentation::kSurfaceBytes),
                       presentation::PaletteView(movie.palette().data(), presentation::kPaletteBytes), frame);
  }
  return true;
}

session::MovieCounters GameMovies::counters() const { return {movie_status_, movie_path_, active_}; }

}  // namespace ostvar::movies
