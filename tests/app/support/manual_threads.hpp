// The threads and the clock the live game's tests run it with, all driven by
// the test: a host whose main thread posts wait until the test runs them (a
// wait runs the work at once, the test's thread standing for both threads),
// a clock set by hand, and a serial queue whose delayed work joins it once
// the clock has reached its time. The main thread and the queue may be
// posted to from another thread (a save queue on a thread of its own). The
// host presents nothing; tests override what they watch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/session/host.hpp"
#include "Ostvar/session/threads.hpp"

namespace manual_threads {

class FakeMain : public ostvar::session::Host {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard<std::mutex> hold(lock_);
    posts_.push_back(std::move(work));
  }
  void run_and_wait(std::function<void()> work) override {
    ++waits_;
    work();
  }
  // Runs the posts, those they post included; how many ran.
  int run() {
    int n = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (posts_.empty()) return n;
        work = std::move(posts_.front());
        posts_.pop_front();
      }
      work();
      ++n;
    }
  }
  std::size_t pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return posts_.size();
  }
  int waits() const { return waits_; }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> posts_;
  int waits_ = 0;
};

class ManualClock final : public ostvar::session::LiveClock {
 public:
  explicit ManualClock(double start = 1000.0) : now(start) {}
  double uptime_seconds() override { return now; }
  std::uint64_t monotonic_ns() override { return static_cast<std::uint64_t>(now * 1e9); }
  double now;
};

class ManualQueue final : public ostvar::session::LiveQueue {
 public:
  explicit ManualQueue(ManualClock& clock) : clock_(clock) {}
  void post(std::function<void()> work) override {
    std::lock_guard<std::mutex> hold(lock_);
    now_.push_back(std::move(work));
  }
  void post_after(double seconds, std::function<void()> work) override {
    std::lock_guard<std::mutex> hold(lock_);
    later_.emplace(clock_.now + seconds, std::move(work));
  }
  // Runs what is due, what that posts included, up to `limit` pieces; how many ran.
  int run(int limit = 1000000) {
    int n = 0;
    for (; n < limit; ++n) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> hold(lock_);
        while (!later_.empty() && later_.begin()->first <= clock_.now) {
          now_.push_back(std::move(later_.begin()->second));
          later_.erase(later_.begin());
        }
        if (now_.empty()) return n;
        work = std::move(now_.front());
        now_.pop_front();
      }
      work();
    }
    return n;
  }
  // Lets `seconds` pass on the clock in steps of 10 ms, running what falls due.
  void pass(double seconds) {
    const double end = clock_.now + seconds;
    while (clock_.now < end) {
      clock_.now = std::min(end, clock_.now + 0.01);
      run();
    }
  }
  std::size_t ready() {
    std::lock_guard<std::mutex> hold(lock_);
    return now_.size();
  }
  std::size_t delayed() {
    std::lock_guard<std::mutex> hold(lock_);
    return later_.size();
  }
  // Work waiting, ready or delayed.
  std::size_t waiting() { return ready() + delayed(); }
  // When the next delayed work is due (0 without any).
  double next_due() {
    std::lock_guard<std::mutex> hold(lock_);
    return later_.empty() ? 0 : later_.begin()->first;
  }

 private:
  ManualClock& clock_;
  std::mutex lock_;
  std::deque<std::function<void()>> now_;
  std::multimap<double, std::function<void()>> later_;
};

// A host on the manual main thread that keeps what the game tells it and
// answers as the test says (each hook may stay unset: nothing happens).
class TestHost : public FakeMain {
 public:
  ostvar::presentation::Presenter* view_presenter = nullptr;
  std::vector<ostvar::session::Delivery> deliveries;
  std::vector<std::pair<std::uint64_t, ostvar::input::LiveInputEvent>> recorded_events;
  int saves_changes = 0;
  std::vector<bool> view_shown;
  std::function<std::optional<std::string>(const ostvar::session::Picture&)> present_directly;
  std::function<void(const ostvar::session::Picture&)> redraw;
  std::function<void(const std::string&, const std::string&, std::function<void()>)> sheet;
  std::function<void(const ostvar::session::CampaignSelection&)> stage_began;
  std::function<void(const ostvar::session::CampaignSelection&)> title;
  std::function<void(std::uint64_t, const ostvar::session::CampaignSelection&)> loaded;
  std::function<void(ostvar::session::OptionRow, std::uint32_t)> option;
  std::function<void()> refused;
  std::function<void()> quitting;
  std::function<void()> key_bindings;
  std::function<void(bool)> released;
  std::function<void(ov_audio::EffectPlayback*)> player;
  std::function<void(const std::string&)> label;
  // What the modern assistance asked of the view.
  std::vector<double> synthetic_until;
  std::vector<ostvar::presentation::OrderQueueMarkers> markers;
  int input_releases = 0;
  std::vector<bool> routing;

  ostvar::presentation::Presenter* presenter() override { return view_presenter; }
  void show_view(bool visible) override { view_shown.push_back(visible); }
  std::optional<std::string> present(const ostvar::session::Picture& picture) override {
    return present_directly ? present_directly(picture) : std::nullopt;
  }
  void redraw_still(const ostvar::session::Picture& picture) override {
    if (redraw) redraw(picture);
  }
  void sound_player(ov_audio::EffectPlayback* effects) override {
    if (player) player(effects);
  }
  void music_label(const std::string& text) override {
    if (label) label(text);
  }
  void delivered(const ostvar::session::Delivery& delivery) override { deliveries.push_back(delivery); }
  void recorded(std::uint64_t frame, const ostvar::input::LiveInputEvent& event) override {
    recorded_events.emplace_back(frame, event);
  }
  void saves_changed() override { ++saves_changes; }
  void release_input(bool focus) override {
    ++input_releases;
    if (released) released(focus);
  }
  void pointer_driven_until(double until) override { synthetic_until.push_back(until); }
  void show_markers(const ostvar::presentation::OrderQueueMarkers& shown) override { markers.push_back(shown); }
  void set_modern_routing(bool enabled) override { routing.push_back(enabled); }
  void stage_shown(const ostvar::session::CampaignSelection& selection) override {
    if (stage_began) stage_began(selection);
  }
  void title_changed(const ostvar::session::CampaignSelection& selection) override {
    if (title) title(selection);
  }
  void loaded_shown(std::uint64_t next_frame, const ostvar::session::CampaignSelection& selection) override {
    if (loaded) loaded(next_frame, selection);
  }
  void show_sheet(const std::string& message, const std::string& detail, std::function<void()> closed) override {
    if (sheet) {
      sheet(message, detail, std::move(closed));
    } else if (closed) {
      closed();
    }
  }
  void option_changed(ostvar::session::OptionRow row, std::uint32_t value) override {
    if (option) option(row, value);
  }
  void open_key_bindings() override {
    if (key_bindings) key_bindings();
  }
  void refuse() override {
    if (refused) refused();
  }
  void quit() override {
    if (quitting) quitting();
  }
};

}  // namespace manual_threads
