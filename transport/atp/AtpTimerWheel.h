// The timer wheel: 256 slots of 32 ms that tell the sender thread which connections want a
// transmit pass, and the ready list of those whose time has come. Every connection's timer
// links, due and armed times live under its lock (the timer lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AtpLock.h"

class AtpConnection;

class AtpTimerWheel {
public:
    static constexpr uint32_t kTick = 32;
    static constexpr uint32_t kHalfTick = 16;
    static constexpr int kSlots = 256;
    static constexpr uint32_t kSpan = kSlots * kTick;  // 8192 ms
    static constexpr uint32_t kTimeMask = ~31u;

    AtpLock lock;  // the timer lock

    // Moves the wheel on to `tick` (a 31-bit time), emptying the slots passed into the ready
    // list.
    void Advance(uint32_t tick);
    // Takes the first connection of the ready list (it then belongs to no list).
    AtpConnection* PopReady();
    bool ReadyEmpty();

    // The three ways of scheduling a connection.
    void ScheduleNow(AtpConnection& c);
    // At c.dueTime, from the pass whose wheel time is `base`. Called under the timer lock.
    // `acknowledgementOwed`: the connection holds acknowledgements not yet sent.
    void ScheduleAt(AtpConnection& c, uint32_t base, bool acknowledgementOwed = false);
    void ScheduleAtAckDeadline(AtpConnection& c, uint32_t deadline);

    // Takes the connection out of the list it is in. Called under the timer lock.
    void Unlink(AtpConnection& c);
    // Marks the wheel stopped and empties every list; returns what was in them.
    std::vector<std::shared_ptr<AtpConnection>> Stop();
    // A fresh wheel for a new start of the engine.
    void Reset();

    bool Stopped();
    bool HasTime();
    uint32_t WheelTime();
    // u: the average timer step in ms over the last 8 advances (32 on a punctual sender).
    uint32_t AverageStep();

private:
    struct List {
        AtpConnection* head = nullptr;
        AtpConnection* tail = nullptr;
        uint32_t count = 0;
    };
    List& ListOf(int16_t id) { return id == kReady ? ready_ : slots_[id]; }
    void Append(int16_t id, AtpConnection& c);
    uint32_t CurrentTime();

    static constexpr int16_t kReady = kSlots;
    bool hasTime_ = false;
    uint32_t wheelTime_ = 0;
    List ready_;
    List slots_[kSlots];
    bool stopped_ = false;
    uint8_t history_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::atomic<uint32_t> historySum_{8};
    int historyPos_ = 0;
};
