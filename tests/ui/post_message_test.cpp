// PostMessageA: queued from any thread, delivered later on the window's thread
// through its event table, dropped when the window has gone.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/wnd.h"
#include "ui_test_support.h"

namespace {

// Message numbers from WM_APP up are left to applications, so this one cannot collide with a
// system message.
constexpr UINT kPosted = WM_APP + 7;

class Receiver : public CWnd {
public:
    struct Delivery {
        WPARAM wParam;
        LPARAM lParam;
        // The thread the handler ran on, which tells delivery by the window's thread from a call
        // made straight on the posting one.
        std::thread::id thread;
    };
    std::vector<Delivery> deliveries;

protected:
    LRESULT OnPosted(WPARAM wParam, LPARAM lParam) {
        deliveries.push_back({wParam, lParam, std::this_thread::get_id()});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Receiver, CWnd)
ON_MESSAGE(kPosted, &Receiver::OnPosted)
END_MESSAGE_MAP()

class PostMessages : public ::testing::Test {
protected:
    void SetUp() override { ui_test::CreateTopLevel(receiver, RECT{0, 0, 60, 40}); }
    void TearDown() override {
        receiver.DestroyWindow();
        ui_test::ProcessEvents();
    }
    Receiver receiver;
};

// The member and the global function feed one queue, so their messages arrive in the order of the
// calls. The negative lParam values show that the sign survives the queue.
TEST_F(PostMessages, ArriveLaterInOrderThroughTheEventTable) {
    EXPECT_TRUE(receiver.PostMessage(kPosted, 1, -1));
    EXPECT_TRUE(::PostMessageA(receiver.m_hWnd, kPosted, 2, -2));
    EXPECT_TRUE(receiver.deliveries.empty()); // not sent: queued
    ui_test::ProcessEvents();
    ASSERT_EQ(receiver.deliveries.size(), 2u);
    EXPECT_EQ(receiver.deliveries[0].wParam, 1u);
    EXPECT_EQ(receiver.deliveries[0].lParam, -1);
    EXPECT_EQ(receiver.deliveries[1].wParam, 2u);
    EXPECT_EQ(receiver.deliveries[1].lParam, -2);
}

TEST_F(PostMessages, FromAnotherThreadAreDeliveredOnTheWindowsThread) {
    // The index travels as wParam, so a lost, doubled or reordered message shows as a mismatch at
    // its position.
    constexpr WPARAM kCount = 2000;
    HWND target = receiver.m_hWnd;
    std::thread worker([target] {
        for (WPARAM i = 0; i < kCount; ++i)
            ::PostMessageA(target, kPosted, i, 0);
    });
    // Joined before any event is processed, so all 2000 messages are waiting at once and the
    // checks below race with no one.
    worker.join();
    ui_test::ProcessEvents();
    ASSERT_EQ(receiver.deliveries.size(), kCount);
    for (WPARAM i = 0; i < kCount; ++i) {
        EXPECT_EQ(receiver.deliveries[i].wParam, i);
        EXPECT_EQ(receiver.deliveries[i].thread, std::this_thread::get_id());
    }
}

// The first post is accepted while the window lives; then the window and its C++ object both go
// before the queue runs. Afterwards the old handle is refused, and the fixture's own window must
// not have received the message instead.
TEST_F(PostMessages, ToAWindowDestroyedMeanwhileAreDropped) {
    auto doomed = std::make_unique<Receiver>();
    ui_test::CreateTopLevel(*doomed, RECT{0, 0, 30, 30});
    HWND gone = doomed->m_hWnd;
    ASSERT_TRUE(::PostMessageA(gone, kPosted, 1, 0));
    doomed->DestroyWindow();
    doomed.reset();
    ui_test::ProcessEvents(); // nothing reaches the deleted object
    EXPECT_FALSE(::PostMessageA(gone, kPosted, 2, 0));
    EXPECT_FALSE(::PostMessageA(nullptr, kPosted, 3, 0));
    EXPECT_TRUE(receiver.deliveries.empty());
}

TEST_F(PostMessages, WhileAnotherThreadKeepsPostingTheWindowCanGo) {
    auto doomed = std::make_unique<Receiver>();
    ui_test::CreateTopLevel(*doomed, RECT{0, 0, 30, 30});
    HWND target = doomed->m_hWnd;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    // The thread refers to locals of the test, so it has to be joined before they go out of scope.
    // No ASSERT stands between here and the join, as an early return would destroy a running
    // std::thread and end the program.
    std::thread worker([&] {
        while (!stop) {
            if (::PostMessageA(target, kPosted, 0, 0))
                ++accepted;
            else
                ++refused;
        }
    });
    // Keeps handling events while the worker fills the queue, until count leaves zero or 30
    // seconds pass. A timeout is not reported here; the count is then still 0 and fails its check
    // at the end.
    const auto waitFor = [](const std::atomic<int>& count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (count == 0 && std::chrono::steady_clock::now() < deadline) {
            ui_test::ProcessEvents();
            std::this_thread::yield();
        }
    };
    waitFor(accepted);
    doomed->DestroyWindow();
    doomed.reset();
    waitFor(refused);
    stop = true;
    worker.join();
    // Runs whatever was accepted before the window went; with the worker joined, nothing can be
    // added any more.
    ui_test::ProcessEvents();
    EXPECT_GT(accepted.load(), 0);
    EXPECT_GT(refused.load(), 0);
}

} // namespace
