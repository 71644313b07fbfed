/*
 * Hands work to the thread of a QObject through Qt's event queue, with a closing switch that both
 * sides share. The mutex, condition variable and closed flag live in a block that each queued call
 * also holds, so a call still in the queue can read the flag after this object is gone.
 */
#include "Ostvar/windows/main_thread.hpp"

#include <QThread>

#include <chrono>

#include "Ostvar/presentation/surface.hpp"

namespace ostvar::windows {

QtMainThread::QtMainThread(QObject* context) : context_(context), shared_(std::make_shared<Shared>()) {}

QtMainThread::~QtMainThread() { close(); }

void QtMainThread::post(std::function<void()> work) {
  const std::lock_guard<std::mutex> hold(shared_->lock);
  if (shared_->closed) return;
  // Queued under the lock: close() cannot let the context go in between.
  QMetaObject::invokeMethod(
      context_,
      [shared = shared_, work = std::move(work)] {
        {
          // Checked again on arrival, since close() may have run after the queuing. The lock is
          // dropped before work(), which may itself post or close.
          const std::lock_guard<std::mutex> check(shared->lock);
          if (shared->closed) return;
        }
        work();
      },
      Qt::QueuedConnection);
}

void QtMainThread::run_and_wait(std::function<void()> work) {
  if (QThread::currentThread() == context_->thread()) {
    if (!closed()) work();
    return;
  }
  auto finished = std::make_shared<bool>(false);
  // Held from the queuing until wait() releases it, so the queued call cannot finish and notify
  // before the wait begins.
  std::unique_lock<std::mutex> hold(shared_->lock);
  if (shared_->closed) return;
  QMetaObject::invokeMethod(
      context_,
      [shared = shared_, finished, work = std::move(work)] {
        {
          const std::lock_guard<std::mutex> check(shared->lock);
          if (shared->closed) return;
        }
        work();
        const std::lock_guard<std::mutex> mark(shared->lock);
        *finished = true;
        shared->done.notify_all();
      },
      Qt::QueuedConnection);
  shared_->done.wait(hold, [&] { return *finished || shared_->closed; });
}

void QtMainThread::close() {
  const std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->closed = true;
  shared_->done.notify_all();
}

bool QtMainThread::closed() const {
  const std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->closed;
}

}  // namespace ostvar::windows
