// A fixed pool of painting threads that sleep between jobs.
#include "map/paint_workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One per core in this process's affinity mask, which taskset and cpusets narrow.
unsigned CoresAvailable() {
    // The call fails when the kernel's mask is larger than cpu_set_t; the count of hardware
    // threads then stands in, raised to one because the library may report 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Threads made once and kept; between jobs they sleep. Each job's bands go to whichever
// thread asks next, so a thread that the machine slows down takes fewer of them.
class BandPool {
public:
    explicit BandPool(unsigned threads) {
        // Starts at 1 because the thread that calls Run paints too: 4 threads make three workers.
        for (unsigned i = 1; i < threads; ++i)
            m_threads.emplace_back([this] { Serve(); });
    }

    ~BandPool() {
        {
            // Set under the lock, so that a worker between testing its wait condition and falling
            // asleep cannot miss the wake-up.
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    unsigned Threads() const { return static_cast<unsigned>(m_threads.size()) + 1; }

    // Publishes the job under the lock, then claims bands alongside the workers. It waits for
    // every worker to report back, even one that got no band, because they use the caller's
    // paintBand through a pointer and the next job resets m_next.
    void Run(std::size_t bands, const std::function<void(std::size_t)>& paintBand) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_job = &paintBand;
            m_bands = bands;
            m_next.store(0, std::memory_order_relaxed);
            m_busy = m_threads.size();
            ++m_generation;
        }
        m_wake.notify_all();
        Claim(paintBand, bands);
        std::unique_lock<std::mutex> hold(m_lock);
        m_done.wait(hold, [this] { return m_busy == 0; });
        m_job = nullptr;
    }

private:
    // Takes bands until none is left.
    void Claim(const std::function<void(std::size_t)>& paintBand, std::size_t bands) {
        // Each fetch_add hands out a different band. A thread stops at its first number past the
        // end, so 3 bands claimed by 2 threads leave m_next at 5.
        for (std::size_t band = m_next.fetch_add(1, std::memory_order_relaxed); band < bands;
             band = m_next.fetch_add(1, std::memory_order_relaxed))
            paintBand(band);
    }

    void Serve() {
        // The last job this worker took. Comparing generations makes it take each job once, and
        // lets it find a job published before it began to wait.
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(std::size_t)>* job;
            std::size_t bands;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [&] { return m_stopping || m_generation != seen; });
                if (m_stopping)
                    return;
                seen = m_generation;
                job = m_job;
                bands = m_bands;
            }
            Claim(*job, bands);
            {
                const std::lock_guard<std::mutex> hold(m_lock);
                // Counted down under the lock, so that Run cannot miss the last worker between its
                // test and its sleep.
                --m_busy;
            }
            m_done.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(std::size_t)>* m_job = nullptr;
    std::size_t m_bands = 0;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_busy = 0;
    std::uint64_t m_generation = 0;
    bool m_stopping = false;
};

// The lock is held for the whole of RunPaintBands, so jobs never overlap and the pool is not
// replaced during one. It is not recursive: a paintBand must not call the functions below.
struct Workers {
    std::mutex lock;
    unsigned asked = 0;
    std::unique_ptr<BandPool> pool;

    unsigned Count() const { return asked != 0 ? asked : CoresAvailable(); }
};

// Never destroyed: a pool torn down during static destruction could still be painting for
// an object destroyed after it.
Workers& TheWorkers() {
    static auto* workers = new Workers;
    return *workers;
}

} // namespace

void RunPaintBands(std::size_t bands, const std::function<void(std::size_t band)>& paintBand) {
    // One band is painted here at once: a repaint of a few cells (a watch's tick repaints
    // each run of changed pages) asks neither the pool nor the kernel for cores.
    if (bands <= 1) {
        for (std::size_t band = 0; band < bands; ++band)
            paintBand(band);
        return;
    }
    Workers& workers = TheWorkers();
    const std::lock_guard<std::mutex> hold(workers.lock);
    const unsigned threads = workers.Count();
    if (threads <= 1) {
        for (std::size_t band = 0; band < bands; ++band)
            paintBand(band);
        return;
    }
    if (!workers.pool || workers.pool->Threads() != threads)
        workers.pool = std::make_unique<BandPool>(threads);
    workers.pool->Run(bands, paintBand);
}

void SetPaintWorkers(unsigned count) {
    Workers& workers = TheWorkers();
    const std::lock_guard<std::mutex> hold(workers.lock);
    workers.asked = count;
}

unsigned PaintWorkers() {
    Workers& workers = TheWorkers();
    const std::lock_guard<std::mutex> hold(workers.lock);
    return workers.Count();
}
