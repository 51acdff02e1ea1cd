// The engine's start and stop, its three threads, the master socket set, registration, the
// end of connections and their destruction by the reaper.
#include "AtpEngine.h"

#include <algorithm>
#include <mutex>

#include "AtpConnection.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/sync.h"

namespace {

enum { kReceiver = 0, kSender = 1, kReaper = 2 };

// The smallest power of two that is at least v (1 for 0).
uint32_t PowerOfTwoAtLeast(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

AtpEngine::AtpEngine() = default;

AtpEngine::~AtpEngine() {
    if (running_) Stop();
    if (reaperWake_ != 0) CloseHandle(reaperWake_);
}

bool AtpEngine::Start(int connections, const AtpBuildRules& rules, bool workerThreads, int limit) {
    if (running_) return false;
    rules_ = rules;
    limit_ = std::clamp(limit, 1, kMasterSetSize);
    const int n = std::clamp(connections, 0, limit_);
    stopping_ = false;
    reaperStopping_ = false;
    runningThreads_ = 0;
    table.Reset(static_cast<size_t>(n) + 16, static_cast<size_t>(n));

    const uint32_t size = PowerOfTwoAtLeast(40u * static_cast<uint32_t>(n));
    const uint16_t chunk = static_cast<uint16_t>(size <= 256 ? size : 256);
    wheel.Reset();
    if (reaperWake_ == 0) reaperWake_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    // Buffers of an earlier start may still sit in connections that outlived it: the old pools
    // stay allocated for them.
    if (receivePool) retiredPools_.push_back(std::move(receivePool));
    if (sendPool) retiredPools_.push_back(std::move(sendPool));
    receivePool = std::make_unique<AtpBufferPool>(static_cast<uint16_t>(size), chunk, reaperWake_);
    sendPool = std::make_unique<AtpBufferPool>(static_cast<uint16_t>(size), chunk, reaperWake_);
    {
        std::lock_guard<AtpLock> guard(reaperLock_);
        queueSize_ = std::max(16, limit_);
        immediate_.assign(static_cast<size_t>(queueSize_), nullptr);
        delayed_.assign(static_cast<size_t>(queueSize_), Delayed{});
        immediateRead_ = immediateWrite_ = immediateCount_ = 0;
        delayedRead_ = delayedWrite_ = delayedCount_ = 0;
        overflow_.clear();
    }
    {
        std::lock_guard<AtpLock> guard(socketSetLock_);
        masterSet_.clear();
    }
    threads_ = workerThreads;
    running_ = true;
    if (!workerThreads) return true;

    startSemaphore_ = CreateSemaphoreW(nullptr, 0, 3, nullptr);
    if (startSemaphore_ == 0 || reaperWake_ == 0) {
        Stop();
        return false;
    }
    int started = 0;
    for (int which : {kReceiver, kSender, kReaper}) {
        if (!StartThread(which)) {
            // Threads that did start release the semaphore; wait for them before stopping.
            for (int i = 0; i < started; ++i) WaitForSingleObject(startSemaphore_, INFINITE);
            Stop();
            return false;
        }
        ++started;
    }
    for (int i = 0; i < started; ++i) WaitForSingleObject(startSemaphore_, INFINITE);
    CloseHandle(startSemaphore_);
    startSemaphore_ = 0;
    return true;
}

bool AtpEngine::StartThread(int which) {
    HANDLE thread = 0;
    if (rules_.runtimeThreadStart) {
        static unsigned(WINAPI* const starts[3])(void*) = {ReceiverStart, SenderStart, ReaperStart};
        thread = static_cast<HANDLE>(_beginthreadex(nullptr, 0, starts[which], this, 0, nullptr));
    } else {
        static const LPTHREAD_START_ROUTINE mains[3] = {ReceiverMain, SenderMain, ReaperMain};
        thread = CreateThread(nullptr, 0, mains[which], this, 0, nullptr);
    }
    if (thread == 0) return false;
    ++runningThreads_;
    if (which != kReaper) SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    threadHandles_.push_back(thread);
    return true;
}

void AtpEngine::Stop() {
    if (!running_) return;
    stopping_ = true;
    if (threads_) {
        while (runningThreads_ > 1) Sleep(100);
        reaperStopping_ = true;
        ReleaseSemaphore(reaperWake_, 1, nullptr);
        while (runningThreads_ > 0) Sleep(100);
        for (HANDLE h : threadHandles_) {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
        threadHandles_.clear();
    } else {
        // Driven by hand: what the sender and reaper threads would do on their way out.
        StopWheel();
        reaperStopping_ = true;
        std::vector<std::shared_ptr<AtpConnection>> queued;
        {
            std::lock_guard<AtpLock> guard(reaperLock_);
            for (; immediateCount_ > 0; --immediateCount_) {
                queued.push_back(std::move(immediate_[immediateRead_]));
                immediateRead_ = (immediateRead_ + 1) % queueSize_;
            }
            for (auto& c : overflow_) queued.push_back(std::move(c));
            overflow_.clear();
            for (int i = 0; i < queueSize_; ++i) {
                Delayed& d = delayed_[(delayedRead_ + i) % queueSize_];
                if (d.connection) queued.push_back(std::move(d.connection));
                d = Delayed{};
            }
            delayedCount_ = 0;
        }
        for (const auto& c : queued) Destroy(c);
    }
    ReclaimAll();
    if (startSemaphore_ != 0) {
        CloseHandle(startSemaphore_);
        startSemaphore_ = 0;
    }
    running_ = false;
}

void AtpEngine::ReclaimAll() {
    // A connection the application never closed, or whose close the engine never saw end,
    // would otherwise keep its socket and buffers past the clean-up and outlive the pools.
    for (const auto& c : table.All()) {
        c->Set(ATP_DEAD);
        Destroy(c, true);
    }
}

DWORD WINAPI AtpEngine::ReceiverMain(LPVOID self) {
    auto* engine = static_cast<AtpEngine*>(self);
    ReleaseSemaphore(engine->startSemaphore_, 1, nullptr);
    while (!engine->stopping_) engine->PollSockets(kReceiverTimeout);
    --engine->runningThreads_;
    return 0;
}

DWORD WINAPI AtpEngine::SenderMain(LPVOID self) {
    auto* engine = static_cast<AtpEngine*>(self);
    ReleaseSemaphore(engine->startSemaphore_, 1, nullptr);
    for (;;) {
        if (!engine->wheel.ReadyEmpty()) {
            engine->RunTransmitPass();
        } else {
            Sleep(kSenderTimeout);
        }
        if (engine->stopping_) break;
        engine->AdvanceWheel();
    }
    engine->StopWheel();
    --engine->runningThreads_;
    return 0;
}

DWORD WINAPI AtpEngine::ReaperMain(LPVOID self) {
    auto* engine = static_cast<AtpEngine*>(self);
    ReleaseSemaphore(engine->startSemaphore_, 1, nullptr);
    for (;;) {
        engine->ReapOnce(kReaperTimeout);
        if (engine->reaperStopping_ && engine->ReapersQueuesEmpty()) break;
    }
    --engine->runningThreads_;
    return 0;
}

unsigned WINAPI AtpEngine::ReceiverStart(void* self) {
    return ReceiverMain(self);
}

unsigned WINAPI AtpEngine::SenderStart(void* self) {
    return SenderMain(self);
}

unsigned WINAPI AtpEngine::ReaperStart(void* self) {
    return ReaperMain(self);
}

bool AtpEngine::ReapersQueuesEmpty() {
    std::lock_guard<AtpLock> guard(reaperLock_);
    return immediateCount_ == 0 && delayedCount_ == 0 && overflow_.empty();
}

void AtpEngine::StopWheel() {
    for (const auto& c : wheel.Stop()) {
        const bool lingered = c->Has(ATP_LINGER);
        c->Clear(ATP_LINGER | ATP_SCHEDULED);
        c->Set(ATP_TIMER_STOPPED);
        if (lingered) EndOfConnection(*c, true, c->pacing);
    }
}

void AtpEngine::AdvanceWheel() {
    wheel.Advance(AtpNow());
}

void AtpEngine::RunTransmitPass() {
    const uint32_t wheelTime = wheel.WheelTime();
    for (;;) {
        std::shared_ptr<AtpConnection> c;
        {
            std::lock_guard<AtpLock> guard(wheel.lock);
            AtpConnection* raw = wheel.PopReady();
            if (raw == nullptr) break;
            c = raw->weak_from_this().lock();
            if (!c) continue;
        }
        if (stopping_) {
            std::lock_guard<AtpLock> guard(wheel.lock);
            if (c->Has(ATP_LINGER)) {
                c->Clear(ATP_LINGER);
                c->Set(ATP_FINISHED | ATP_TIMER_STOPPED);
                EndOfConnection(*c, true, c->pacing);
            }
            c->Clear(ATP_SCHEDULED);
            continue;
        }
        c->TransmitPass(wheelTime);
    }
}

int AtpEngine::PollSockets(DWORD ms) {
    // A socket that joins the set while a wait runs is not in that wait: the wait is made in
    // slices of a tick, each on a fresh copy of the set, so that a new connection's first
    // datagrams are read within a tick rather than after the whole time-out.
    const DWORD slices = std::max<DWORD>(1, (ms + kRescanMs - 1) / kRescanMs);
    for (DWORD i = 0; i < slices; ++i) {
        const int ready = PollSocketsOnce(std::min(ms - i * kRescanMs, kRescanMs));
        if (ready != 0 || stopping_) return ready;
    }
    return 0;
}

int AtpEngine::PollSocketsOnce(DWORD ms) {
    std::vector<ws::SOCKET> set;
    {
        std::lock_guard<AtpLock> guard(socketSetLock_);
        set = masterSet_;
    }
    if (set.empty()) {
        if (threads_ && ms > 0) Sleep(ms);
        return 0;
    }
    ws::fd_set readable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    for (ws::SOCKET s : set) {
        FD_SET(s, &readable);
        FD_SET(s, &failed);
    }
    ws::timeval timeout{static_cast<LONG>(ms / 1000), static_cast<LONG>((ms % 1000) * 1000)};
    const int result = ws::select(0, &readable, nullptr, &failed, &timeout);
    if (result == SOCKET_ERROR) {
        const int error = ws::WSAGetLastError();
        if (error == WSAEINTR || error == WSAEINPROGRESS) return 0;
        // Something in the set is broken: keep only the sockets that pass a test of their own.
        for (ws::SOCKET s : set) {
            ws::fd_set one;
            FD_ZERO(&one);
            FD_SET(s, &one);
            ws::timeval zero{0, 0};
            if (ws::select(0, nullptr, nullptr, &one, &zero) != 0) RemoveFromMasterSet(s);
        }
        return 0;
    }
    int ready = 0;
    for (ws::u_int i = 0; i < readable.fd_count; ++i) {
        ++ready;
        if (!ReceiveData(readable.fd_array[i])) RemoveFromMasterSet(readable.fd_array[i]);
    }
    for (ws::u_int i = 0; i < failed.fd_count; ++i) RemoveFromMasterSet(failed.fd_array[i]);
    return ready;
}

bool AtpEngine::ReceiveData(ws::SOCKET socket) {
    const uint32_t arrival = AtpNow();
    AtpBuffer* buffer = receivePool->Take();
    if (buffer == nullptr && !threads_) {
        receivePool->Grow();
        buffer = receivePool->Take();
    }
    if (buffer == nullptr) buffer = receivePool->TakeWaiting(stopping_);
    if (buffer == nullptr) return true;

    std::shared_ptr<AtpConnection> c = table.Find(socket);
    ws::sockaddr_in from{};
    int fromLength = sizeof from;
    const int n = ws::recvfrom(socket, reinterpret_cast<char*>(buffer->data), kReceiveSize, 0,
                               reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
        const int error = ws::WSAGetLastError();
        receivePool->Give(buffer);
        // One bad datagram (too long, or a reset reported for an earlier send) costs only
        // itself; nothing to read is no failure either.
        if (error == WSAEMSGSIZE || error == WSAECONNRESET || error == WSAEWOULDBLOCK ||
            error == WSAENETRESET)
            return true;
        if (c) c->Fail();
        return false;
    }
    // Only the server's data port speaks for the connection.
    if (!c || from.sin_addr.s_addr != c->peerAddress || ws::ntohs(from.sin_port) != c->peerPort) {
        receivePool->Give(buffer);
        return true;
    }
    buffer->offset = 0;
    buffer->length = static_cast<uint16_t>(n);
    c->Arrival(buffer, arrival);
    return true;
}

void AtpEngine::ReapOnce(DWORD ms) {
    if (reaperWake_ != 0) WaitForSingleObject(reaperWake_, ms);
    for (;;) {
        std::shared_ptr<AtpConnection> next;
        {
            std::lock_guard<AtpLock> guard(reaperLock_);
            if (immediateCount_ == 0) break;
            next = std::move(immediate_[immediateRead_]);
            immediateRead_ = (immediateRead_ + 1) % queueSize_;
            --immediateCount_;
        }
        if (next) Destroy(next);
    }
    std::vector<std::shared_ptr<AtpConnection>> overflow;
    {
        std::lock_guard<AtpLock> guard(reaperLock_);
        overflow.swap(overflow_);
        const uint32_t now = AtpNow();
        // Every place is looked at: a place cleared here may lie between busy ones, and a
        // connection queued later may have taken it.
        int position = delayedRead_;
        for (int i = 0; i < queueSize_; ++i, position = (position + 1) % queueSize_) {
            Delayed& d = delayed_[position];
            if (!d.connection || AtpElapsed(now, d.start) < d.delay) continue;
            if (immediateCount_ < queueSize_) {
                immediate_[immediateWrite_] = std::move(d.connection);
                immediateWrite_ = (immediateWrite_ + 1) % queueSize_;
                ++immediateCount_;
            } else {
                overflow.push_back(std::move(d.connection));
            }
            d = Delayed{};
            --delayedCount_;
        }
        while (delayedCount_ > 0 && !delayed_[delayedRead_].connection)
            delayedRead_ = (delayedRead_ + 1) % queueSize_;
    }
    for (const auto& c : overflow) Destroy(c);
    if (!stopping_) {
        if (receivePool->FreeCount() < AtpBufferPool::kLowWater) receivePool->Grow();
        if (sendPool->FreeCount() < AtpBufferPool::kLowWater) sendPool->Grow();
    }
}

bool AtpEngine::CanRegister() {
    std::lock_guard<AtpLock> guard(socketSetLock_);
    return static_cast<int>(masterSet_.size()) < limit_;
}

bool AtpEngine::Register(const std::shared_ptr<AtpConnection>& connection) {
    const ws::SOCKET s = connection->socket.load();
    if (!table.Enter(connection, s)) return false;
    connection->Set(ATP_OWN_SOCKET);
    std::lock_guard<AtpLock> guard(socketSetLock_);
    if (static_cast<int>(masterSet_.size()) < kMasterSetSize) masterSet_.push_back(s);
    return true;
}

void AtpEngine::RemoveFromMasterSet(ws::SOCKET socket) {
    std::lock_guard<AtpLock> guard(socketSetLock_);
    auto it = std::find(masterSet_.begin(), masterSet_.end(), socket);
    if (it != masterSet_.end()) masterSet_.erase(it);
}

size_t AtpEngine::MasterSetSize() {
    std::lock_guard<AtpLock> guard(socketSetLock_);
    return masterSet_.size();
}

void AtpEngine::EndOfConnection(AtpConnection& connection, bool abort, uint32_t interval) {
    uint32_t delay = 2 * interval;
    if (abort && interval < 2500) delay = 5000;
    RemoveFromMasterSet(connection.socket.load());
    QueueForDestruction(connection, delay);
}

void AtpEngine::QueueForDestruction(AtpConnection& connection, uint32_t delayMs) {
    if (connection.queuedForDestruction.exchange(true)) return;
    std::shared_ptr<AtpConnection> held = connection.weak_from_this().lock();
    if (!held) return;
    RemoveFromMasterSet(connection.socket.load());
    std::lock_guard<AtpLock> guard(reaperLock_);
    // The first free place from the write index on: places cleared by the reaper need not lie
    // at the read index.
    for (int i = 0; i < queueSize_; ++i) {
        Delayed& d = delayed_[(delayedWrite_ + i) % queueSize_];
        if (d.connection) continue;
        d = Delayed{std::move(held), AtpNow(), delayMs};
        delayedWrite_ = (delayedWrite_ + i + 1) % queueSize_;
        ++delayedCount_;
        return;
    }
    // A full delayed queue: the connection goes to the reaper's next round, woken at once.
    // Its callers may hold the connection's lock or the timer lock, and destruction waits for
    // the transmit pass, so it never runs here.
    if (immediateCount_ < queueSize_) {
        immediate_[immediateWrite_] = std::move(held);
        immediateWrite_ = (immediateWrite_ + 1) % queueSize_;
        ++immediateCount_;
    } else {
        overflow_.push_back(std::move(held));
    }
    if (reaperWake_ != 0) ReleaseSemaphore(reaperWake_, 1, nullptr);
}

void AtpEngine::WaitUnscheduled(AtpConnection& connection) {
    // A stopped connection still gets the pass it is scheduled for (an acknowledgement may be
    // due in it); it is never scheduled again after that.
    for (;;) {
        {
            std::lock_guard<AtpLock> guard(wheel.lock);
            if (connection.timerList == ATP_IN_NO_LIST && !connection.Has(ATP_SCHEDULED)) return;
            if (wheel.Stopped()) {
                wheel.Unlink(connection);
                connection.Clear(ATP_SCHEDULED);
                return;
            }
        }
        Sleep(std::max<DWORD>(connection.pacing, 1));
    }
}

void AtpEngine::Destroy(const std::shared_ptr<AtpConnection>& connection, bool threadsGone) {
    AtpConnection& c = *connection;
    if (c.Has(ATP_OPEN)) {
        c.Set(ATP_DESTROYING | ATP_TIMER_STOPPED);
        c.Clear(ATP_OPEN);
        if (threadsGone) {
            std::lock_guard<AtpLock> guard(wheel.lock);
            wheel.Unlink(c);
            c.Clear(ATP_SCHEDULED);
        } else {
            Sleep(std::max<DWORD>(c.pacing, 1));
            WaitUnscheduled(c);
        }
        table.Remove(c);
        if (!threadsGone) Sleep(1);
        c.WakeWaiters();
        c.ReleaseRings();
    } else {
        table.Remove(c);
    }
    const ws::SOCKET s = c.socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) {
        RemoveFromMasterSet(s);
        ws::closesocket(s);
    }
    if (onDestroyed) onDestroyed(c);
}
