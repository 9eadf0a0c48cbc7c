// Background jobs: work on a worker thread whose progress and end reach the
// window's thread as posted messages, stopped by Cancel, safe when the window
// or the job goes first.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/ui/background_job.h"
#include "platform/ui/wnd.h"
#include "ui_test_support.h"

namespace {

using namespace std::chrono_literals;

// Runs CBackgroundJob against a real window and checks what comes back. A job is started with a
// window handle, two message numbers and a work function; the work runs on another thread, and its
// progress and end reach JobWindow's handlers. Those messages arrive only while events are
// processed, so the tests wait for them with PumpUntil and do not simply block. JobWindow's fields
// are plain because its handlers run on the test's thread, while flags set inside a work function
// are atomic.
constexpr UINT kProgress = WM_APP + 20;
// Numbers from WM_APP up are left to programs by Windows, so neither message clashes with a system
// one.
constexpr UINT kDone = WM_APP + 21;

class JobWindow : public CWnd {
public:
    struct Report {
        ULONGLONG done;
        ULONGLONG total;
        std::chrono::steady_clock::time_point at;
        std::thread::id thread;
    };
    std::vector<Report> progress;
    // Counts end messages, so a test that runs a job twice can wait for 1 and then for 2.
    int doneCount = 0;
    bool doneCancelled = false;
    std::thread::id doneThread;

protected:
    LRESULT OnProgress(WPARAM wParam, LPARAM lParam) {
        // wParam carries the steps done and lParam the total; the casts bring both back to the
        // unsigned type that Progress was given.
        progress.push_back({static_cast<ULONGLONG>(wParam), static_cast<ULONGLONG>(lParam),
                            std::chrono::steady_clock::now(), std::this_thread::get_id()});
        return 0;
    }
    LRESULT OnDone(WPARAM wParam, LPARAM) {
        ++doneCount;
        // A nonzero wParam in the end message says that the job was cancelled.
        doneCancelled = wParam != 0;
        doneThread = std::this_thread::get_id();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(JobWindow, CWnd)
ON_MESSAGE(kProgress, &JobWindow::OnProgress)
ON_MESSAGE(kDone, &JobWindow::OnDone)
END_MESSAGE_MAP()

// Runs the event loop until done says so, or until a limit that only a fault reaches, however
// loaded the machine.
template <typename Done> bool PumpUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000) {
        ui_test::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// Counts to total, reporting each step, until cancelled.
CBackgroundJob::Work Counting(ULONGLONG total, std::chrono::microseconds step) {
    // Captures by value, because the function is run by the worker after this call has returned.
    return [total, step](CJobContext& context) {
        // Starts at 1 so that the last report reads total of total. The flag is looked at before
        // each step, so the work ends at most one step after a cancel.
        for (ULONGLONG i = 1; i <= total && !context.Cancelled(); ++i) {
            std::this_thread::sleep_for(step);
            context.Progress(i, total);
        }
    };
}

class BackgroundJobs : public ::testing::Test {
protected:
    void SetUp() override { ui_test::CreateTopLevel(window, RECT{0, 0, 40, 40}); }
    void TearDown() override {
        window.DestroyWindow();
        // Runs the queue once more after the window is gone, so that leftover messages are dealt
        // with before the next test.
        ui_test::ProcessEvents();
    }
    JobWindow window;
};

TEST_F(BackgroundJobs, ProgressArrivesOnTheWindowThreadAtMostEvery50Ms) {
    CBackgroundJob job;
    QElapsedTimer ran;
    ran.start();
    ASSERT_TRUE(job.Start(window.m_hWnd, kProgress, kDone, Counting(400, 1ms)));
    EXPECT_TRUE(job.IsRunning());
    // One run at a time: the refused start must not disturb the first, which the totals of 400
    // below would reveal.
    EXPECT_FALSE(job.Start(window.m_hWnd, kProgress, kDone, Counting(1, 1ms)));
    ASSERT_TRUE(PumpUntil([&] { return window.doneCount == 1; }));
    EXPECT_FALSE(job.IsRunning());
    EXPECT_FALSE(window.doneCancelled);
    EXPECT_EQ(window.doneThread, std::this_thread::get_id());
    // Taken after the end message, so it covers the whole run and serves as an upper bound for the
    // number of reports.
    const auto elapsed = static_cast<std::size_t>(ran.elapsed());

    // At least 400 ms of work (more on a loaded machine): one report per interval that
    // passed, not one per step.
    ASSERT_GE(window.progress.size(), 2u);
    // At 400 ms and an interval of 50 ms this allows 400 / 50 + 2 = 10 reports, where one per step
    // would make 400. The 2 leaves room for a report at either end.
    EXPECT_LE(window.progress.size(), elapsed / CBackgroundJob::kProgressIntervalMs + 2);
    for (std::size_t i = 0; i < window.progress.size(); ++i) {
        EXPECT_EQ(window.progress[i].thread, std::this_thread::get_id());
        EXPECT_EQ(window.progress[i].total, 400u);
        if (i > 0) {
            // Strictly greater: no report may be repeated or overtake an earlier one.
            EXPECT_GT(window.progress[i].done, window.progress[i - 1].done);
        }
    }
    ULONGLONG done = 0;
    ULONGLONG total = 0;
    // The job itself must know the last step, whether or not a progress message carried it.
    job.GetProgress(&done, &total);
    EXPECT_EQ(done, 400u);
    EXPECT_EQ(total, 400u);

    // Once ended it can run again.
    ASSERT_TRUE(job.Start(window.m_hWnd, kProgress, kDone, Counting(3, 1ms)));
    ASSERT_TRUE(PumpUntil([&] { return window.doneCount == 2; }));
}

// The work sees the cancel at its next look, and Wait returns once it has ended (how soon
// is the work's own rhythm and the machine's load, so no time is asked of it here).
TEST_F(BackgroundJobs, CancelReachesTheWorkAndWaitReturnsWhenItHasEnded) {
    CBackgroundJob job;
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    ASSERT_TRUE(job.Start(window.m_hWnd, kProgress, kDone, [&](CJobContext& context) {
        started = true;
        while (!context.Cancelled())
            std::this_thread::sleep_for(2ms);
        std::this_thread::sleep_for(20ms);
        returned = true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    job.Cancel();
    job.Wait();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_TRUE(job.IsCancelled());
    ASSERT_TRUE(PumpUntil([&] { return window.doneCount == 1; }));
    EXPECT_TRUE(window.doneCancelled);
}

TEST_F(BackgroundJobs, DestroyingTheJobMidWorkCancelsAndWaits) {
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    {
        CBackgroundJob job;
        ASSERT_TRUE(job.Start(window.m_hWnd, kProgress, kDone, [&](CJobContext& context) {
            started = true;
            while (!context.Cancelled())
                std::this_thread::sleep_for(1ms);
            returned = true;
        }));
        ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    }
    EXPECT_TRUE(returned);
    ASSERT_TRUE(PumpUntil([&] { return window.doneCount == 1; }));
    EXPECT_TRUE(window.doneCancelled);
}

TEST_F(BackgroundJobs, DestroyingTheWindowMidWorkCancelsItAndDropsItsMessages) {
    // On the heap so that the test can end the window first and the C++ object later.
    auto owner = std::make_unique<JobWindow>();
    ui_test::CreateTopLevel(*owner, RECT{0, 0, 20, 20});
    CBackgroundJob job;
    std::atomic<bool> returned{false};
    ASSERT_TRUE(job.Start(owner->m_hWnd, kProgress, kDone, [&](CJobContext& context) {
        for (ULONGLONG i = 0; !context.Cancelled(); ++i) {
            context.Progress(i, 0);
            std::this_thread::sleep_for(1ms);
        }
        returned = true;
    }));
    // Once a first report is in, the work is known to be under way when the window goes.
    PumpUntil([&] { return !owner->progress.empty(); });
    owner->DestroyWindow();
    EXPECT_TRUE(returned); // cancelled and waited for with the window
    EXPECT_FALSE(job.IsRunning());
    // The object goes before the queue runs again; a message still delivered to it would touch
    // freed memory.
    owner.reset();
    ui_test::ProcessEvents(); // the done message has nowhere to go
}

} // namespace
