// The periodic autosave taken between two frames of the busy stage (128
// fighters in battle): what it costs the live queue, which runs the frames —
// the game copied out of the world unpacked and the copy of the presentation
// of the moment — and, apart, the commit that the save queue runs while play
// goes on: the packing, the digests and the durable writes of both files. The live queue's cost
// should stay below 8.3 ms (one frame at 120 frames per second); its 50th
// and 99th percentiles and maximum are reported as counters, with the
// thread's own processor time and page faults at the 50th and 99th percentiles (on a loaded
// machine the wall time's tail is mostly waiting for a core), beside the
// commit's and the saved bytes. Nothing is asserted on time.
//
// The session runs in play mode over a native data directory of the busy
// stage, as the bridge's advance benchmark does (its stand-ins for the load
// phase and the gameplay background included).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Ostvar/session/serial_live_queue.hpp"
#include "bridge/live_session.hpp"
#include "bridge/saved_games.hpp"
#include "native_proofs.hpp"

namespace {

using ov_bridge::u32;
using ov_bridge::u64;
using ov_bridge::u8;
using Steady = std::chrono::steady_clock;

// The busy stage's native directory and a folder for the saved games, made
// once; the folder goes with the function's static at exit.
const std::filesystem::path& work_directory() {
  static const native_proofs::BusyStageFolder folder;
  static const bool saves = std::filesystem::create_directories(folder.root() / "Partidas");
  (void)saves;
  return folder.root();
}

u32 plain_load(u64 world, OvFrameInput* input, const OvHostInput*) { return ov_passo_quadro(world, 1, input); }
u32 blank_background(u32, const u8*, u32, u8* surface, u32 capacity) {
  std::memset(surface, 0, capacity);
  return OV_OK;
}

double millis(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's processor time in milliseconds: on a loaded machine
// the work itself, apart from the time the thread waited for a core.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The calling thread's page faults so far (those served from memory and
// those that waited for the disk): a save that copies into memory already
// the process's takes none.
double thread_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

double percentile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<std::size_t>(q * static_cast<double>(samples.size()));
  return samples[std::min(samples.size() - 1, at)];
}

// The commits, in order, on a queue of their own; the bench waits for the
// last before it begins the next save (the window skips a periodic autosave
// while the previous one is still being written).
struct Commits {
  ostvar::session::SerialLiveQueue queue;
  std::mutex lock;
  std::condition_variable done;
  int pending = 0;
  int failed = 0;
  std::vector<double> times;
  u64 saved_bytes = 0;  // the last saved game's, packed by its commit

  void post(ov_bridge::SaveJob* job) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      ++pending;
    }
    queue.post([this, job] {
      const auto start = Steady::now();
      const int code = ov_bridge::live_save_commit(job);
      const double ms = millis(Steady::now() - start);
      const u64 bytes = job->game.size();
      ov_bridge::live_save_job_free(job);
      const std::lock_guard<std::mutex> hold(lock);
      times.push_back(ms);
      saved_bytes = bytes;
      if (code != 0) ++failed;
      --pending;
      done.notify_all();
    });
  }
  void wait() {
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [this] { return pending == 0; });
  }
};

