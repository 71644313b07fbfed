// The live game's main thread and clock in a Qt application. Work for the
// main thread goes through Qt's queued calls on an object that lives there;
// the live queue waits for such work on a ticket of its own rather than
// through a blocking Qt call, so that closing the window (which joins the
// live queue's thread) releases a waiting live queue instead of deadlocking.
#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ostvar::windows {

class QtMainThread {
 public:
  // `context` lives on the main thread and outlives every call, or close()
  // is called before it goes.
  explicit QtMainThread(QObject* context);
  ~QtMainThread();
  QtMainThread(const QtMainThread&) = delete;
  QtMainThread& operator=(const QtMainThread&) = delete;

  // Runs `work` on the main thread later, in the order posted.
  void post(std::function<void()> work);
  // Runs `work` on the main thread and waits until it ran. Called on the main
  // thread itself it runs `work` at once (waiting there could never end).
  void run_and_wait(std::function<void()> work);

  // Main thread: from now on nothing posted runs, every waiting
  // run_and_wait returns (its work not run) and later calls do nothing.
  void close();
  bool closed() const;

 private:
  struct Shared {
    mutable std::mutex lock;
    std::condition_variable done;
    bool closed = false;
  };
  QObject* context_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace ostvar::windows
