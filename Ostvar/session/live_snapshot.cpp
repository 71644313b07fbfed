/*
 * Turns the records of a live game into the JSON dictionary, and reduces raw advance durations to
 * a frame-time summary. The snapshot's to_json is the root: it nests the stop record and the
 * metrics object, which in turn absorbs the frame times, presenter, sound and direct figures as
 * flat keys. It does not call frame_times, whose result has to be in the record already. Nothing
 * is kept between calls, so the output depends on the arguments alone.
 */
#include "Ostvar/session/live_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ostvar::session {

namespace {

constexpr const char* kModeText = "ao vivo · motor C++ · sem entrada aplicada";
constexpr const char* kBackendText = "interface do motor 1.6 · OpenGL";
// The legacy counter the snapshot observes.
constexpr const char* kCounterAddress = "0x508f7c";

const char* execution_mode(bool validation) { return validation ? "test" : "play"; }

nlohmann::json frame_times_json(const FrameTimes& t) {
  nlohmann::json s = nlohmann::json::object();
  s["frameSamples"] = t.samples;
  // Without samples only the count is written; the mean, percentile and limit keys are absent, not
  // zero.
  if (t.samples == 0) return s;
  s["frameMeanMs"] = t.mean_ms;
  s["frameP50Ms"] = t.p50_ms;
  s["frameP95Ms"] = t.p95_ms;
  s["frameP99Ms"] = t.p99_ms;
  s["frameMaxMs"] = t.max_ms;
  s["framesOver8_3ms"] = t.over_8_3_ms;
  s["framesOver16_7ms"] = t.over_16_7_ms;
  s["framesOver33_3ms"] = t.over_33_3_ms;
  return s;
}

nlohmann::json metrics_json(const NativeMetrics& n) {
  nlohmann::json m = nlohmann::json::object();
  m["frames"] = n.frames;
  m["seconds"] = n.seconds;
  if (n.fps) {
    m["fps"] = *n.fps;
  } else {
    m["fps"] = 0;
  }
  m["logicSeconds"] = n.logic_seconds;
  m["renderSeconds"] = n.render_seconds;
  m["proofSeconds"] = n.proof_seconds;
  m["metalSeconds"] = n.metal_seconds;
  m["humanEvents"] = n.human_events;
  m["declaredFrames"] = n.declared_frames;
  // update copies the keys into this same object, and a key already there is replaced without
  // notice.
  if (n.frame_times) m.update(frame_times_json(*n.frame_times));
  if (n.game_fps) {
    m["gameFPS"] = *n.game_fps;
  } else {
    m["gameFPS"] = 0;
  }
  if (n.game_speed) {
    m["gameSpeed"] = *n.game_speed;
  } else {
    m["gameSpeed"] = nullptr;
  }
  m["executionMode"] = execution_mode(n.validation);
  if (n.presenter) m.update(to_json(*n.presenter));
  for (const auto& [key, value] : n.sound) m[key] = value;
  // Must come after the presenter: the four keys both write, such as displayFPS, then hold the
  // direct figures, while the presenter's others, such as gpuSeconds, stay.
  if (n.direct) m.update(to_json(*n.direct));
  return m;
}

}  // namespace

nlohmann::json to_json(const presentation::PresenterMetrics& m) {
  nlohmann::json j;
  j["presented"] = m.presented;
  j["displayFPS"] = m.display_fps;
  j["minOneSecondFPS"] = m.min_one_second_fps;
  j["oneSecondPresentations"] = m.one_second_presentations;
  j["traceFirstSecond"] = m.trace_first_second;
  j["uniqueGameFramesPresented"] = m.unique_game_frames_presented;
  j["published"] = m.published;
  j["publicationDrops"] = m.publication_drops;
  j["submitted"] = m.submitted;
  j["uploadSeconds"] = m.upload_seconds;
  j["submitSeconds"] = m.submit_seconds;
  j["drawableWaitSeconds"] = m.drawable_wait_seconds;
  j["gpuSeconds"] = m.gpu_seconds;
  // The key is present without an error too, as null; both branches are json because the
  // conditional needs one common type.
  j["displayError"] = m.display_error ? nlohmann::json(*m.display_error) : nlohmann::json(nullptr);
  return j;
}

nlohmann::json to_json(const presentation::DirectMetrics& m) {
  nlohmann::json j;
  j["presented"] = m.presented;
  j["displayFPS"] = m.display_fps;
  j["minOneSecondFPS"] = m.min_one_second_fps;
  j["oneSecondPresentations"] = m.one_second_presentations;
  return j;
}

nlohmann::json to_json(const LiveStop& stop) {
  // A stop before frame 120 gives the phase "frame120".
  return {{"type", "NativeStop"}, {"phase", "frame" + std::to_string(stop.frame)}, {"detail", stop.detail}};
}

