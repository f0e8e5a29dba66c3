#include "rendering/output_blocks.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vx::rendering::detail {

namespace {

// The threads that run the blocks of the display passes, kept between
// passes: starting eight threads took about half a millisecond, and the ten
// classes of a colouring run twenty passes. The caller works too; which
// thread takes which block changes nothing, each block writing its own
// stretch only.
class Equipe {
 public:
  static Equipe& Instance() {
    static Equipe equipe;
    return equipe;
  }

  // False when the team is busy with another caller's pass, or when asked
  // from one of its own threads: the caller then starts threads itself.
  bool Run(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (InTeam() || count >= (std::uint64_t{1} << 32)) return false;
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    Start();
    std::uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      generation = ++generation_;
      work_ = &work;
      count_ = count;
      finished_ = 0;
      error_ = nullptr;
      next_.store(generation << 32, std::memory_order_release);
    }
    wake_.notify_all();
    Take(generation, count, work);
    // The pass is over when its blocks are, not when every thread has
    // looked in: one the system wakes late finds nothing left and stays
    // out of the next pass's way.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_ == count_; });
    work_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return true;
  }

  ~Equipe() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

 private:
  static bool& InTeamFlag() {
    thread_local bool inTeam = false;
    return inTeam;
  }
  static bool InTeam() { return InTeamFlag(); }

  void Start() {
    if (started_) return;
    started_ = true;
    const unsigned wanted = geometry::detail::PassThreads(std::size_t{1} << 30, 1) - 1;
    for (unsigned t = 0; t < wanted; ++t) {
      try {
        workers_.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        break;  // fewer threads: the caller takes more blocks
      }
    }
  }

  // Blocks of the pass `generation` are handed out one at a time until
  // none is left. The counter carries the pass with the next block, so a
  // thread still at an earlier pass can never take a block of this one.
  void Take(std::uint64_t generation, std::size_t count, const std::function<void(std::size_t)>& work) {
    std::size_t done = 0;
    for (;;) {
      std::uint64_t v = next_.load(std::memory_order_acquire);
      std::size_t b;
      for (;;) {
        b = static_cast<std::size_t>(v & 0xffffffffu);
        if ((v >> 32) != generation || b >= count) break;
        if (next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) break;
      }
      if ((v >> 32) != generation || b >= count) break;
      try {
        work(b);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
      ++done;
    }
    if (done == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ += done;
    if (finished_ == count_) done_.notify_one();
  }

  void Loop() {
    InTeamFlag() = true;
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(std::size_t)>* work = nullptr;
      std::size_t count = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        work = work_;
        count = count_;
      }
      if (work) Take(seen, count, *work);
    }
  }

  std::mutex busy_;  // one pass at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  bool started_ = false;
  bool stop_ = false;
  std::uint64_t generation_ = 0;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t finished_ = 0;  // blocks of the pass done
  std::atomic<std::uint64_t> next_{0};  // the pass (high half) and its next block
  std::exception_ptr error_;
};

}  // namespace

bool RunOnTeam(std::size_t count, const std::function<void(std::size_t)>& work) {
  return Equipe::Instance().Run(count, work);
}

}  // namespace vx::rendering::detail
