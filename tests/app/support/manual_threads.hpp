// The threads and the clock the live game's tests run it with, all driven by
// the test: the stepped ones the tools run the game on
// (Ostvar/session/stepped_threads.hpp), and a host on that main thread that
// keeps what the game tells it; tests override what they watch.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/session/host.hpp"
#include "Ostvar/session/stepped_threads.hpp"
#include "Ostvar/session/threads.hpp"

namespace manual_threads {

using FakeMain = ostvar::session::SteppedMain;
using ManualClock = ostvar::session::SteppedClock;
using ManualQueue = ostvar::session::SteppedQueue;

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
