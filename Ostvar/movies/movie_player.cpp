/*
 * Plays an AVI movie in runs, each started by play() and known by a run number. The file is read
 * and its sound decoded on the movie queue, start() then sets up decoder, screen and sound on the
 * main thread, and the ticks decode frames on the movie queue and post pictures back. The player's
 * own state changes only on the main thread, so it needs no lock; posted work compares its run
 * number with generation_ and drops out when they differ. An ending goes through report(), which
 * clears the run before it calls the completion.
 */
#include "Ostvar/movies/movie_player.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/file_io.hpp"
#include "media/avi.hpp"
#include "media/cinepak.hpp"

namespace ostvar::movies {

namespace {

// Movies larger than this are refused before a byte is read.
constexpr std::uint64_t kMovieLimit = 1ull << 30;

constexpr const char* kMissing = "Filme original ausente";
constexpr const char* kUnreadable = "AVI original não decodificado: ";
constexpr const char* kUndecodable = "Falha ao decodificar o AVI original: ";
constexpr const char* kFinished = "Filme original concluído";
constexpr const char* kSkipped = "Filme original interrompido com Esc";

}  // namespace

double SoundTrack::seconds() const {
  // A track with no channels or no rate lasts 0 seconds, which also keeps the division below from
  // dividing by zero. 88200 samples in 2 channels at rate 22050 give 88200 / 2 / 22050 = 2
  // seconds.
  if (channels == 0 || rate == 0) return 0;
  return static_cast<double>(samples.size()) / channels / rate;
}

// One run: the movie and, on the movie queue only, its decoder and the next
// frame to decode.
struct MoviePlayer::Run {
  std::uint64_t generation = 0;
  std::string path;
  std::optional<ov_media::avi::Movie> movie;
  std::optional<SoundTrack> sound;
  std::optional<ov_media::cinepak::Decoder> decoder;
  std::size_t next = 0;
  double started = 0;
  double duration = 0;
};

MoviePlayer::MoviePlayer(MovieThreads& threads, MovieScreen& screen, AudioSink& audio)
    : threads_(threads), screen_(screen), audio_(audio), self_(std::make_shared<MoviePlayer*>(this)) {}

MoviePlayer::~MoviePlayer() {
  // Expires the weak pointers held by work already posted, so that work returns before it reads a
  // member.
  self_.reset();
  cancel();
}

void MoviePlayer::cancel() {
  done_ = nullptr;
  // Raised even when nothing plays, so results still queued for an earlier run no longer match.
  // The flags below guard the stop calls, so a second cancel() makes none of them.
  ++generation_;
  if (ticking_) threads_.stop_ticks();
  ticking_ = false;
  if (audio_playing_) audio_.stop();
  audio_playing_ = false;
  if (showing_) screen_.remove_screen();
  showing_ = false;
}

void MoviePlayer::report(Completion kind, const std::string& status) {
  // Taken out first because cancel() clears done_. The call comes last, with the player already
  // idle, so a completion may itself call play() without its new run being cancelled here.
  Done done = std::move(done_);
  cancel();
  if (done) done(kind, status);
}

void MoviePlayer::play(const std::string& path, Done done) {
  cancel();
  done_ = std::move(done);
  const std::uint64_t r = ++generation_;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    report(Completion::unavailable, kMissing);
    return;
  }
  auto run = std::make_shared<Run>();
  run->generation = r;
  run->path = path;
  std::weak_ptr<MoviePlayer*> self = self_;
  threads_.post_movie([this, self, run] {
    // Read and check the file, and decode its sound, off the main thread.
    std::string failure;
    auto read = ov_common::file_io::read_regular(run->path, kMovieLimit);
    if (!read.ok()) {
      failure = read.status == ov_common::file_io::ReadOutcome::Status::TooLarge ? "arquivo grande demais"
                : read.status == ov_common::file_io::ReadOutcome::Status::NotRegular
                    ? "não é um arquivo comum (" + std::string(read.what) + ")"
                    : "leitura falhou";
    } else if (auto movie = ov_media::avi::Movie::read(std::move(read.bytes)); !movie) {
      failure = movie.error().description;
    } else if (auto samples = movie->pcm(); !samples) {
      failure = samples.error().description;
    } else {
      // Without samples the sound stays unset, and start() plays the pictures alone.
      if (movie->audio() && !samples->empty()) {
        run->sound = SoundTrack{std::move(*samples), movie->audio()->channels, movie->audio()->rate};
      }
      run->movie = std::move(*movie);
    }
    threads_.post_main([this, self, run, failure] {
      // The expiry test has to come first, since generation_ is read through the player itself.
      if (self.expired() || generation_ != run->generation) return;
      if (!failure.empty()) {
        report(Completion::unavailable, kUnreadable + failure);
        return;
      }
      start(run);
    });
  });
}

