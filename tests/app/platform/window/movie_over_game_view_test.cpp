// The live window's AVI movie over a view under a virtual display: the
// movie screen is laid over the view, a missing movie reports at once (the
// front end never waits for it), and held input is let go through the
// window's hook.
#include "Ostvar/platform/movie_over_game_view.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace movie_over_game_view_test {
namespace {

using Completion = ostvar::movies::MovieOverView::Completion;
namespace fs = std::filesystem;

TEST(MovieOverGameView, AMissingMovieEndsAtOnceAndNothingCoversTheView) {
  const fs::path missing = fs::temp_directory_path() / ("ostvar-over-view-" + std::to_string(::getpid()) + ".avi");
  QWidget view;
  view.resize(320, 240);
  ostvar::platform::MovieOverGameView movie(view);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  std::vector<std::pair<Completion, std::string>> ends;
  movie.play(missing.string(), [&](Completion c, const std::string& text) { ends.emplace_back(c, text); });
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, Completion::unavailable);

  EXPECT_FALSE(movie.screen().isVisible()) << "nothing covers the view without a movie";
  EXPECT_EQ(movie.screen().parentWidget(), &view);
}

}  // namespace
}  // namespace movie_over_game_view_test
