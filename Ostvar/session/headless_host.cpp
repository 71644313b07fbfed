/*
 * Queues work under one lock and runs it on the thread that calls turn, while run_and_wait blocks
 * its caller until its item has run or the host closes.
 */
#include "Ostvar/session/headless_host.hpp"

#include <memory>
#include <utility>

namespace ostvar::session {

void HeadlessHost::post(std::function<void()> work) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return;
  posts_.push_back(std::move(work));
  ready_.notify_all();
}

// Must not be called from the thread that turns the loop: it would wait for work only it can run.
void HeadlessHost::run_and_wait(std::function<void()> work) {
  auto finished = std::make_shared<bool>(false);
  std::unique_lock<std::mutex> hold(lock_);
  if (closed_) return;
  posts_.push_back([this, finished, work = std::move(work)] {
    work();
    const std::lock_guard<std::mutex> mark(lock_);
    *finished = true;
    done_.notify_all();
  });
  ready_.notify_all();
  done_.wait(hold, [&] { return *finished || closed_; });
}

void HeadlessHost::turn(std::chrono::milliseconds wait) {
  std::deque<std::function<void()>> ready;
  {
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait_for(hold, wait, [this] { return !posts_.empty() || closed_; });
    if (closed_) return;
    // Taking the whole queue lets work run unlocked, so an item may post again; that waits for the
    // next turn.
    ready.swap(posts_);
  }
  for (auto& work : ready) work();
}

void HeadlessHost::close() {
  const std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  posts_.clear();
  done_.notify_all();
  ready_.notify_all();
}

void HeadlessHost::delivered(const Delivery& delivery) {
  if (delivery.status.stop_reason && !stopped_) stopped_ = delivery.status.stop_reason;
}

}  // namespace ostvar::session