void MoviePlayer::start(std::shared_ptr<Run> run) {
  if (generation_ != run->generation || !done_) return;
  auto decoder =
      ov_media::cinepak::Decoder::create(static_cast<int>(run->movie->width()), static_cast<int>(run->movie->height()));
  if (!decoder) {
    report(Completion::unavailable, kUndecodable + decoder.error().description);
    return;
  }
  run->decoder = std::move(*decoder);
  screen_.show_screen();
  showing_ = true;
  pictures_presented_ = 0;
  run->duration = run->movie->video_duration();
  // The sound counts towards the duration only when the sink takes it: 10 s of pictures with 12 s
  // of sound last 12 s, or 10 s when the sound is refused.
  if (run->sound && audio_.play(*run->sound)) {
    audio_playing_ = true;
    run->duration = std::max(run->duration, run->sound->seconds());
  }
  // Read after the sound has started, so the setup time above does not make the first frames late.
  run->started = threads_.media_time();
  ticking_ = true;
  std::weak_ptr<MoviePlayer*> self = self_;
  threads_.start_ticks([this, self, run] {
    // Decode every frame due by now, in order; show only the last.
    const double elapsed = threads_.media_time() - run->started;
    const double per_frame = std::max<double>(run->movie->microseconds_per_frame(), 1);
    // At 100000 microseconds a frame and 0.25 s elapsed, 2.5 truncates to 2 and the target is 3,
    // so frames 0 to 2 are due. The + 1 makes frame 0 due on the first tick; the min stops at the
    // last frame while a longer sound plays on.
    const auto due = static_cast<std::size_t>(std::max(std::trunc(elapsed * 1000000.0 / per_frame), 0.0));
    const std::size_t target = std::min(due + 1, run->movie->frame_count());
    std::string failure;
    bool decoded = false;
    // Late frames are decoded rather than skipped, since a Cinepak frame can build on the ones
    // before it.
    while (run->next < target) {
      if (auto ok = run->decoder->decode(run->movie->frame(run->next)); !ok) {
        failure = ok.error().description;
        break;
      }
      ++run->next;
      decoded = true;
    }
    std::optional<MoviePicture> picture;
    if (decoded && failure.empty()) {
      picture = MoviePicture{run->decoder->width(), run->decoder->height(), run->decoder->pixels()};
    }
    const bool over = elapsed >= run->duration;
    threads_.post_main([this, self, run, picture = std::move(picture), failure, over] {
      if (self.expired() || generation_ != run->generation) return;
      if (picture) {
        screen_.show_picture(*picture);
        ++pictures_presented_;
      }
      // A decoding failure wins over the end of the run. Several ticks may post an ending before
      // the main thread gets to them; report() raises the run number, so the first counts and the
      // rest return above.
      if (!failure.empty()) {
        report(Completion::unavailable, kUndecodable + failure);
      } else if (over) {
        report(Completion::finished, kFinished);
      }
    });
  });
}

void MoviePlayer::skip() {
  if (done_ && showing_) report(Completion::finished, kSkipped);
}

}  // namespace ostvar::movies
