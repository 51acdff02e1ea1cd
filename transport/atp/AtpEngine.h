// The machinery that all ATP connections of one engine share: the receiver, sender and reaper
// threads, the timer wheel, the two buffer pools, the connection table and the master socket
// set. A library has one engine; the server peer runs one of its own.
//
// Each thread's loop is one step function run again and again, so that a test can drive the
// steps itself on the virtual clock, without the threads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "AtpBufferPool.h"
#include "AtpConnectionTable.h"
#include "AtpLock.h"
#include "AtpTimerWheel.h"
#include "host/winsock.h"

class AtpConnection;

// Where the two builds of the library differ.
struct AtpBuildRules {
    int setupAttempts;         // 3 on Windows CE, 7 on Windows
    uint32_t firstTimeout;     // time-out of attempt 1
    uint32_t timeoutStep;      // added for each later attempt
    bool reportsSetupFailure;  // a failed set-up sets 10049 (Windows CE)
    bool runtimeThreadStart;   // threads come from the run-time library's start (Windows)

    uint32_t SetupTimeout(int attempt) const {
        return firstTimeout + timeoutStep * static_cast<uint32_t>(attempt - 1);
    }
};

inline constexpr AtpBuildRules ATP_RULES_WINDOWS_CE{3, 4000, 0, true, false};
inline constexpr AtpBuildRules ATP_RULES_WINDOWS{7, 4000, 2000, false, true};

class AtpEngine {
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kMasterSetSize = 64;
    static constexpr DWORD kReceiverTimeout = 1200;
    // The longest wait on one copy of the master set.
    static constexpr DWORD kRescanMs = 32;
    static constexpr DWORD kSenderTimeout = 32;
    static constexpr DWORD kReaperTimeout = 1500;
    static constexpr uint16_t kReceiveSize = 1472;
    static constexpr uint16_t kInFlightThreshold = 4;

    AtpEngine();
    ~AtpEngine();
    AtpEngine(const AtpEngine&) = delete;
    AtpEngine& operator=(const AtpEngine&) = delete;

    // Starts the engine for `connections` (cut to the limit). Without worker threads the caller
    // drives the steps below. `limit` is 16 for the client; the server peer may take more.
    bool Start(int connections, const AtpBuildRules& rules, bool workerThreads = true,
               int limit = kMaxConnections);
    // Stops the threads once the reaper has destroyed what it holds, then destroys every
    // connection still registered, so that none outlives the engine's pools.
    void Stop();
    bool Running() const { return running_; }
    bool Stopping() const { return stopping_; }
    const AtpBuildRules& Rules() const { return rules_; }
    uint32_t AverageStep() { return wheel.AverageStep(); }

    // Registration around a set-up: whether another connection may be set up, and entering a
    // connection whose set-up succeeded.
    bool CanRegister();
    bool Register(const std::shared_ptr<AtpConnection>& connection);
    void RemoveFromMasterSet(ws::SOCKET socket);
    size_t MasterSetSize();

    // The end of a lingering or failed connection: queued for destruction after 2 intervals
    // (5 s when aborted with a short interval).
    void EndOfConnection(AtpConnection& connection, bool abort, uint32_t interval);
    void QueueForDestruction(AtpConnection& connection, uint32_t delayMs);
    // Destruction proper; the reaper's work (also run at once when its queues are full).
    // `threadsGone`: the engine's threads have ended, so no pass can still hold the connection
    // and the waits for one are left out.
    void Destroy(const std::shared_ptr<AtpConnection>& connection, bool threadsGone = false);
    // Waits while the connection is in a timer list or in a transmit pass.
    void WaitUnscheduled(AtpConnection& connection);

    // The steps of the three threads.
    void AdvanceWheel();
    void RunTransmitPass();
    // One wait of the receiver over the master set (at most `ms`), handing each readable
    // socket to ReceiveData. Returns the number of sockets that were readable.
    int PollSockets(DWORD ms);
    // One select over a copy of the master set, at most `ms`.
    int PollSocketsOnce(DWORD ms);
    // AtpReceiveData: one datagram of the socket. False when the socket failed.
    bool ReceiveData(ws::SOCKET socket);
    // One round of the reaper after waiting up to `ms` for its wake-up.
    void ReapOnce(DWORD ms);

    // Called when a connection has been destroyed (the exports forget its handle).
    std::function<void(AtpConnection&)> onDestroyed;

    // Members are destroyed in the reverse of this order: the wheel and the pools outlive
    // everything that holds connections (the reaper's queues and the table, declared last),
    // since a connection going away unlinks itself from the wheel and returns its buffers.
    AtpTimerWheel wheel;
    std::unique_ptr<AtpBufferPool> receivePool;
    std::unique_ptr<AtpBufferPool> sendPool;
    // Read by takers that wait for a buffer.
    std::atomic<bool> stopping_{false};

private:
    struct Delayed {
        std::shared_ptr<AtpConnection> connection;
        uint32_t start = 0;
        uint32_t delay = 0;
    };
    static DWORD WINAPI ReceiverMain(LPVOID self);
    static DWORD WINAPI SenderMain(LPVOID self);
    static DWORD WINAPI ReaperMain(LPVOID self);
    static unsigned WINAPI ReceiverStart(void* self);
    static unsigned WINAPI SenderStart(void* self);
    static unsigned WINAPI ReaperStart(void* self);
    bool StartThread(int which);

public:
    // Stops the wheel: lingering closes end with the abort flag.
    void StopWheel();

private:
    bool ReapersQueuesEmpty();

    // Destroys what the stopped engine still holds: connections never closed, or closed
    // without an end the engine saw. No thread of the engine runs any more.
    void ReclaimAll();

    std::vector<std::unique_ptr<AtpBufferPool>> retiredPools_;

    AtpBuildRules rules_ = ATP_RULES_WINDOWS_CE;
    std::atomic<bool> running_{false};
    bool threads_ = false;
    int limit_ = kMaxConnections;
    std::atomic<bool> reaperStopping_{false};
    std::atomic<LONG> runningThreads_{0};
    HANDLE startSemaphore_ = 0;
    HANDLE reaperWake_ = 0;
    std::vector<HANDLE> threadHandles_;

    AtpLock socketSetLock_;
    std::vector<ws::SOCKET> masterSet_;

    // The reaper's queues: 16 places, or as many as the connection limit when it is higher.
    // A delayed place is free when it holds no connection; the count is of busy places.
    AtpLock reaperLock_;
    int queueSize_ = 16;
    std::vector<std::shared_ptr<AtpConnection>> immediate_;
    int immediateWrite_ = 0, immediateRead_ = 0, immediateCount_ = 0;
    std::vector<Delayed> delayed_;
    int delayedWrite_ = 0, delayedRead_ = 0, delayedCount_ = 0;
    // Connections queued while both queues were full, destroyed at the reaper's next round.
    std::vector<std::shared_ptr<AtpConnection>> overflow_;

public:
    // Last, so that it goes first: see the pools above.
    AtpConnectionTable table;
};
