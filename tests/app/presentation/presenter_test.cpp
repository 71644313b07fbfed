/*
 * Drives a Presenter through its frame hand-off with no display: publishing fills one of three
 * slots, beginning a draw hands out the newest and keeps its slot busy, and reporting the draw as
 * submitted or failed gives the slot back. The time a draw reached the screen is reported
 * separately, with the epoch of the draw, and feeds the counts and the per-second trace. The
 * fixture owns the clock and the tick helper, which makes these calls in their working order. Each
 * start opens a new epoch, so late reports from before it do not count.
 */
#include "Ostvar/presentation/presenter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace presenter_test {
namespace {

using ostvar::presentation::kPaletteBytes;
using ostvar::presentation::kSurfaceBytes;
using ostvar::presentation::Presenter;

struct Frame {
  std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(kSurfaceBytes);
  std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(kPaletteBytes);
  // Both buffers get the same byte throughout, so reading any one byte of a draw tells which
  // publish it came from.
  explicit Frame(std::uint8_t fill) {
    surface.assign(kSurfaceBytes, fill);
    palette.assign(kPaletteBytes, fill);
  }
};

class PresenterTest : public ::testing::Test {
 protected:
  // Declared before the presenter, whose clock reads it through this, so it already holds 100
  // while the presenter is constructed.
  double now = 100;
  Presenter presenter{[this] { return now; }};

