// A long piece of work on a worker thread, reporting to a window by posted
// messages and stopped on request.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/win_messages.h"

// What the work sees of its job.
class CJobContext {
public:
    virtual ~CJobContext() = default;
    // Whether the job was asked to stop: the work checks it often (within a
    // few milliseconds' work) and returns soon once it is set.
    virtual bool Cancelled() const = 0;
    // How far the work is, in units of its own (bytes, say). Cheap to call as
    // often as it likes: the window hears of it at most every 50 ms.
    virtual void Progress(ULONGLONG done, ULONGLONG total) = 0;
};

class CBackgroundJob {
public:
    using Work = std::function<void(CJobContext& context)>;

    // The least time between two progress messages.
    static constexpr unsigned kProgressIntervalMs = 50;

    CBackgroundJob();
    // Cancels the work and waits for its thread to end.
    ~CBackgroundJob();
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    // Runs work on a new worker thread. While it runs, its progress is posted
    // to notify as progressMessage (wParam: done, lParam: total); once it has
    // returned, doneMessage is posted (wParam: TRUE when it was cancelled).
    // Destroying notify cancels the work and waits for it. Call on the window's
    // thread; a job that has ended may be started again. FALSE while the last
    // work still runs, or when notify names no window.
    BOOL Start(HWND notify, UINT progressMessage, UINT doneMessage, Work work);
    // Asks the work to stop; returns at once. The done message still comes.
    void Cancel();
    // Waits until the work has returned (at once when none runs).
    void Wait();
    // Whether work was started and has not yet returned.
    BOOL IsRunning() const;
    BOOL IsCancelled() const;
    // The last progress the work reported.
    void GetProgress(ULONGLONG* done, ULONGLONG* total) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A job whose work fills a result of its own, handed to the window whole once the job has
// ended: the work never reaches into the window, and a result no longer wanted is dropped
// without waiting for the work.
template <typename Result> class CResultJob {
public:
    using Work = std::function<void(Result& result, CJobContext& context)>;

    // Starts work on result (a new one by default: one kept from an earlier run lends its
    // memory). FALSE, with nothing pending, as CBackgroundJob::Start.
    BOOL Start(HWND notify, UINT progressMessage, UINT doneMessage, Work work,
               std::shared_ptr<Result> result = std::make_shared<Result>()) {
        if (m_job.IsRunning())
            return FALSE;
        m_pending = result;
        const BOOL started = m_job.Start(
            notify, progressMessage, doneMessage,
            [result, work = std::move(work)](CJobContext& context) { work(*result, context); });
        if (!started)
            m_pending.reset();
        return started;
    }
    // On the done message: the result, or null when it was dropped since it started.
    std::shared_ptr<Result> Take() {
        m_job.Wait();
        return std::move(m_pending);
    }
    // Stops the work, whose result will not be taken.
    void Drop() {
        m_job.Cancel();
        m_pending.reset();
    }
    // Whether a result is still wanted: started and neither taken nor dropped.
    bool Pending() const { return m_pending != nullptr; }
    // The result while it is pending, for what its work hands over as it goes under a lock
    // of the result's own; null otherwise.
    std::shared_ptr<Result> Peek() const { return m_pending; }
    void Cancel() { m_job.Cancel(); }
    void Wait() { m_job.Wait(); }
    BOOL IsRunning() const { return m_job.IsRunning(); }

private:
    CBackgroundJob m_job;
    std::shared_ptr<Result> m_pending;
};
