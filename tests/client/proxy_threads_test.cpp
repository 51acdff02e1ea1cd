// The threads that run the proxy's relays: a thread whose relay has ended serves the next
// browser, no more than the cap of threads wait, a waiting thread ends after its idle time, and
// Stop ends them all.
#include <gtest/gtest.h>

#include "HvProxySockets.h"
#include "RelayThreads.h"
#include "proxy_support.h"

namespace {

using namespace proxy_test;

class RelayThreadsTest : public ProxyTest {
protected:
    void SetUp() override {
        ProxyTest::SetUp();
        hDeleteEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        listenPort_ = FreePort();
        ASSERT_EQ(listener_.Create(&g_ProxyTransport), 0u);
        ASSERT_EQ(listener_.Bind("127.0.0.1", listenPort_), 0u);
        ASSERT_EQ(listener_.Listen(), 0u);
    }
    void TearDown() override {
        for (CHvProxySockets* relay : relays_) relay->SetDelete();
        DeleteMarked();
        listener_.Close(1, 20);
        CloseHandle(hDeleteEvent_);
        ProxyTest::TearDown();
    }

    // A browser connected to a relay to the origin hosts that `threads` runs.
    std::unique_ptr<Browser> Connect(CRelayThreads& threads) {
        auto browser = std::make_unique<Browser>(listenPort_);
        auto* socket = new CMySocket(20);
        EXPECT_EQ(listener_.Accept(socket, nullptr, nullptr), 0u);
        auto* relay = new CHvProxySockets(socket, hDeleteEvent_, nullptr, 0);
        EXPECT_TRUE(threads.Run(relay));
        relays_.push_back(relay);
        return browser;
    }

    static void ExpectServed(Browser& browser, int port) {
        ASSERT_TRUE(browser.Send("GET http://127.0.0.1:" + std::to_string(port) +
                                 "/whoami HTTP/1.1\r\nHost: o\r\n\r\n"));
        std::string status, body;
        ASSERT_TRUE(browser.ReadAnswer(status, body));
        EXPECT_EQ(body, std::to_string(port));
    }

    // Deletes the relays whose threads have marked them; waits for all of them.
    void DeleteMarked() {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (!relays_.empty() && Clock::now() < end) {
            std::erase_if(relays_, [](CHvProxySockets* relay) { return relay->Delete() != 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(relays_.empty()) << relays_.size() << " relays never ended";
    }

    static bool AliveReaches(CRelayThreads& threads, DWORD n) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (threads.Alive() != n) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    HANDLE hDeleteEvent_ = 0;
    int listenPort_ = 0;
    CMySocket listener_{20};
    std::vector<CHvProxySockets*> relays_;
};

TEST_F(RelayThreadsTest, EndedRelaysLeaveTheirThreadsForTheNextBrowserUpToTheCap) {
    CRelayThreads threads(2, 60000);
    {
        // Three browsers at once need three threads.
        auto a = Connect(threads), b = Connect(threads), c = Connect(threads);
        for (Browser* browser : {a.get(), b.get(), c.get()}) ExpectServed(*browser, http1_);
        EXPECT_EQ(threads.Started(), 3u);
    }
    DeleteMarked();
    // Two of them wait for the next browser; the third has ended.
    EXPECT_TRUE(AliveReaches(threads, 2)) << threads.Alive();
    for (int i = 0; i < 5; ++i) {
        auto browser = Connect(threads);
        ExpectServed(*browser, http2_);
        browser.reset();
        DeleteMarked();
    }
    EXPECT_EQ(threads.Started(), 3u);
    threads.Stop();
    EXPECT_EQ(threads.Alive(), 0u);
    // A stopped set of threads takes no more relays.
    auto* socket = new CMySocket(20);
    Browser late(listenPort_);
    ASSERT_EQ(listener_.Accept(socket, nullptr, nullptr), 0u);
    CHvProxySockets relay(socket, hDeleteEvent_, nullptr, 0);
    EXPECT_FALSE(threads.Run(&relay));
}

TEST_F(RelayThreadsTest, WaitingThreadsEndAfterTheirIdleTimeAndNewOnesAreStarted) {
    CRelayThreads threads(4, 100);
    {
        auto browser = Connect(threads);
        ExpectServed(*browser, http1_);
    }
    DeleteMarked();
    EXPECT_TRUE(AliveReaches(threads, 0)) << threads.Alive();
    auto browser = Connect(threads);
    ExpectServed(*browser, http1_);
    EXPECT_EQ(threads.Started(), 2u);
}

TEST_F(RelayThreadsTest, StopWaitsForABusyRelayThatIsShutDown) {
    auto threads = std::make_unique<CRelayThreads>(4, 60000);
    auto browser = Connect(*threads);
    ExpectServed(*browser, http1_);
    // The relay now waits for the browser's next request. Deleting it shuts its sockets down
    // and waits for its thread, which then goes back to waiting and is ended by Stop.
    relays_.back()->SetDelete();
    DeleteMarked();
    EXPECT_TRUE(browser->ClosedWithin(5000));
    threads->Stop();
    EXPECT_EQ(threads->Alive(), 0u);
}

}  // namespace
