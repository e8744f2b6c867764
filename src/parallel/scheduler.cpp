// The block scheduler: one pool of std::threads per run, rounds of blocks
// handed out in ascending order, the monitor asked on the calling thread.
#include "fp_contract.hpp"
#include "parallel/scheduler.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace chaosbox::parallel {

namespace {

// Runs numbered blocks of work on waiting threads, or in a plain loop when there are none. A round
// is published by filling the shared round fields under the mutex and raising the generation;
// woken workers claim block numbers from an atomic counter and sign off in the active count. The
// calling thread sleeps meanwhile, waking at intervals to ask the monitor. It leaves a threaded
// round only when the active count is zero, so the next round can reset the fields.
std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Pool::Pool(int threads, Monitor& monitor)
    : monitor_(monitor), workers_(1), lastPoll_(nowMillis()) {
    const int wanted = threads < 1 ? 1 : threads;
    if (wanted == 1) return;
    // The workers wait for a round and read nothing else of the pool until
    // then, so they may start while later ones are still being started.
    try {
        // Room for every thread first: a push_back that threw would destroy a joinable
        // std::thread, which ends the process.
        threads_.reserve(static_cast<std::size_t>(wanted));
        for (int w = 0; w < wanted; ++w) {
            std::thread t = monitor_.startThread([this, w] { work(w); });
            if (!t.joinable()) break;  // no thread after all: never waited for
            threads_.push_back(std::move(t));
        }
    } catch (const std::system_error&) {
        // Fewer threads: the ones started serve the run.
    } catch (const std::bad_alloc&) {
    }
    workers_ = threads_.empty() ? 1 : static_cast<int>(threads_.size());
}

Pool::~Pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so a worker about to sleep cannot miss the wake-up.
        quit_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void Pool::work(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        const Task* task;
        int blocks;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations lets a thread that starts late still join the round; none can
            // be skipped, since a round ends only after every worker signs off.
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            task = task_;
            blocks = blocks_;
        }
        try {
            while (!stop_.load(std::memory_order_relaxed)) {
                // The counter runs past the end, once per worker: 10 blocks on 4 workers leave it
                // at 14.
                const int b = next_.fetch_add(1);
                if (b >= blocks) break;
                (*task)(b, worker);
                // Relaxed is enough for a progress figure; the blocks' results reach the caller
                // through the mutex taken below.
                done_.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (--active_ == 0) idle_.notify_all();
    }
}

double Pool::doneOf(const Progress& p, int blocks) const {
    return p.base + (p.counted ? p.counted->load() : blocks);
}

void Pool::check(double done, double total, bool now) {
    const std::int64_t t = nowMillis();
    // Within the interval neither the poll nor the progress report happens, unless `now` is set.
    if (!now && t - lastPoll_ < monitor_.pollMillis()) return;
    lastPoll_ = t;
    if (!monitor_.poll()) throw Stopped{};
    monitor_.progress(done, total);
}

void Pool::serial(int blocks, const Task& task, const Progress& progress) {
    for (int b = 0; b < blocks; ++b) {
        task(b, 0);
        // The last block is left to endRound, which reports progress whether or not a poll is due.
        if (b + 1 < blocks) check(doneOf(progress, b + 1), progress.total);
    }
    endRound(progress, blocks);
}

void Pool::endRound(const Progress& progress, int blocks) {
    const std::int64_t t = nowMillis();
    if (t - lastPoll_ >= monitor_.pollMillis()) {
        lastPoll_ = t;
        if (!monitor_.poll()) throw Stopped{};
    }
    monitor_.progress(doneOf(progress, blocks), progress.total);
}

void Pool::waitIdle(std::unique_lock<std::mutex>& lock) {
    idle_.wait(lock, [&] { return active_ == 0; });
}

void Pool::run(int blocks, const Task& task, const Progress& progress) {
    if (blocks <= 0) return;
    stop_ = false;
    if (threads_.empty()) {
        serial(blocks, task, progress);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = &task;
    blocks_ = blocks;
    next_ = 0;
    done_ = 0;
    failure_ = nullptr;
    // Counts workers that have not woken yet, so the round cannot look finished before they have
    // joined it.
    active_ = workers_;
    ++generation_;
    wake_.notify_all();
    // At least 1 ms, so that a pollMillis of 0 does not turn the wait into a busy loop.
    const auto wait = std::chrono::milliseconds(std::max(1, monitor_.pollMillis()));
    bool stopped = false;
    while (active_ > 0) {
        idle_.wait_for(lock, wait);
        if (active_ == 0 || stopped) continue;
        // The monitor runs without the lock, since workers need it to enter and leave the round.
        lock.unlock();
        try {
            const double done = progress.counted ? progress.counted->load() : done_.load();
            lastPoll_ = nowMillis();
            if (!monitor_.poll()) {
                stopped = true;
                stop_ = true;
            } else {
                monitor_.progress(progress.base + done, progress.total);
            }
        } catch (...) {
            // The monitor's own exception: the workers finish the block in
            // hand before it leaves (the task refers to the caller's frame).
            stop_ = true;
            lock.lock();
            waitIdle(lock);
            task_ = nullptr;
            throw;
        }
        lock.lock();
    }
    task_ = nullptr;
    // A worker's exception takes precedence over Stopped when both occurred.
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        lock.unlock();
        std::rethrow_exception(failure);
    }
    lock.unlock();
    if (stopped) throw Stopped{};
    endRound(progress, blocks);
}

}  // namespace chaosbox::parallel