void BM_AutosaveBetweenFrames(benchmark::State& state) {
  const u32 frames_between = static_cast<u32>(state.range(0));
  auto table = native_proofs::library_with_version_stand_ins();
  table.load_tail_entrada = &plain_load;
  table.game_hud_background_initialize = &blank_background;
  char text[512] = "";
  const std::filesystem::path native = work_directory() / "native";
  std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)> s(
      ov_bridge::live_create_with(table, native.c_str(), text, sizeof text), &ov_bridge::live_free);
  if (s == nullptr || ov_bridge::live_validation(s.get(), 0) != 0 ||
      ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0) {
    state.SkipWithError(s == nullptr ? text : s->status.message);
    return;
  }
  const std::string path = (work_directory() / "Partidas" / "autosave.ovs").string();
  Commits commits;
  std::vector<double> begins;
  std::vector<double> begin_cpu;
  std::vector<double> begin_faults;
  u64 companion_bytes = 0;
  u64 unpacked_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    commits.wait();
    for (u32 f = 0; f < frames_between; ++f) {
      if (ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0) {
        state.SkipWithError(s->status.message);
        return;
      }
    }
    state.ResumeTiming();
    // What the live queue runs between two frames.
    const auto start = Steady::now();
    const double cpu = thread_cpu_ms();
    const double faults = thread_faults();
    ov_bridge::SaveJob* job = nullptr;
    const int code = ov_bridge::live_save_begin(s.get(), path.c_str(), &job);
    begins.push_back(millis(Steady::now() - start));
    begin_cpu.push_back(thread_cpu_ms() - cpu);
    begin_faults.push_back(thread_faults() - faults);
    if (code != 0 || job == nullptr) {
      char error[512] = "";
      ov_bridge::live_save_error(s.get(), error, sizeof error);
      if (job != nullptr) ov_bridge::live_save_job_free(job);
      state.SkipWithError(error);
      return;
    }
    companion_bytes = job->header.size() + job->payload.size();
    unpacked_bytes = job->unpacked.size();
    commits.post(job);
  }
  commits.wait();
  if (commits.failed != 0) state.SkipWithError("a commit failed");
  state.counters["queue_p50_ms"] = percentile(begins, 0.5);
  state.counters["queue_p99_ms"] = percentile(begins, 0.99);
  state.counters["queue_max_ms"] = percentile(begins, 1.0);
  state.counters["queue_target_ms"] = 8.3;
  state.counters["queue_cpu_p50_ms"] = percentile(begin_cpu, 0.5);
  state.counters["queue_cpu_p99_ms"] = percentile(begin_cpu, 0.99);
  state.counters["queue_faults_p50"] = percentile(begin_faults, 0.5);
  state.counters["queue_faults_p99"] = percentile(begin_faults, 0.99);
  state.counters["commit_p50_ms"] = percentile(commits.times, 0.5);
  state.counters["commit_p99_ms"] = percentile(commits.times, 0.99);
  state.counters["saved_bytes"] = static_cast<double>(commits.saved_bytes);
  state.counters["companion_bytes"] = static_cast<double>(companion_bytes);
  state.counters["unpacked_bytes"] = static_cast<double>(unpacked_bytes);
}
BENCHMARK(BM_AutosaveBetweenFrames)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(200);

// The share of the above that draws the picture of the moment before the
// save (the companion's presentation is taken from it): the same frames,
// the drawing alone.
void BM_PictureBeforeSave(benchmark::State& state) {
  auto table = native_proofs::library_with_version_stand_ins();
  table.load_tail_entrada = &plain_load;
  table.game_hud_background_initialize = &blank_background;
  char text[512] = "";
  const std::filesystem::path native = work_directory() / "native";
  std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)> s(
      ov_bridge::live_create_with(table, native.c_str(), text, sizeof text), &ov_bridge::live_free);
  if (s == nullptr || ov_bridge::live_validation(s.get(), 0) != 0 ||
      ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0) {
    state.SkipWithError(s == nullptr ? text : s->status.message);
    return;
  }
  std::vector<double> draws;
  for (auto _ : state) {
    state.PauseTiming();
    for (int f = 0; f < 4; ++f) {
      if (ov_bridge::live_advance(s.get(), nullptr, nullptr) != 0) {
        state.SkipWithError(s->status.message);
        return;
      }
    }
    state.ResumeTiming();
    const auto start = Steady::now();
    if (ov_bridge::live_draw_first_picture(*s) != 0) {
      state.SkipWithError(s->status.message);
      return;
    }
    draws.push_back(millis(Steady::now() - start));
  }
  state.counters["p50_ms"] = percentile(draws, 0.5);
  state.counters["p99_ms"] = percentile(draws, 0.99);
}
BENCHMARK(BM_PictureBeforeSave)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
