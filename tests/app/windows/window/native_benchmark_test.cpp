// The native benchmark on the campaign CD, under a virtual display: an
// argument it does not accept gives the short report and the quit, with no
// game window; a shortened run with the frame-gated order script reports the
// timer's figures, four gestures from frame 136 on at least eight frames
// apart, the game's figures and the read-back, beside its picture.
#include "Ostvar/windows/self_checks/preview_checks/native_benchmark.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace native_benchmark_test {
namespace {

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::windows::ApplicationShell;
using ostvar::windows::ShellPlace;
using ostvar::windows::preview_checks::NativeBenchmark;
using ostvar::windows::preview_checks::NativePlace;
using window_waits::run_until;

constexpr const char* kCommit = "0123456789abcdef0123456789abcdef01234567";

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Bench : live_fixture::DesktopDouble {
  ov_test::TempDir dir;
  fs::path report = dir.path() / "B.json";
  ostvar::settings::MemorySettingsStore store;
  std::unique_ptr<ApplicationShell> shell;

  explicit Bench(const std::vector<std::string>& options) {
    ImportedCd& cd = ImportedCd::campaign();
    std::vector<std::string> line = {"ostvar-preview", "--native-benchmark", report.string()};
    line.insert(line.end(), options.begin(), options.end());
    ShellPlace place{
        line, {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()}, "0.1.0", kCommit, false};
    shell = std::make_unique<ApplicationShell>(std::move(place), &store);
    shell->set_desktop(this);
    alerts_fail = true;
    save_folder = (dir.path() / "Partidas").string();
  }

  NativePlace place() {
    NativePlace p;
    p.shell = shell.get();
    p.report_path = report.string();
    p.commit = kCommit;
    return p;
  }
};

TEST(NativeBenchmark, AnArgumentItRefusesGivesTheShortReportAndTheQuit) {
  ASSERT_EQ(ImportedCd::campaign().error, "");
  const struct {
    std::vector<std::string> options;
    std::string error;
  } cases[] = {
      {{"--benchmark-seconds", "59"},
       "InvalidNativeBenchmarkArguments: --benchmark-seconds \"59\": a medição dura de 60 a 180 segundos"},
      {{"--benchmark-mission", "monde26.eta"}, "InvalidNativeBenchmarkArguments: mission MONDE26.ETA"},
      {{"--benchmark-mode", "test", "--benchmark-difficulty", "2"},
       "InvalidNativeBenchmarkArguments: test mode is the MONDE01 Normal proof"},
  };
  for (const auto& c : cases) {
    Bench bench(c.options);
    NativeBenchmark run(bench.place(), bench.shell->line());
    EXPECT_FALSE(run.start());
    EXPECT_EQ(bench.quits, 1);
    EXPECT_EQ(bench.shell->live(), nullptr) << "no game window for refused arguments";
    // One line, "passed" then "error", as written.
    EXPECT_EQ(text_of(bench.report), ostvar::self_checks::short_report_text(c.error));
    EXPECT_EQ(text_of(bench.report).rfind("{\"passed\":false,\"error\":", 0), 0u);
  }
}

TEST(NativeBenchmark, AShortRunWithTheFrameGatedOrdersReportsTheTimerTheGesturesAndTheReadBack) {
  ASSERT_EQ(ImportedCd::campaign().error, "");
  Bench bench({"--game-fps", "0", "--benchmark-orders"});
  int interpreter_ended = 0;
  NativeBenchmark run(bench.place(), bench.shell->line());
  run.end_interpreter = [&] { ++interpreter_ended; };
  // Past the gestures' frames (the last at 160 at the earliest), whatever
  // the time that takes.
  run.measured_frames = 240;
  ASSERT_TRUE(run.start());
  ASSERT_NE(bench.shell->live(), nullptr);
  ASSERT_TRUE(run_until([&] { return bench.quits > 0; }));
  EXPECT_EQ(bench.quits, 1);
  EXPECT_EQ(interpreter_ended, 1);

  std::ifstream in(bench.report);
  const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["passed"], true) << r.dump(2);
  EXPECT_TRUE(r["live_stop"].is_null());
  EXPECT_TRUE(r["first_stop_snapshot"].is_null());
  EXPECT_EQ(r["commit"], kCommit);
  EXPECT_EQ(r["native_window_visible"], true);
  EXPECT_EQ(r["requestedSeconds"], 60);
  EXPECT_EQ(r["benchmark_mission"], "MONDE01.ETA");
  EXPECT_EQ(r["benchmark_difficulty"], 1);
  EXPECT_EQ(r["benchmark_workload"], "prefix-anchored-deselect");
  EXPECT_EQ(r["mission"], "MONDE01.ETA");
  EXPECT_TRUE(r["screenMaximumFPS"].is_number_integer());
  EXPECT_TRUE(r["native_window_unoccluded"].is_boolean());
  // The timer's figures are the run's own measure of the main thread (how
  // many ticks, the worst gap): their size depends on the machine, so only
  // their form and their relation are held here.
  EXPECT_GE(r["mainTimerMaxGapMS"].get<double>(), 40.0);
  EXPECT_GE(r["mainTimerPulses"].get<double>(), 1.0) << r.dump(2);
  EXPECT_NEAR(r["mainTimerMaxDelayMS"].get<double>(), std::max(r["mainTimerMaxGapMS"].get<double>() - 50.0, 0.0), 1e-6);
  // Unpaced, to the frames asked for: past the gestures' frames.
  const auto& metrics = r["native_metrics"];
  ASSERT_TRUE(metrics.is_object());
  EXPECT_GE(metrics["frames"].get<std::uint64_t>(), 240u) << metrics.dump();
  EXPECT_GE(metrics["humanEvents"].get<std::uint64_t>(), 1u) << metrics.dump();

  const auto& gestures = r["benchmark_gestures"];
  ASSERT_EQ(gestures.size(), 4u) << gestures.dump();
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    EXPECT_EQ(gestures[i]["gesture"], i);
    const auto frame = gestures[i]["observedNextFrame"].get<std::uint64_t>();
    EXPECT_GE(frame, i == 0 ? 136u : last + 8) << gestures.dump();
    last = frame;
  }

  const auto& readback = r["metal_readback"];
  EXPECT_FALSE(readback.contains("error")) << readback.dump();
  EXPECT_EQ(readback["path"], (bench.dir.path() / "B.png").string());
  EXPECT_EQ(readback["sha256"].get<std::string>().size(), 64u);
  const QImage picture(QString::fromStdString((bench.dir.path() / "B.png").string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), 800);
  EXPECT_EQ(picture.height(), 600);
  window_shots::keep((bench.dir.path() / "B.png").string(), "native-benchmark.png");
}

}  // namespace
}  // namespace native_benchmark_test