nlohmann::json to_json(const LiveSnapshot& v) {
  nlohmann::json s = nlohmann::json::object();
  s["mode"] = kModeText;
  s["mission"] = v.mission;
  s["difficulty"] = v.difficulty;
  s["campaign_outcome"] = v.campaign_outcome;
  s["original_shell_mode"] = v.front_end_screen;
  s["scenario"] = v.scenario;
  s["phase"] = v.phase;
  s["phase_index"] = v.phase_index;
  s["phases"] = v.phases;
  s["summary_sha256"] = v.summary_sha256;
  s["summary_verified"] = v.summary_verified;
  s["checkpoint_verified"] = false;
  s["verified_phases"] = v.verified_phases;
  s["verified_checkpoints"] = v.verified_checkpoints;
  s["verified_surfaces"] = v.verified_surfaces;
  // nlohmann reads a braced list of pairs that each start with a string as an object, so this
  // nests objects, not arrays.
  s["observed"] = {{"counter", {{"address", kCounterAddress}, {"bytes", 4}, {"value", v.counter}}}};
  s["blocks"] = 0;
  s["bytes"] = 0;
  s["memory"] = nlohmann::json::array();
  s["input_policy"] = v.validation ? "record-only" : "live-orders";
  if (v.live_stop) {
    s["live_stop"] = to_json(*v.live_stop);
  } else {
    s["live_stop"] = nullptr;
  }
  s["benchmark_order_tags"] = v.benchmark_order_tags;
  s["execution_mode"] = execution_mode(v.validation);
  s["native_metal"] = true;
  s["native_engine_binding"] = v.engine_linked ? "static-abi16" : "dynamic-abi16";
  s["native_running"] = v.running;
  s["native_metrics"] = metrics_json(v.metrics);
  nlohmann::json render = nlohmann::json::object();
  render["status"] = v.render_status;
  render["hud"] = true;
  // With numbers inside, the braces give the array [1, 9].
  render["version"] = {1, 9};
  render["backend"] = kBackendText;
  if (v.equals_native_phase_end) {
    render["equals_native_phase_end"] = true;
  } else {
    // Null stands for "not equal" here; false is never written under this key.
    render["equals_native_phase_end"] = nullptr;
  }
  render["native_phase_end_sha256"] = nullptr;
  s["render"] = std::move(render);
  // A game without its movies part reports no movie.
  s["movie_status"] = v.movies ? v.movies->status : std::string();
  s["movie_path"] = v.movies ? v.movies->path : std::string();
  // Unlike the two texts above, this key is left out without movies, so a reader must test for it.
  if (v.movies) s["movie_active"] = v.movies->active;
  if (const auto& f = v.front_end) {
    s["shellMode"] = f->screen;
    s["movesReceived"] = f->moves_received;
    s["movesApplied"] = f->moves_applied;
    s["shellPicture"] = f->pictures;
    s["hostRequest"] = f->host_request;
    s["saveNotice"] = f->save_notice;
  }
  s["native_window_visible"] = v.window_visible;
  if (v.cd_music) s["cd_music"] = *v.cd_music;
  return s;
}

namespace {

double millis(std::uint32_t micros) { return static_cast<double>(micros) / 1000.0; }

double percentile(const std::vector<std::uint32_t>& sorted, double q) {
  const std::size_t n = sorted.size();
  const auto at = static_cast<std::size_t>(std::floor(q * static_cast<double>(n)));
  return millis(sorted[std::min(n - 1, at)]);
}

// upper_bound finds the first sample greater than the limit, so one of exactly 8333 is not
// counted. The binary search needs ascending order.
std::uint64_t over(const std::vector<std::uint32_t>& sorted, std::uint32_t limit) {
  return static_cast<std::uint64_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), limit));
}

}  // namespace

FrameTimes frame_times(std::vector<std::uint32_t> micros) {
  FrameTimes t;
  t.samples = micros.size();
  if (micros.empty()) return t;
  // percentile, over and back() below all rely on this order; the vector is the function's own
  // copy, so the caller's stays as it was.
  std::sort(micros.begin(), micros.end());
  // 64 bits, because 32 would overflow after about 71 minutes of summed microseconds.
  std::uint64_t sum = 0;
  for (const std::uint32_t m : micros) sum += m;
  // Samples of 1000, 2000 and 6000 sum to 9000, and 9000 / 3 / 1000 gives 3 ms.
  t.mean_ms = static_cast<double>(sum) / static_cast<double>(micros.size()) / 1000.0;
  t.p50_ms = percentile(micros, 0.5);
  t.p95_ms = percentile(micros, 0.95);
  t.p99_ms = percentile(micros, 0.99);
  t.max_ms = millis(micros.back());
  // The limits are in microseconds like the samples, and cumulative: a 40000 sample counts in all
  // three.
  t.over_8_3_ms = over(micros, 8333);
  t.over_16_7_ms = over(micros, 16667);
  t.over_33_3_ms = over(micros, 33333);
  return t;
}

}  // namespace ostvar::session
