// The play presenter: the live game publishes every new frame (surface,
// palette, frame number) from its own thread into one of three frame slots;
// the game view draws the newest complete slot when a publication changed the
// picture (it is told so) or when the window needs a paint. Publishing and
// drawing never wait for each other: a writer takes a slot that is neither
// the newest nor being drawn, and drops the frame when there is none. The
// presenter also counts publications, drops, submissions and presentations
// for the presentation metrics.
//
// The drawing itself belongs to the view (OpenGL): a paint asks begin_draw()
// for the newest slot, uploads and draws it, then reports submitted() or
// drawing_failed(); the view reports each swap of the picture to the screen
// with presented(). A drawing failure is sticky until the next start().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/presentation/surface.hpp"

namespace ostvar::presentation {

// Presentation metrics of a time window.
struct PresenterMetrics {
  std::int64_t presented = 0;
  double display_fps = 0;
  std::int64_t min_one_second_fps = 0;
  std::vector<std::int64_t> one_second_presentations;
  std::int64_t trace_first_second = 0;
  std::int64_t unique_game_frames_presented = 0;
  std::int64_t published = 0;
  std::int64_t publication_drops = 0;
  std::int64_t submitted = 0;
  double upload_seconds = 0;
  double submit_seconds = 0;
  double drawable_wait_seconds = 0;
  double gpu_seconds = 0;
  std::optional<std::string> display_error;
};

// For each whole second i from `first_second` up to (not including) the
// window's duration cut to a whole number: how many of `times` lie in
// [start + i, start + i + 1). The duration is end - start, at least 1 µs.
std::vector<std::int64_t> one_second_counts(const std::vector<double>& times, double start, double end,
                                            std::int64_t first_second);

// The metrics of pictures drawn at once, without the presenter (validation
// mode, single steps), for a time window.
struct DirectMetrics {
  std::int64_t presented = 0;
  double display_fps = 0;
  std::int64_t min_one_second_fps = 0;
  std::vector<std::int64_t> one_second_presentations;
};

class Presenter {
 public:
  static constexpr int kSlots = 3;
  static constexpr std::size_t kTraceCapacity = 16384;
  static constexpr std::size_t kTraceTrim = 8192;

  explicit Presenter(Clock clock);

  // Copies a frame into a free slot and makes it the newest; counts a drop
  // when no slot is free. Any thread. When its surface or palette differs
  // from the newest frame before it (or there was none), the new-picture
  // hook is called on this thread once the slot is the newest.
  void publish(SurfaceView surface, PaletteView palette, std::uint64_t frame);

  // One slot held for drawing: its bytes stay unchanged until submitted() or
  // drawing_failed() gives it back.
  struct Draw {
    int slot = 0;
    const std::uint8_t* surface = nullptr;  // 480,000 indices
    const std::uint8_t* palette = nullptr;  // 768 bytes
    std::uint64_t frame = 0;
    std::uint64_t epoch = 0;
    bool smooth = false;
  };
  // One display tick: the newest slot, or none before the first publish, after
  // clear() or after a failure.
  std::optional<Draw> begin_draw();
  // The tick's picture went to the screen; wait_seconds is the time spent
  // getting a target to draw into, submit_seconds the time spent drawing,
  // gpu_seconds the GPU's own time when known (0 otherwise).
  void submitted(const Draw& draw, double wait_seconds, double submit_seconds, double gpu_seconds);
  // The tick could not draw: the slot is given back and drawing stops until
  // the next start().
  void drawing_failed(const Draw& draw, std::string failure);
  // A draw that only repeats the picture already shown (a repaint while
  // presenting is stopped) gives its slot back without counting.
  void repeated(const Draw& draw);
  // A picture drawn in `epoch` showing `frame` reached the screen at `time`
  // (0: it never did).
  void presented(std::uint64_t epoch, std::uint64_t frame, double time);

  // Starts (or restarts) presenting at `at` on the presenter's clock: the
  // counters of a run start again and a failure is forgotten; the last frame
  // published is drawn again at once.
  void start(double at);
  // Stops presenting. The view draws on its own thread, so no tick is running
  // when this returns on that thread.
  void stop();
  bool presenting() const;
  // Called with true when presenting starts and false when it stops (the view
  // paints the newest frame when it starts).
  void on_running(std::function<void(bool)> hook);
  // Called after a publication that changed the picture, on the publishing
  // thread (the view asks for a paint by it). No call runs once this returns.
  void on_new_picture(std::function<void()> hook);

  // Forgets the newest frame: ticks draw nothing until the next publish.
  void clear();
  void set_smooth_filter(bool on);
  bool smooth_filter() const;
  std::optional<std::string> current_failure() const;

  PresenterMetrics metrics(double start, double end, bool detailed) const;

  // What the tests look at.
  std::optional<int> latest_slot() const;
  std::uint64_t latest_frame() const;
  int readers(int slot) const;
  std::int64_t zero_presented() const;
  std::int64_t presented_count() const;
  // The publications that changed the picture, since the presenter was made.
  std::int64_t pictures_changed() const;
  // The presentation times kept (the latest ones) at or after `since`.
  std::vector<double> presented_times(double since) const;
  std::size_t trace_size() const;

 private:
  struct Slot {
    std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(kSurfaceBytes);
    std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(kPaletteBytes);
    int readers = 0;  // 0 free, -1 being written, else draws not yet finished
  };

  Clock clock_;
  mutable std::mutex lock_;
  std::array<Slot, kSlots> slots_;
  std::optional<int> latest_;
  bool running_ = false;
  std::function<void(bool)> on_running_;
  // The new-picture hook under a lock of its own: it is called outside the
  // slots' lock, and replacing it waits for a call under way.
  std::mutex new_picture_lock_;
  std::function<void()> on_new_picture_;
  std::optional<std::string> failure_;
  std::int64_t published_ = 0;
  std::int64_t changed_ = 0;
  std::int64_t dropped_ = 0;
  std::int64_t submitted_ = 0;
  double upload_seconds_ = 0;
  double submit_seconds_ = 0;
  double gpu_seconds_ = 0;
  double drawable_wait_seconds_ = 0;
  std::vector<double> presented_;
  std::int64_t presented_count_ = 0;
  std::uint64_t epoch_ = 0;
  double measurement_start_ = 0;
  std::int64_t unique_game_frames_ = 0;
  std::optional<std::uint64_t> last_presented_frame_;
  std::int64_t zero_presented_ = 0;
  std::uint64_t latest_frame_ = 0;
  bool smooth_ = false;
};

}  // namespace ostvar::presentation
