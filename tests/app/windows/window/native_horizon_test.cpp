// The native horizon run under a virtual display, over proof tables the
// engine recorded itself from the synthetic first stage (they prove the
// checking, not the engine's fidelity): the run stays proved to the end of
// its tables, with every phase compared (not only the first 257), stops with
// the bridge's proof text, keeps its progress file, reads the picture back
// beside the report and quits once; a flipped digest stops it where it lies;
// the watchdog ends a run that meets no stop, and does nothing after the end.
#include "Ostvar/windows/self_checks/preview_checks/native_horizon.hpp"

#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/native_folder.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace native_horizon_test {
namespace {

namespace fs = std::filesystem;
using ostvar::windows::ApplicationShell;
using ostvar::windows::LiveWindowOptions;
using ostvar::windows::ShellPlace;
using ostvar::windows::preview_checks::NativeHorizon;
using ostvar::windows::preview_checks::NativePlace;
using testing::HasSubstr;
using window_waits::run_until;

constexpr std::size_t kDigestBytes = 32;

// MONDE01's native folder with proofs recorded over `frames` frames (2 ×
// frames + 1 phases), the surfaces ending with a digest no frame draws when
// `end_stop`, one state digest flipped when asked, and the manifest of its
// files a validation session checks them against.
struct Proofs {
  ov_test::TempDir dir;
  std::string folder = (dir.path() / "native").string();
  std::string manifest = (dir.path() / "native-manifest.json").string();
  std::string error;

  Proofs(std::uint32_t frames, bool end_stop, std::optional<std::uint32_t> flipped_phase = std::nullopt) {
    if (!native_proofs::recorded_directory(dir.path(), folder, frames, error, end_stop)) return;
    if (flipped_phase) {
      std::fstream states(fs::path(folder) / "states.bin", std::ios::in | std::ios::out | std::ios::binary);
      const auto at = static_cast<std::streamoff>(*flipped_phase * kDigestBytes);
      states.seekg(at);
      const char byte = static_cast<char>(states.get() ^ 0x01);
      states.seekp(at);
      states.put(byte);
    }
    live_fixture::write_native_manifest(folder, manifest);
  }
};

struct Horizon : live_fixture::DesktopDouble {
  ov_test::TempDir dir;
  fs::path report = dir.path() / "H.json";
  ostvar::settings::MemorySettingsStore store;
  std::unique_ptr<ApplicationShell> shell;
  double clock = 0;  // one second a reading: the progress file is due every third status

  explicit Horizon(const Proofs& proofs) {
    ShellPlace place{{"ostvar-preview", "--native-horizon", report.string()},
                     {(dir.path() / "resources").string(), (dir.path() / "data").string()},
                     "0.1.0",
                     "",
                     false};
    shell = std::make_unique<ApplicationShell>(std::move(place), &store);
    shell->set_desktop(this);
    alerts_fail = true;
    save_folder = (dir.path() / "Partidas").string();
    adjust = [&proofs](LiveWindowOptions& o) {
      o.setup.data_folder = proofs.folder;
      o.setup.manifest_path = proofs.manifest;
      // The run takes the window's pace; the fastest keeps the test short.
      o.speed = ostvar::settings::GameSpeed::quadruple;
    };
  }

  NativePlace place() {
    NativePlace p;
    p.shell = shell.get();
    p.report_path = report.string();
    p.now = [this] { return clock += 1.0; };
    return p;
  }

  nlohmann::json run(NativeHorizon& horizon) {
    EXPECT_TRUE(horizon.start());
    EXPECT_TRUE(run_until([&] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    std::ifstream in(report);
    return nlohmann::json::parse(in, nullptr, false);
  }
};

TEST(NativeHorizon, StaysProvedToTheEndOfItsTablesAndStopsWithTheBridgesProofText) {
  const Proofs proofs(200, true);
  ASSERT_EQ(proofs.error, "");
  Horizon h(proofs);
  NativeHorizon horizon(h.place());
  const nlohmann::json r = h.run(horizon);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["verified_phases"], 401) << "every phase of the tables, not the first 257";
  EXPECT_EQ(r["verified_surfaces"], 200);
  ASSERT_TRUE(r["live_stop"].is_object()) << r.dump(2);
  EXPECT_THAT(r["live_stop"]["detail"].get<std::string>(), HasSubstr("SurfaceProofMismatch no quadro 201"));
  // Short tables: below the full run's 18,400 phases and 9,199 surfaces.
  EXPECT_EQ(r["passed"], false);
  EXPECT_FALSE(r.contains("horizon_pending"));
  EXPECT_FALSE(r.contains("commit")) << "a build without a commit leaves the key out";
  EXPECT_EQ(r["native_window_visible"], true);
  EXPECT_EQ(r["execution_mode"].is_string(), true);
  const auto& readback = r["metal_readback"];
  EXPECT_FALSE(readback.contains("error")) << readback.dump();
  EXPECT_EQ(readback["path"], (h.dir.path() / "H.metal.png").string());
  const QImage picture(QString::fromStdString((h.dir.path() / "H.metal.png").string()));
  ASSERT_FALSE(picture.isNull());
  window_shots::keep((h.dir.path() / "H.metal.png").string(), "native-horizon.metal.png");

  // The progress file: a status as compact JSON with its keys in order.
  std::ifstream progress_in(h.dir.path() / "H.json.progress.json");
  const std::string progress{std::istreambuf_iterator<char>(progress_in), {}};
  const nlohmann::json status = nlohmann::json::parse(progress, nullptr, false);
  ASSERT_TRUE(status.is_object()) << "no progress file";
  EXPECT_EQ(progress, status.dump());
  EXPECT_TRUE(status["live_stop"].is_null());
  EXPECT_LE(status["verified_phases"].get<int>(), 401);
}

TEST(NativeHorizon, AFlippedDigestStopsItWhereItLies) {
  const Proofs proofs(200, true, 120);
  ASSERT_EQ(proofs.error, "");
  Horizon h(proofs);
  NativeHorizon horizon(h.place());
  const nlohmann::json r = h.run(horizon);
  ASSERT_TRUE(r["live_stop"].is_object()) << r.dump(2);
  EXPECT_THAT(r["live_stop"]["detail"].get<std::string>(), HasSubstr("StateProofMismatch na fase 120"));
  EXPECT_EQ(r["verified_phases"], 120);
  EXPECT_EQ(r["passed"], false);
}

TEST(NativeHorizon, TheWatchdogEndsARunThatMeetsNoStopAndNothingAfterTheEnd) {
  // No digest past the recording: the run goes on unchecked for ever (a
  // session takes tables of 129 frames at least).
  const Proofs proofs(150, false);
  ASSERT_EQ(proofs.error, "");
  Horizon h(proofs);
  NativeHorizon horizon(h.place());
  horizon.watchdog_ms = 1500;
  const nlohmann::json r = h.run(horizon);
  EXPECT_EQ(r["horizon_pending"], true) << r.dump(2);
  EXPECT_TRUE(r["live_stop"].is_null());
  EXPECT_EQ(r["passed"], false);
  ASSERT_TRUE(horizon.finished());
  const auto written = fs::last_write_time(h.report);
  horizon.watchdog();
  EXPECT_EQ(h.quits, 1);
  EXPECT_EQ(fs::last_write_time(h.report), written);
}

}  // namespace
}  // namespace native_horizon_test
