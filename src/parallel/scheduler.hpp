// Work cut into blocks and run on one pool of worker threads per run, with
// the calling thread watching: it asks a Monitor whether to go on and reports
// progress between blocks.
//
// A run hands out its blocks in ascending order (block b to whichever worker
// asks next); drivers keep their results independent of the thread count by
// giving every block (or every worker) its own output and merging them in a
// fixed order afterwards. The pool's threads start once, in the constructor,
// and serve every round of a run (Pool::run may be called any number of
// times); with one thread no thread is started and the blocks run on the
// calling thread, in ascending order, with the monitor asked between them.
//
// Failure: the first exception of a worker (std::bad_alloc included) stops
// the other workers, which finish the block in hand; it is rethrown on the
// calling thread once every worker of the round is idle. An exception of the
// monitor itself (the R glue's interrupt) leaves the same way. A monitor that
// asks to stop makes the round end with Stopped. The destructor stops and
// joins the threads on every way out. A thread that cannot be started leaves
// the pool with fewer workers (at least the calling thread), never an error.
//
// Only std::thread, std::mutex and std::condition_variable: no platform
// thread calls. No state outside the objects.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace chaosbox::parallel {

// What a run reports to and asks of its caller. Called only on the thread
// that called Pool::run, between blocks (never from a worker).
class Monitor {
public:
    virtual ~Monitor() = default;
    // Whether to go on; false stops the run (Stopped). May throw: the
    // exception leaves Pool::run after the workers have stopped.
    virtual bool poll() { return true; }
    // `done` of `total` units of work (total 0: the run counts nothing).
    virtual void progress(double /*done*/, double /*total*/) {}
    // The least time between two polls; 0 polls after every block (one
    // thread) or as soon as the calling thread wakes (several).
    virtual int pollMillis() const { return 50; }
    // Starts a worker thread running `body` (called by the Pool's constructor
    // on the calling thread); throws std::system_error or std::bad_alloc when
    // the system cannot start one (a thread returned not joinable counts as
    // not started). The tests make chosen starts fail here.
    virtual std::thread startThread(std::function<void()> body) {
        return std::thread(std::move(body));
    }
};

// The monitor of a run nobody watches (the exported .C routines).
class Unwatched final : public Monitor {};

// A run its monitor stopped.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "computation stopped"; }
};

// Asks the monitor now (between the stages of a driver's set-up, before any
// pool runs); throws Stopped when it says stop.
inline void checkNow(Monitor& monitor) {
    if (!monitor.poll()) throw Stopped{};
}

// How a round reports progress: base + blocks done (or *counted, for tasks
// that count their own pieces) out of total.
struct Progress {
    double base = 0.0;
    double total = 0.0;
    const std::atomic<int>* counted = nullptr;
};

// The thread count to use for `requested` threads and `blocks` of work.
inline int threadsFor(int requested, std::int64_t blocks) {
    int t = requested < 1 ? 1 : requested;
    if (blocks < t) t = blocks < 1 ? 1 : static_cast<int>(blocks);
    return t;
}

class Pool {
public:
    using Task = std::function<void(int block, int worker)>;

    // Up to `threads` workers. When the system cannot start a thread (an
    // address-space limit, a process's thread limit) the pool carries on with
    // the threads started before it, and with none runs every block on the
    // calling thread: results do not depend on the worker count, so a run on
    // fewer threads is the same run, only slower. workers() tells how many
    // there are; drivers size per-worker scratch and lanes by it.
    Pool(int threads, Monitor& monitor);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int workers() const noexcept { return workers_; }
    Monitor& monitor() const noexcept { return monitor_; }

    // Runs task(block, worker) for every block 0 .. blocks-1, each exactly
    // once, worker in 0 .. workers()-1; returns when all are done. The
    // monitor is asked at most every pollMillis (between blocks, and at the
    // end of the round); the round's progress is reported at its end. Throws
    // Stopped, or a worker's or the monitor's exception.
    void run(int blocks, const Task& task, const Progress& progress = {});

    // Any thread: whether the running round is being stopped (a failure, the
    // monitor), for tasks that run long or wait on other workers.
    bool stopping() const noexcept { return stop_.load(std::memory_order_relaxed); }

    // The calling thread, between rounds: asks the monitor (at most every
    // pollMillis, or always when `now`) and reports progress; throws Stopped
    // when the monitor says stop.
    void check(double done, double total, bool now = false);

private:
    void work(int worker);
    void serial(int blocks, const Task& task, const Progress& progress);
    void endRound(const Progress& progress, int blocks);
    void waitIdle(std::unique_lock<std::mutex>& lock);
    double doneOf(const Progress& p, int blocks) const;

    Monitor& monitor_;
    int workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::uint64_t generation_ = 0;  // rounds started
    bool quit_ = false;
    int active_ = 0;  // workers still in the round
    const Task* task_ = nullptr;
    int blocks_ = 0;
    std::atomic<int> next_{0}, done_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::int64_t lastPoll_ = 0;  // steady-clock milliseconds of the last poll
};

}  // namespace chaosbox::parallel