  void publish(std::uint8_t fill, std::uint64_t frame) {
    // The frame dies when this helper returns, while the tests read the drawn bytes later: a slot
    // has to hold its own copy.
    const Frame f(fill);
    presenter.publish(ostvar::presentation::SurfaceView(f.surface.data(), kSurfaceBytes),
                      ostvar::presentation::PaletteView(f.palette.data(), kPaletteBytes), frame);
  }
  // One tick that draws and reaches the screen at `at`.
  void tick(double at) {
    const auto draw = presenter.begin_draw();
    // In a helper ASSERT_TRUE leaves only the helper, so a tick without a draw records a failure
    // and the calling test goes on.
    ASSERT_TRUE(draw);
    presenter.submitted(*draw, 0, 0, 0);
    presenter.presented(draw->epoch, draw->frame, at);
  }
};

TEST_F(PresenterTest, TicksBeforeTheFirstPublishDrawNothing) {
  presenter.start(now);
  EXPECT_FALSE(presenter.begin_draw());
  EXPECT_EQ(presenter.metrics(now, now + 1, false).submitted, 0);
}

TEST_F(PresenterTest, PublishTakesTheFirstSlotNeitherNewestNorBusy) {
  publish(1, 10);
  EXPECT_EQ(presenter.latest_slot(), 0);
  publish(2, 11);
  // Slot 0 is the newest and must stay drawable, so the second frame goes to slot 1. The third
  // then finds slot 0 free again, and slot 2 is not needed while nothing is being drawn.
  EXPECT_EQ(presenter.latest_slot(), 1);
  publish(3, 12);
  EXPECT_EQ(presenter.latest_slot(), 0);
  EXPECT_EQ(presenter.latest_frame(), 12u);
  const auto draw = presenter.begin_draw();
  ASSERT_TRUE(draw);
  EXPECT_EQ(draw->surface[0], 3);
  // The last byte of the palette: 256 entries of 3 bytes end at index 767.
  EXPECT_EQ(draw->palette[767], 3);
  EXPECT_EQ(draw->frame, 12u);
}

TEST_F(PresenterTest, AFrameFindingEverySlotBusyIsDroppedAndTheNewestStays) {
  publish(1, 1);  // slot 0
  const auto d0 = presenter.begin_draw();
  publish(2, 2);  // slot 1
  const auto d1 = presenter.begin_draw();
  publish(3, 3);  // slot 2
  const auto d2 = presenter.begin_draw();
  ASSERT_TRUE(d0 && d1 && d2);
  publish(4, 4);
  // The three draws hold slots 0, 1 and 2, so frame 4 has nowhere to go. It is counted as a drop,
  // and frame 3 in slot 2 remains what the next draw shows.
  EXPECT_EQ(presenter.latest_slot(), 2);
  EXPECT_EQ(presenter.latest_frame(), 3u);
  EXPECT_EQ(presenter.metrics(0, 1, false).publication_drops, 1);
  // A slot given back is written again.
  presenter.submitted(*d0, 0, 0, 0);
  publish(5, 5);
  EXPECT_EQ(presenter.latest_slot(), 0);
  // Only the first draw was given back; the second still holds slot 1.
  EXPECT_EQ(presenter.readers(1), 1);
}

TEST_F(PresenterTest, AFailureStopsDrawingUntilTheNextStartWhichDrawsTheLastFrameAgain) {
  presenter.start(now);
  publish(7, 70);
  const auto draw = presenter.begin_draw();
  ASSERT_TRUE(draw);
  presenter.drawing_failed(*draw, "OpenGLDrawableUnavailable");
  // A failed draw has to release its slot just as a submitted one does, or the slot would stay
  // busy for good.
  EXPECT_EQ(presenter.readers(0), 0);
  EXPECT_FALSE(presenter.begin_draw());
  EXPECT_EQ(presenter.current_failure(), "OpenGLDrawableUnavailable");
  EXPECT_EQ(presenter.metrics(now, now + 1, false).display_error, "OpenGLDrawableUnavailable");
  presenter.start(now + 1);
  const auto again = presenter.begin_draw();
  ASSERT_TRUE(again);
  // No publish follows the restart, so frame 70 must have survived both the failure and the new
  // start, which clears the error.
  EXPECT_EQ(again->frame, 70u);
  EXPECT_EQ(presenter.metrics(now, now + 1, false).display_error, std::nullopt);
}

TEST_F(PresenterTest, PresentationsCountOnlyInTheirEpochAndTimeZeroOnlyCountsAsNeverShown) {
  presenter.start(100);
  publish(1, 5);
  const auto old = presenter.begin_draw();
  ASSERT_TRUE(old);
  presenter.submitted(*old, 0, 0, 0);
  presenter.start(101);
  presenter.presented(old->epoch, old->frame, 101.5);  // drawn before the restart
  // The second start is taken to have raised the epoch by exactly one, so this report belongs to
  // the current epoch and only its time of 0 keeps it out of the presented count.
  presenter.presented(old->epoch + 1, 5, 0);           // never shown
  EXPECT_EQ(presenter.presented_count(), 0);
  EXPECT_EQ(presenter.zero_presented(), 1);
}

TEST_F(PresenterTest, TheSameFrameDrawnManyTimesCountsOneUniqueGameFrame) {
  presenter.start(100);
  publish(1, 9);
  for (int i = 0; i < 5; ++i) tick(100.1 + i * 0.01);
  publish(2, 10);
  tick(100.2);
  const auto m = presenter.metrics(100, 101, false);
  // Five ticks of frame 9 and one of frame 10 make 6 presentations and 6 submissions, but only 2
  // distinct frames from 2 publishes.
  EXPECT_EQ(m.presented, 6);
  EXPECT_EQ(m.unique_game_frames_presented, 2);
  EXPECT_EQ(m.submitted, 6);
  EXPECT_EQ(m.published, 2);
}

TEST_F(PresenterTest, MetricsOfAnEmptyWindowAndPerSecondCounts) {
  presenter.start(100);
  publish(1, 1);
  for (const double t : {100.1, 100.5, 101.2, 102.7, 103.0}) tick(t);
  const auto none = presenter.metrics(100, 100, false);
  // A window of no length must give 0 and not the NaN of 0 / 0, hence the tiny divisor.
  EXPECT_DOUBLE_EQ(none.display_fps, 0 / 0.000001);
  EXPECT_TRUE(none.one_second_presentations.empty());
  EXPECT_EQ(none.min_one_second_fps, 0);
  EXPECT_EQ(none.presented, 0);  // every entry lies after the window
  const auto m = presenter.metrics(100, 102.9, true);
  EXPECT_EQ(m.presented, 4);
  // The window of 2.9 s holds two whole seconds: 100.1 and 100.5 fall in the first, 101.2 in the
  // second. The presentation at 102.7 lies in the unfinished third second, so it counts in the
  // total of 4 but not here, and 103.0 lies after the window.
  EXPECT_EQ(m.one_second_presentations, (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(m.min_one_second_fps, 1);
  EXPECT_EQ(m.trace_first_second, 0);
  EXPECT_DOUBLE_EQ(m.display_fps, 4 / (102.9 - 100));
}

TEST_F(PresenterTest, PresentationTimesSinceAMomentAreTheKeptOnesAtOrAfterIt) {
  presenter.start(100);
  publish(1, 1);
  for (const double t : {100.1, 100.5, 101.2}) tick(t);
  // The bound is inclusive: 100.5 itself is returned.
  EXPECT_EQ(presenter.presented_times(100.5), (std::vector<double>{100.5, 101.2}));
  EXPECT_EQ(presenter.presented_times(0).size(), 3u);
  EXPECT_TRUE(presenter.presented_times(101.3).empty());
}

TEST_F(PresenterTest, TheTraceIsTrimmedAndTheFirstTracedSecondFollowsIt) {
  presenter.start(0);
  publish(1, 1);
  // 16,385 presentations, 1,000 a second.
  for (int i = 0; i < 16385; ++i) tick(0.0005 + i * 0.001);
  // The oldest 8,192 entries are gone, and 16,385 - 8,192 = 8,193 remain. The totals do not shrink
  // with the trace.
  EXPECT_EQ(presenter.trace_size(), 8193u);
  EXPECT_EQ(presenter.presented_count(), 16385);
  const auto m = presenter.metrics(0, 17, true);
  // The oldest entry left is presentation 8,192, at 8.1925 s.
  EXPECT_EQ(m.trace_first_second, 9);
  // Second 8 has lost its beginning, so the whole seconds run from 9 to 16. Second 9 holds
  // presentations 9,000 to 9,999, and the half millisecond in the times keeps them off the
  // boundaries, where rounding could move one.
  ASSERT_EQ(m.one_second_presentations.size(), 8u);
  EXPECT_EQ(m.one_second_presentations.front(), 1000);
  EXPECT_EQ(m.presented, 16385);
}

TEST_F(PresenterTest, ClearForgetsTheNewestFrameAndSmoothingReachesTheNextTick) {
  publish(1, 1);
  presenter.set_smooth_filter(true);
  const auto draw = presenter.begin_draw();
  ASSERT_TRUE(draw);
  // The filter was switched after the publish, yet the draw carries it: the setting goes with the
  // draw and not with the stored frame.
  EXPECT_TRUE(draw->smooth);
  presenter.submitted(*draw, 0, 0, 0);
  presenter.clear();
  EXPECT_FALSE(presenter.begin_draw());
}

TEST_F(PresenterTest, StartAndStopTellTheDisplayTimer) {
  std::vector<bool> calls;
  presenter.on_running([&](bool on) { calls.push_back(on); });
  presenter.start(1);
  presenter.start(2);
  presenter.stop();
  presenter.stop();
  // The second start first reports the running timer as stopped and then as started again; the
  // second stop has nothing to stop and reports nothing.
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(presenter.presenting());
}

}  // namespace
}  // namespace presenter_test
