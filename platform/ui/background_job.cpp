// CBackgroundJob: a std::thread per run, an atomic stop flag, and posted
// messages for progress and the end.
#include "platform/ui/background_job.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/wnd.h"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

struct CBackgroundJob::State : CJobContext {
    std::thread worker;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false};
    std::atomic<ULONGLONG> done{0};
    std::atomic<ULONGLONG> total{0};
    HWND notify = nullptr;
    UINT progressMessage = 0;
    UINT doneMessage = 0;
    // Worker thread only.
    Clock::time_point lastPosted;
    bool posted = false;
    // Cancels and waits when the window goes before the job does.
    QPointer<QObject> watch;

    bool Cancelled() const override { return cancelled.load(std::memory_order_relaxed); }

    void Progress(ULONGLONG doneNow, ULONGLONG totalNow) override {
        done.store(doneNow, std::memory_order_relaxed);
        total.store(totalNow, std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (posted && now - lastPosted < std::chrono::milliseconds(kProgressIntervalMs))
            return;
        posted = true;
        lastPosted = now;
        ::PostMessageA(notify, progressMessage, static_cast<WPARAM>(doneNow),
                       static_cast<LPARAM>(totalNow));
    }

    void Join() {
        if (worker.joinable())
            worker.join();
    }

    void StopWatching() {
        if (watch != nullptr)
            QObject::disconnect(watch, &QObject::destroyed, nullptr, nullptr);
        delete watch.data();
        watch = nullptr;
    }
};

CBackgroundJob::CBackgroundJob() : m_state(std::make_unique<State>()) {}

CBackgroundJob::~CBackgroundJob() {
    Cancel();
    Wait();
    m_state->StopWatching();
}

BOOL CBackgroundJob::Start(HWND notify, UINT progressMessage, UINT doneMessage, Work work) {
    State& state = *m_state;
    QWidget* widget = ui_detail::LiveWidget(notify);
    if (state.running || widget == nullptr || !work)
        return FALSE;
    state.Join();
    state.StopWatching();
    state.cancelled = false;
    state.done = 0;
    state.total = 0;
    state.posted = false;
    state.notify = notify;
    state.progressMessage = progressMessage;
    state.doneMessage = doneMessage;
    // A child of the window: it goes with it, and tells the job first.
    auto* watch = new QObject(widget);
    QObject::connect(watch, &QObject::destroyed, [this] {
        Cancel();
        Wait();
    });
    state.watch = watch;
    state.running = true;
    state.worker = std::thread([&state, work = std::move(work)] {
        work(state);
        const bool cancelled = state.cancelled;
        // Posted before the job counts as ended, so that a job seen as ended
        // has its done message queued.
        ::PostMessageA(state.notify, state.doneMessage, cancelled ? TRUE : FALSE, 0);
        state.running = false;
    });
    return TRUE;
}

void CBackgroundJob::Cancel() {
    m_state->cancelled = true;
}

void CBackgroundJob::Wait() {
    m_state->Join();
}

BOOL CBackgroundJob::IsRunning() const {
    return m_state->running ? TRUE : FALSE;
}

BOOL CBackgroundJob::IsCancelled() const {
    return m_state->cancelled ? TRUE : FALSE;
}

void CBackgroundJob::GetProgress(ULONGLONG* done, ULONGLONG* total) const {
    if (done != nullptr)
        *done = m_state->done;
    if (total != nullptr)
        *total = m_state->total;
}
