// The AVI movie player: plays one of the legacy game's movies (the defeat
// movie, the introduction, any movie the legacy front end asks for) over the
// game view. The file is read and checked on the movie queue, its Cinepak
// frames are decoded there on a frame timer paced by the media clock, every
// new picture is shown on the movie screen and the sound track goes to the
// audio sink; the end is reported once through a completion: finished
// (played to the end, or skipped with Escape) or unavailable (a missing or
// undecodable file). Sound and picture start together and run freely; the run
// ends when the longer of the two is over.
//
// play(), cancel(), skip() and the completion run on the main thread; the
// threads run the movie queue and the ticks, and bring work back to the main
// thread, where a result of an older run is dropped by its run number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostvar::movies {

// The surroundings of the player: its queues, its frame timer and its clock.
class MovieThreads {
 public:
  virtual ~MovieThreads() = default;
  // Runs work on the movie queue (serial, off the main thread).
  virtual void post_movie(std::function<void()> work) = 0;
  // Runs work on the main thread.
  virtual void post_main(std::function<void()> work) = 0;
  // Runs `tick` on the movie queue now and every 8 ms until stop_ticks().
  virtual void start_ticks(std::function<void()> tick) = 0;
  virtual void stop_ticks() = 0;
  // The media clock, in seconds.
  virtual double media_time() = 0;
};

// One decoded picture: width x height pixels, R, G, B, A, rows top first.
struct MoviePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The layer over the game view that shows the movie, its pictures kept in
// proportion, centred on black.
class MovieScreen {
 public:
  virtual ~MovieScreen() = default;
  virtual void show_screen() = 0;
  virtual void show_picture(const MoviePicture& picture) = 0;
  virtual void remove_screen() = 0;
};

// A movie's sound track: interleaved signed 16-bit samples.
struct SoundTrack {
  std::vector<std::int16_t> samples;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  double seconds() const;
};

// Where the movie's sound plays.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Starts playing; false when the sink refuses the sound (the movie then plays silent).
  virtual bool play(const SoundTrack& track) = 0;
  virtual void stop() = 0;
};

class MoviePlayer {
 public:
  enum class Completion { unavailable, finished };
  using Done = std::function<void(Completion, const std::string& status)>;

  MoviePlayer(MovieThreads& threads, MovieScreen& screen, AudioSink& audio);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Starts a run of the file at `path`; a run already going is cancelled
  // without a report. A missing file reports at once, before this returns.
  void play(const std::string& path, Done done);
  // Ends the current run without reporting. Harmless when nothing runs.
  void cancel();
  // Ends a showing movie and reports it finished; nothing while the file is
  // still being read.
  void skip();

  int pictures_presented() const { return pictures_presented_; }
  std::uint64_t generation() const { return generation_; }
  bool showing() const { return showing_; }

 private:
  struct Run;
  void start(std::shared_ptr<Run> run);
  void report(Completion kind, const std::string& status);

  MovieThreads& threads_;
  MovieScreen& screen_;
  AudioSink& audio_;
  Done done_;
  std::uint64_t generation_ = 0;
  int pictures_presented_ = 0;
  bool showing_ = false;
  bool ticking_ = false;
  bool audio_playing_ = false;
  // Work brought back to the main thread checks that the player still exists.
  std::shared_ptr<MoviePlayer*> self_;
};

}  // namespace ostvar::movies
