// One loop per CPU: the threads that run them side by side, and the barrier
// at which they meet, so that their runs start together and their releases
// share one origin.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "profile/measure/stop_request.hpp"

namespace quendrix {

// `count` threads meet at arrive_and_wait; the last to arrive runs the
// completion before any of them goes on. A thread that leaves early (it
// failed, or its runs ended) drops out, and the others no longer wait for
// it, so that no thread waits for one that will not come.
class LoopBarrier {
 public:
  explicit LoopBarrier(std::size_t count) noexcept : expected_(count) {}

  template <typename Completion>
  void arrive_and_wait(Completion completion) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t generation = generation_;
    if (++arrived_ >= expected_) {
      release(completion);
      return;
    }
    released_.wait(lock, [&] { return generation_ != generation; });
  }

  void arrive_and_wait() {
    arrive_and_wait([] {});
  }

  // The calling thread meets no more; those waiting go on if it was the
  // last they waited for (without a completion).
  void drop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --expected_;
    if (arrived_ > 0 && arrived_ >= expected_) {
      release([] {});
    }
  }

 private:
  template <typename Completion>
  void release(Completion&& completion) {
    completion();
    arrived_ = 0;
    ++generation_;
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::size_t expected_;
  std::size_t arrived_ = 0;
  std::uint64_t generation_ = 0;
};

// Runs body(index) for index 0 to count - 1, each on a thread of its own,
// and returns when all have ended. An exception of a body ends every loop
// (end_loops(), stop_request.hpp) and is raised again here, the first one
// if several raised; `barrier`, when given, is dropped by a body that raised,
// so that no other waits for it.
template <typename Body>
void on_loop_threads(std::size_t count, LoopBarrier* barrier, Body body) {
  std::vector<std::exception_ptr> failures(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    threads.emplace_back([&body, &failures, barrier, index] {
      try {
        body(index);
      } catch (...) {
        failures[index] = std::current_exception();
        end_loops();
        if (barrier != nullptr) {
          barrier->drop();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

}  // namespace quendrix
