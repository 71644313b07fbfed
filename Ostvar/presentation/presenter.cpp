/*
 * Passes frames from the publishing thread to the drawing one through a small set of slots and
 * keeps the run's statistics. publish() fills a spare slot and makes it the newest; begin_draw()
 * lends out the newest until submitted(), drawing_failed() or repeated() returns it. Slot states
 * and counters change under one lock, while frame bytes are copied and compared outside it,
 * protected by the readers counts. start() opens a new epoch, by which presented() tells late
 * reports of an earlier run apart.
 */
#include "Ostvar/presentation/presenter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ostvar::presentation {

std::vector<std::int64_t> one_second_counts(const std::vector<double>& times, double start, double end,
                                            std::int64_t first_second) {
  std::vector<std::int64_t> counts;
  // A window of 2.7 seconds yields 2, so the unfinished last second is not counted and cannot
  // lower the minimum rate.
  const auto seconds = static_cast<std::int64_t>(std::trunc(std::max(end - start, 0.000001)));
  for (std::int64_t i = first_second; i < seconds; ++i) {
    const double from = start + static_cast<double>(i);
    counts.push_back(std::count_if(times.begin(), times.end(),
                                   [&](double t) { return start <= t && t <= end && from <= t && t < from + 1; }));
  }
  return counts;
}

// presented() trims at this capacity before adding, so the trace does not reallocate while the
// lock is held.
Presenter::Presenter(Clock clock) : clock_(std::move(clock)) { presented_.reserve(kTraceCapacity); }

void Presenter::publish(SurfaceView surface, PaletteView palette, std::uint64_t frame) {
  const double t0 = clock_();
  int chosen = -1;
  std::optional<int> previous;
  {
    std::lock_guard guard(lock_);
    // The first slot that is neither the newest nor being drawn.
    for (int i = 0; i < kSlots; ++i) {
      if (latest_ != i && slots_[static_cast<std::size_t>(i)].readers == 0) {
        chosen = i;
        break;
      }
    }
    // A drop means that both slots besides the newest are still held by draws or by another
    // publish.
    if (chosen < 0) {
      ++dropped_;
      return;
    }
    // The mark makes a concurrent publish pass over this slot; begin_draw() cannot hand it out
    // because it is not the newest yet.
    slots_[static_cast<std::size_t>(chosen)].readers = -1;
    // The newest frame is held as a draw holds it while it is compared.
    previous = latest_;
    // Without this hold, another publish could make a newer slot the newest and then overwrite
    // this one during the comparison below.
    if (previous) ++slots_[static_cast<std::size_t>(*previous)].readers;
  }
  // The copy runs outside the lock: a tick never waits for an upload.
  Slot& slot = slots_[static_cast<std::size_t>(chosen)];
  std::memcpy(slot.surface.data(), surface.data(), kSurfaceBytes);
  std::memcpy(slot.palette.data(), palette.data(), kPaletteBytes);
  bool changed = true;
  if (previous) {
    const Slot& before = slots_[static_cast<std::size_t>(*previous)];
    changed = std::memcmp(before.surface.data(), slot.surface.data(), kSurfaceBytes) != 0 ||
              std::memcmp(before.palette.data(), slot.palette.data(), kPaletteBytes) != 0;
  }
  {
    std::lock_guard guard(lock_);
    if (previous) --slots_[static_cast<std::size_t>(*previous)].readers;
    slot.readers = 0;
    latest_ = chosen;
    latest_frame_ = frame;
    ++published_;
    if (changed) ++changed_;
    // The time covers waiting for the lock, the copy and the comparison; dropped frames add
    // nothing.
    upload_seconds_ += clock_() - t0;
  }
  if (!changed) return;
  // The slots' lock is free by now, so the hook may call begin_draw(). It must not call
  // on_new_picture(), which would lock this mutex a second time on the same thread.
  std::lock_guard hold(new_picture_lock_);
  if (on_new_picture_) on_new_picture_();
}

std::optional<Presenter::Draw> Presenter::begin_draw() {
  std::lock_guard guard(lock_);
  // Whether presenting is running is not asked here, so a stopped presenter still hands out its
  // newest frame for repaints.
  if (!latest_ || failure_) return std::nullopt;
  Slot& slot = slots_[static_cast<std::size_t>(*latest_)];
  ++slot.readers;
  return Draw{*latest_, slot.surface.data(), slot.palette.data(), latest_frame_, epoch_, smooth_};
}

void Presenter::submitted(const Draw& draw, double wait_seconds, double submit_seconds, double gpu_seconds) {
  std::lock_guard guard(lock_);
  // Each Draw must be given back exactly once: a missing return keeps the slot from being reused,
  // and a second one upsets the count.
  --slots_[static_cast<std::size_t>(draw.slot)].readers;
  ++submitted_;
  drawable_wait_seconds_ += wait_seconds;
  submit_seconds_ += submit_seconds;
  gpu_seconds_ += std::max(gpu_seconds, 0.0);
}

void Presenter::drawing_failed(const Draw& draw, std::string failure) {
  std::lock_guard guard(lock_);
  --slots_[static_cast<std::size_t>(draw.slot)].readers;
  failure_ = std::move(failure);
}

void Presenter::repeated(const Draw& draw) {
  std::lock_guard guard(lock_);
  --slots_[static_cast<std::size_t>(draw.slot)].readers;
}

