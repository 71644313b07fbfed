// The modern assistance on a session the bridge runs over the engine library:
// the snapshot and the markers read the world's memory through the session's
// peek, and a job's keys go through the session's input queue.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"
#include "Ostvar/assistance/modern_job.hpp"
#include "Ostvar/assistance/order_queue_reading.hpp"
#include "bridge/live_session.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"

namespace assistance_session_test {
namespace {

using ov_bridge::LiveSession;
namespace assistance = ostvar::assistance;

struct Free {
  void operator()(LiveSession* s) const { ov_bridge::live_free(s); }
};
using Session = std::unique_ptr<LiveSession, Free>;

// The live window's reader: a zero-filled buffer of the total length filled
// by the session's peek; none for a total of 0 or a failed peek.
assistance::ConcatenatedReader peek_of(LiveSession* s) {
  return [s](const std::vector<std::uint32_t>& addresses,
             const std::vector<std::uint32_t>& lengths) -> std::optional<std::vector<std::uint8_t>> {
    const std::uint64_t total = std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
    if (total == 0) return std::nullopt;
    std::vector<std::uint8_t> out(total);
    if (ov_bridge::live_peek(s, addresses.data(), lengths.data(), static_cast<std::uint32_t>(addresses.size()),
                             out.data()) != 0) {
      return std::nullopt;
    }
    return out;
  };
}

TEST(AssistanceOnASession, TheSnapshotMarkersAndAJobWorkThroughTheSession) {
  ov_test::TempDir dir;
  std::string error;
  Session s(native_proofs::mission_session(dir.path() / "cd", "MONDE03.ETA", error));
  ASSERT_NE(s, nullptr) << error;
  for (int f = 0; f <= 2; ++f) ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;

  const auto snapshot = assistance::GameSnapshot::read(peek_of(s.get()));
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->in_mission);
  EXPECT_LE(snapshot->local_player, 3);
  EXPECT_GT(snapshot->view_w, 0);
  EXPECT_GT(snapshot->view_h, 0);
  EXPECT_FALSE(snapshot->has_selection());
  ASSERT_FALSE(snapshot->units.empty());
  for (const auto& u : snapshot->units) {
    if (!u.on_map) continue;
    EXPECT_LT(u.cell % 256, snapshot->map_w) << "unit " << u.index;
    EXPECT_LT(u.cell / 256, snapshot->map_h) << "unit " << u.index;
  }
  // Nothing is selected: no paths, the view's size.
  const auto markers = assistance::read_order_queue_markers(peek_of(s.get()), [&s](std::uint16_t unit) {
    std::uint16_t cells[8];
    std::uint32_t count = 0;
    if (ov_bridge::live_order_queue(s.get(), unit, cells, 8, &count) != 0) return std::vector<std::uint16_t>{};
    return std::vector<std::uint16_t>(cells, cells + count);
  });
  ASSERT_TRUE(markers);
  EXPECT_TRUE(markers->paths.empty());
  EXPECT_EQ(markers->map_width, 32 * snapshot->view_w);

  // The alert key goes through the queue, is taken by the game and let go.
  assistance::ModernJob job(assistance::last_alert_steps());
  struct Game final : assistance::ModernJob::GamePort {
    explicit Game(ov_bridge::LiveSession* live) : s(live) {}
    bool deliver(const ostvar::input::LiveInputEvent& e) override {
      return ov_bridge::live_event(s, ov_bridge::kKeyEvent, 0, 0, 0, 0, static_cast<std::uint32_t>(e.vkey),
                                   e.down ? 1 : 0) == 0;
    }
    std::uint32_t pending_input() override { return ov_bridge::live_pending_input(s); }
    std::uint64_t frames() override { return s->status.frames; }
    std::optional<assistance::GameSnapshot> snapshot() override { return assistance::GameSnapshot::read(peek_of(s)); }
    assistance::ScreenPixel pointer() override { return {400, 300}; }
    ov_bridge::LiveSession* s;
  } host(s.get());
  job.pump(host);
  for (int f = 0; f < 10 && job.state() == assistance::ModernJob::State::running; ++f) {
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
    job.pump(host);
  }
  EXPECT_EQ(job.state(), assistance::ModernJob::State::finished);
  ASSERT_EQ(job.delivered().size(), 2U);
  EXPECT_GT(job.delivered()[1].frame, job.delivered()[0].frame);
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 1U);  // the release, due next frame
  EXPECT_TRUE(job.held().empty());
}

}  // namespace
}  // namespace assistance_session_test
