// The timer wheel's lists and the rules for putting a connection into them.
#include "AtpTimerWheel.h"

#include <mutex>

#include "AtpConnection.h"
#include "AtpTicks.h"

void AtpTimerWheel::Append(int16_t id, AtpConnection& c) {
    List& list = ListOf(id);
    c.timerNext = nullptr;
    c.timerPrev = list.tail;
    if (list.tail != nullptr) {
        list.tail->timerNext = &c;
    } else {
        list.head = &c;
    }
    list.tail = &c;
    ++list.count;
    c.timerList = id;
}

void AtpTimerWheel::Unlink(AtpConnection& c) {
    if (c.timerList == ATP_IN_NO_LIST) return;
    List& list = ListOf(c.timerList);
    if (c.timerPrev != nullptr) {
        c.timerPrev->timerNext = c.timerNext;
    } else {
        list.head = c.timerNext;
    }
    if (c.timerNext != nullptr) {
        c.timerNext->timerPrev = c.timerPrev;
    } else {
        list.tail = c.timerPrev;
    }
    --list.count;
    c.timerNext = c.timerPrev = nullptr;
    c.timerList = ATP_IN_NO_LIST;
}

uint32_t AtpTimerWheel::CurrentTime() {
    return hasTime_ ? wheelTime_ : ((AtpNow() + kHalfTick) & kTimeMask & ATP_TICK_MASK);
}

void AtpTimerWheel::Advance(uint32_t tick) {
    std::lock_guard<AtpLock> guard(lock);
    const uint32_t now = (tick + kHalfTick) & kTimeMask & ATP_TICK_MASK;
    if (!hasTime_) {
        hasTime_ = true;
        wheelTime_ = now;
        return;
    }
    uint32_t elapsed = AtpElapsed(now, wheelTime_);
    if (elapsed > kSpan - 1) elapsed = kSpan - 1;
    const uint32_t n = (elapsed / kTick) % kSlots;
    // Less than a tick: the wheel time stays, so that partial ticks add up.
    if (n == 0) return;
    historySum_.fetch_add(n - history_[historyPos_]);
    history_[historyPos_] = static_cast<uint8_t>(n);
    historyPos_ = (historyPos_ + 1) % 8;
    const uint32_t first = wheelTime_ / kTick;
    for (uint32_t i = 1; i <= n; ++i) {
        List& slot = slots_[(first + i) % kSlots];
        while (slot.head != nullptr) {
            AtpConnection& c = *slot.head;
            Unlink(c);
            Append(kReady, c);
        }
    }
    wheelTime_ = now;
}

AtpConnection* AtpTimerWheel::PopReady() {
    std::lock_guard<AtpLock> guard(lock);
    AtpConnection* c = ready_.head;
    if (c != nullptr) Unlink(*c);
    return c;
}

bool AtpTimerWheel::ReadyEmpty() {
    std::lock_guard<AtpLock> guard(lock);
    return ready_.head == nullptr;
}

void AtpTimerWheel::ScheduleNow(AtpConnection& c) {
    std::lock_guard<AtpLock> guard(lock);
    // Once our end of stream is acknowledged there is nothing left to send but
    // acknowledgements: one that is due still gets its pass. A lingering close keeps its
    // passes too, for its deadline is only ever looked at in a pass.
    if (stopped_ || c.Has(ATP_TIMER_STOPPED)) return;
    if (c.Has(ATP_FIN_ACKED) && !c.Has(ATP_ACK_DUE | ATP_LINGER)) return;
    if (c.timerList == kReady) {
        c.dueTime = c.armedTime;
    } else {
        Unlink(c);
        if (c.Has(ATP_OPEN)) {
            const uint32_t now = CurrentTime();
            c.dueTime = now;
            c.armedTime = now;
            Append(kReady, c);
            c.Set(ATP_SCHEDULED);
        } else {
            c.Clear(ATP_SCHEDULED);
        }
    }
    c.Clear(ATP_IDLE);
}

void AtpTimerWheel::ScheduleAt(AtpConnection& c, uint32_t base, bool acknowledgementOwed) {
    // Once our end of stream is acknowledged only acknowledgements are left to send: a
    // connection that owes one is still scheduled for it, and so is a lingering close, until
    // its deadline.
    if (c.Has(ATP_TIMER_STOPPED)) return;
    if (c.Has(ATP_FIN_ACKED) && !acknowledgementOwed && !c.Has(ATP_LINGER)) return;
    const bool far = c.dueTime == ATP_NO_TIME || AtpSigned(c.dueTime, base) > int32_t{kSpan};
    c.armedTime = far ? ((base + kSpan) & ATP_TICK_MASK) : c.dueTime;
    Unlink(c);
    Append(static_cast<int16_t>((c.armedTime / kTick) % kSlots), c);
    c.Set(ATP_SCHEDULED);
}

void AtpTimerWheel::ScheduleAtAckDeadline(AtpConnection& c, uint32_t deadline) {
    std::lock_guard<AtpLock> guard(lock);
    if (stopped_ || c.timerList != ATP_IN_NO_LIST || c.Has(ATP_SCHEDULED | ATP_TIMER_STOPPED))
        return;
    const uint32_t now = CurrentTime();
    c.armedTime = AtpSigned(deadline, now) > int32_t{kSpan}
                      ? ((now + kSpan - kTick) & ATP_TICK_MASK)
                      : deadline;
    c.dueTime = deadline;
    Append(static_cast<int16_t>((c.armedTime / kTick) % kSlots), c);
    c.Set(ATP_SCHEDULED);
}

std::vector<std::shared_ptr<AtpConnection>> AtpTimerWheel::Stop() {
    std::lock_guard<AtpLock> guard(lock);
    stopped_ = true;
    std::vector<std::shared_ptr<AtpConnection>> taken;
    for (int16_t id = 0; id <= kReady; ++id) {
        List& list = ListOf(id);
        while (list.head != nullptr) {
            AtpConnection& c = *list.head;
            Unlink(c);
            if (auto held = c.weak_from_this().lock()) taken.push_back(std::move(held));
        }
    }
    return taken;
}

void AtpTimerWheel::Reset() {
    std::lock_guard<AtpLock> guard(lock);
    for (int16_t id = 0; id <= kReady; ++id) {
        List& list = ListOf(id);
        while (list.head != nullptr) Unlink(*list.head);
    }
    hasTime_ = false;
    wheelTime_ = 0;
    stopped_ = false;
    for (uint8_t& h : history_) h = 1;
    historySum_.store(8);
    historyPos_ = 0;
}

bool AtpTimerWheel::Stopped() {
    std::lock_guard<AtpLock> guard(lock);
    return stopped_;
}

bool AtpTimerWheel::HasTime() {
    std::lock_guard<AtpLock> guard(lock);
    return hasTime_;
}

uint32_t AtpTimerWheel::WheelTime() {
    std::lock_guard<AtpLock> guard(lock);
    return CurrentTime();
}

uint32_t AtpTimerWheel::AverageStep() {
    // Read without the timer lock: the estimates ask for it under a connection lock, which
    // must never wait for the timer lock.
    return historySum_.load() * kTick / 8;
}