void Presenter::presented(std::uint64_t epoch, std::uint64_t frame, double time) {
  std::lock_guard guard(lock_);
  // Counted ahead of the epoch check, so pictures from earlier runs are included.
  if (time == 0) ++zero_presented_;
  if (epoch != epoch_ || time < measurement_start_) return;
  ++presented_count_;
  // At 16384 entries the oldest 8192 go in one step, which keeps the costly shift rare.
  // presented_count_ is left alone, and metrics() detects a trim by that difference.
  if (presented_.size() >= kTraceCapacity) {
    presented_.erase(presented_.begin(), presented_.begin() + static_cast<std::ptrdiff_t>(kTraceTrim));
  }
  presented_.push_back(time);
  // Only the frame just before is compared, so repeats in a row count once, but a frame coming
  // back after another counts again.
  if (last_presented_frame_ != frame) {
    ++unique_game_frames_;
    last_presented_frame_ = frame;
  }
}

void Presenter::start(double at) {
  // On a restart the running hook therefore hears false before it hears true.
  stop();
  std::function<void(bool)> hook;
  {
    std::lock_guard guard(lock_);
    ++epoch_;
    measurement_start_ = at;
    presented_count_ = 0;
    presented_.clear();
    unique_game_frames_ = 0;
    last_presented_frame_.reset();
    // The counts of changed pictures and of zero times are not reset here; they span all runs.
    published_ = dropped_ = submitted_ = 0;
    upload_seconds_ = submit_seconds_ = gpu_seconds_ = drawable_wait_seconds_ = 0;
    failure_.reset();
    running_ = true;
    hook = on_running_;
  }
  // The hook is a copy called after unlocking, so it can call back into the presenter without a
  // deadlock.
  if (hook) hook(true);
}

void Presenter::stop() {
  std::function<void(bool)> hook;
  {
    std::lock_guard guard(lock_);
    if (!running_) return;
    running_ = false;
    hook = on_running_;
  }
  if (hook) hook(false);
}

bool Presenter::presenting() const {
  std::lock_guard guard(lock_);
  return running_;
}

void Presenter::on_running(std::function<void(bool)> hook) {
  std::lock_guard guard(lock_);
  on_running_ = std::move(hook);
}

void Presenter::on_new_picture(std::function<void()> hook) {
  std::lock_guard hold(new_picture_lock_);
  on_new_picture_ = std::move(hook);
}

void Presenter::clear() {
  std::lock_guard guard(lock_);
  // Draws under way keep their slots. The next publish finds no previous frame and so counts as a
  // changed picture.
  latest_.reset();
}

void Presenter::set_smooth_filter(bool on) {
  std::lock_guard guard(lock_);
  smooth_ = on;
}

bool Presenter::smooth_filter() const {
  std::lock_guard guard(lock_);
  return smooth_;
}

std::optional<std::string> Presenter::current_failure() const {
  std::lock_guard guard(lock_);
  return failure_;
}

PresenterMetrics Presenter::metrics(double start, double end, bool detailed) const {
  std::lock_guard guard(lock_);
  PresenterMetrics m;
  const auto later = std::count_if(presented_.begin(), presented_.end(), [&](double t) { return t > end; });
  // Seconds before the oldest entry left in a trimmed trace are no longer
  // fully traced.
  if (static_cast<std::int64_t>(presented_.size()) < presented_count_) {
    const double first = presented_.empty() ? start : presented_.front();
    // With start at 100 and an oldest entry of 103.4, second 3 is only partly traced, so counting
    // begins at second 4.
    m.trace_first_second = std::max<std::int64_t>(static_cast<std::int64_t>(std::trunc(first - start)) + 1, 0);
  }
  m.presented = presented_count_ - later;
  const double duration = std::max(end - start, 0.000001);
  if (detailed) m.one_second_presentations = one_second_counts(presented_, start, end, m.trace_first_second);
  m.display_fps = static_cast<double>(m.presented) / duration;
  // Stays 0 when detail was not asked for or the window holds no whole traced second.
  if (!m.one_second_presentations.empty()) {
    m.min_one_second_fps = *std::min_element(m.one_second_presentations.begin(), m.one_second_presentations.end());
  }
  m.unique_game_frames_presented = unique_game_frames_;
  m.published = published_;
  m.publication_drops = dropped_;
  m.submitted = submitted_;
  m.upload_seconds = upload_seconds_;
  m.submit_seconds = submit_seconds_;
  m.drawable_wait_seconds = drawable_wait_seconds_;
  m.gpu_seconds = gpu_seconds_;
  m.display_error = failure_;
  return m;
}

std::optional<int> Presenter::latest_slot() const {
  std::lock_guard guard(lock_);
  return latest_;
}
std::uint64_t Presenter::latest_frame() const {
  std::lock_guard guard(lock_);
  return latest_frame_;
}
int Presenter::readers(int slot) const {
  std::lock_guard guard(lock_);
  return slots_[static_cast<std::size_t>(slot)].readers;
}
std::int64_t Presenter::zero_presented() const {
  std::lock_guard guard(lock_);
  return zero_presented_;
}
std::int64_t Presenter::pictures_changed() const {
  std::lock_guard guard(lock_);
  return changed_;
}

std::int64_t Presenter::presented_count() const {
  std::lock_guard guard(lock_);
  return presented_count_;
}
std::size_t Presenter::trace_size() const {
  std::lock_guard guard(lock_);
  return presented_.size();
}

std::vector<double> Presenter::presented_times(double since) const {
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<double> out;
  for (const double t : presented_) {
    if (t >= since) out.push_back(t);
  }
  return out;
}

}  // namespace ostvar::presentation
