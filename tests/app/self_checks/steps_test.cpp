/*
 * Exercises a runner that takes a list of callbacks and hands each a continuation; the following
 * step starts only when that continuation is called. Calls at once, calls after the runner has
 * returned, steps that never call, and an optional predicate that can halt the list are covered.
 */
#include "Ostvar/self_checks/steps.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace steps_test {

namespace {

using namespace ostvar::self_checks;

TEST(SelfCheckSteps, EachStepRunsWhenTheOneBeforeIsDoneEvenLater) {
  std::vector<std::string> done;
  Next later;  // a step that is done on a later turn, as a wait's reply comes
  run_steps({
      [&](const Next& next) {
        done.push_back("press");
        next();
      },
      [&](const Next& next) {
        done.push_back("wait");
        // Keeping a copy lets the run resume after run_steps has returned, when the braced list
        // above no longer exists.
        later = next;
      },
      [&](const Next&) { done.push_back("finish"); },
  });
  EXPECT_EQ(done, (std::vector<std::string>{"press", "wait"}));
  later();
  EXPECT_EQ(done, (std::vector<std::string>{"press", "wait", "finish"}));
}

TEST(SelfCheckSteps, AStepThatDoesNotGoOnEndsTheListAndAFinishedRunStopsIt) {
  std::vector<int> done;
  run_steps({[&](const Next&) { done.push_back(1); }, [&](const Next&) { done.push_back(2); }});
  EXPECT_EQ(done, std::vector<int>{1});

  done.clear();
  bool finished = false;
  run_steps({[&](const Next& next) {
               done.push_back(1);
               // Set before next(), so the predicate already answers false when the second step is
               // due.
               finished = true;  // the run ended meanwhile
               next();
             },
             [&](const Next&) { done.push_back(2); }},
            [&] { return !finished; });
  EXPECT_EQ(done, std::vector<int>{1});
  run_steps({}, [] { return true; });  // no steps: nothing
}

}  // namespace

}  // namespace steps_test
