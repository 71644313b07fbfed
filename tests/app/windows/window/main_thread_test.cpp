// The live game's main thread in a Qt application: posted work runs later on
// the main thread in order, the live queue's thread waits for work it hands
// over, and closing releases a waiting thread without running its work.
#include "Ostvar/windows/main_thread.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace main_thread_test {
namespace {

using ostvar::windows::QtMainThread;

// Runs the main thread's events until `done` holds.
void run_until(const std::atomic<bool>& done) {
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtMainThread, PostedWorkRunsLaterOnTheMainThreadInOrder) {
  QObject context;
  QtMainThread main(&context);
  std::vector<int> ran;
  std::atomic<bool> done{false};
  std::thread live([&] {
    for (int i = 0; i < 3; ++i) main.post([&ran, i] { ran.push_back(i); });
    main.post([&] {
      EXPECT_EQ(QThread::currentThread(), context.thread());
      done = true;
    });
  });
  live.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the main thread takes its events
  run_until(done);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(QtMainThread, TheLiveQueueWaitsForWorkItHandsToTheMainThread) {
  QObject context;
  QtMainThread main(&context);
  int value = 0;
  std::atomic<bool> returned{false};
  std::thread live([&] {
    main.run_and_wait([&] {
      EXPECT_EQ(QThread::currentThread(), context.thread());
      value = 7;
    });
    // The work ran before the wait ended.
    EXPECT_EQ(value, 7);
    returned = true;
  });
  run_until(returned);
  live.join();
}

TEST(QtMainThread, OnTheMainThreadItselfWorkRunsAtOnce) {
  QObject context;
  QtMainThread main(&context);
  int value = 0;
  main.run_and_wait([&] { value = 1; });
  EXPECT_EQ(value, 1);
}

TEST(QtMainThread, ClosingReleasesAWaitingThreadAndDropsWorkNotYetRun) {
  QObject context;
  QtMainThread main(&context);
  bool waited_work_ran = false;
  bool posted_ran = false;
  std::atomic<bool> queued{false};
  std::thread live([&] {
    main.post([&] { posted_ran = true; });
    queued = true;
    // The main thread is not taking events: only close() ends this wait.
    main.run_and_wait([&] { waited_work_ran = true; });
  });
  while (!queued.load()) std::this_thread::yield();
  // Whether the live thread already waits or not, close() ends its wait.
  main.close();
  live.join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(waited_work_ran);
  EXPECT_FALSE(posted_ran);
  // After closing, nothing is run nor waited for.
  main.post([&] { posted_ran = true; });
  main.run_and_wait([&] { posted_ran = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(posted_ran);
  EXPECT_TRUE(main.closed());
}

}  // namespace
}  // namespace main_thread_test
